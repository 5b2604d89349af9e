#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when there is no
# display). Unless one of TENRIK_UPDATE_URL, TENRIK_CLIENT_URL, TENRIK_PC_URL or TENRIK_IMG_URL
# names a service, the demo catalogue service is started on 127.0.0.1 for the program to use and
# stopped when the program ends.
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_build tenrik tenrik-demo-service
cd "$build/bin"

if [ -z "${TENRIK_UPDATE_URL:-}${TENRIK_CLIENT_URL:-}${TENRIK_PC_URL:-}${TENRIK_IMG_URL:-}" ]; then
  log="$(mktemp -t tenrik-demo-service.XXXXXX)"
  ./tenrik-demo-service --port 0 >"$log" 2>&1 &
  demo=$!
  trap 'kill "$demo" 2>/dev/null; wait "$demo" 2>/dev/null; rm -f "$log"' EXIT
  base=""
  for _ in $(seq 100); do
    base="$(sed -n 's/^Tenrik demo service on \(http:[^ ]*\)$/\1/p' "$log")"
    [ -n "$base" ] && break
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$base" ]; then
    echo "the demo catalogue service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "Tenrik runs against the demo catalogue service on $base"
  export TENRIK_UPDATE_URL="$base" TENRIK_CLIENT_URL="$base" TENRIK_PC_URL="$base" TENRIK_IMG_URL="$base"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" ./tenrik "$@"
else
  ./tenrik "$@"
fi
