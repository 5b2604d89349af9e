#!/usr/bin/env bash
# Starts the built program (in ${TENRIK_BUILD_DIR:-build}/bin) as the run command does; run.sh
# builds first and then runs this, the end-to-end test runs it as it is. Under Xvfb when there
# is no display. Unless one of TENRIK_UPDATE_URL, TENRIK_CLIENT_URL, TENRIK_PC_URL or
# TENRIK_IMG_URL names a service, the demo catalogue service is started on 127.0.0.1 (with the
# extra arguments in TENRIK_DEMO_ARGS, if any) and kept for as long as the program runs: also
# while the program it started again runs (a theme or language change restarts it as a
# detached process), and stopped only when no program of this run is left.
# The service listens on the same port every day (TENRIK_DEMO_PORT, default 8765): the library
# keeps the addresses it gave (package addresses, cached replies), which another port would make
# dead. A demo service already listening there is used as it is; a port another program holds
# ends the command with what to do.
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
  port="${TENRIK_DEMO_PORT:-8765}"
  if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "TENRIK_DEMO_PORT must be a port number (1-65535), not '$port'" >&2
    exit 1
  fi
  log="$(mktemp -t tenrik-demo-service.XXXXXX)"
  read -r -a demo_args <<<"${TENRIK_DEMO_ARGS:-}"
  ./tenrik-demo-service --port "$port" "${demo_args[@]}" >"$log" 2>&1 &
  demo=$!
  trap 'kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; rm -f "$log"' EXIT
  base=""
  for _ in $(seq 200); do
    base="$(sed -n 's/^Tenrik demo service on \(http:[^ ]*\)$/\1/p' "$log")"
    [ -n "$base" ] && break
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$base" ]; then
    code=124
    if ! kill -0 "$demo" 2>/dev/null; then
      wait "$demo" 2>/dev/null && code=0 || code=$?
    fi
    base="$(sed -n 's/^Tenrik demo service already on \(http:[^ ]*\)$/\1/p' "$log")"
    if [ "$code" = 3 ] && [ -n "$base" ]; then
      # Another run's service (or one started by hand): it stays that run's to stop.
      echo "Tenrik uses the demo catalogue service already running on $base"
      [ ${#demo_args[@]} -eq 0 ] || echo "(as it runs: TENRIK_DEMO_ARGS do not apply to it)"
    else
      cat "$log" >&2
      if [ "$code" = 4 ]; then
        echo "the demo catalogue service cannot start: another program listens on 127.0.0.1:$port." >&2
        echo "End that program, or run with TENRIK_DEMO_PORT set to a free port (and keep that" >&2
        echo "port on later runs: the library remembers the service's addresses)." >&2
      else
        echo "the demo catalogue service did not start" >&2
      fi
      exit 1
    fi
  else
    echo "Tenrik runs against the demo catalogue service on $base"
  fi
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
