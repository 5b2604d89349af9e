#!/usr/bin/env bash
# Starts the built program (in ${TENRIK_BUILD_DIR:-build}/bin) as the run command does; run.sh
# builds first and then runs this, the end-to-end test runs it as it is. Under Xvfb when there
# is no display. Unless one of TENRIK_UPDATE_URL, TENRIK_CLIENT_URL, TENRIK_PC_URL or
# TENRIK_IMG_URL names a service, the demo catalogue service is started on 127.0.0.1 (with the
# extra arguments in TENRIK_DEMO_ARGS, if any) and kept for as long as the program runs: also
# while the program it started again runs (a theme or language change restarts it as a
# detached process), and stopped only when no program of this run is left.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${TENRIK_BUILD_DIR:-$root/build}/bin"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

cd "$bin"
program="$(readlink -f ./tenrik)"
# Inherited by the program and by the program it starts again, and by nothing else of ours:
# the programs of this run are the processes of our executable that carry it.
export TENRIK_RUN_ID="$$.$RANDOM$RANDOM"

programs() {
  local pid exe
  for pid in $(pgrep -x tenrik); do
    exe="$(readlink "/proc/$pid/exe" 2>/dev/null)" || continue
    # A program whose file a rebuild has replaced still counts.
    [ "${exe% (deleted)}" = "$program" ] || continue
    if grep -qzxF "TENRIK_RUN_ID=$TENRIK_RUN_ID" "/proc/$pid/environ" 2>/dev/null; then
      echo "$pid"
    fi
  done
  return 0
}

# An interrupt ends the restarted program too (it runs in a session of its own).
stop_programs() {
  local pids
  pids="$(programs)"
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
}
trap 'stop_programs; exit 130' INT
trap 'stop_programs; exit 143' TERM

if [ -z "${TENRIK_UPDATE_URL:-}${TENRIK_CLIENT_URL:-}${TENRIK_PC_URL:-}${TENRIK_IMG_URL:-}" ]; then
  log="$(mktemp -t tenrik-demo-service.XXXXXX)"
  read -r -a demo_args <<<"${TENRIK_DEMO_ARGS:-}"
  ./tenrik-demo-service --port 0 "${demo_args[@]}" >"$log" 2>&1 &
  demo=$!
  trap 'kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; rm -f "$log"' EXIT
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

status=0
./tenrik "$@" || status=$?
# The program started again before this one ended, so it is listed by now; it may do the same
# in its turn.
while [ -n "$(programs)" ]; do
  sleep 0.5
done
exit "$status"
