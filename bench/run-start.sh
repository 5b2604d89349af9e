#!/usr/bin/env bash
# Seconds from the start of the run command (scripts/run.sh) to the program's first painted
# window, on a day when nothing changed since the last run: one run builds what is needed and
# makes the home, then each counted run starts the command in the same home on an X server of
# this script, waits for the window's first paint (the test seam prints "painted") and quits
# from the tray menu. Prints each run's time and the median.
#
#   bench/run-start.sh [runs] [command...]    (default 5 runs of scripts/run.sh)
#
# With several commands (other copies of the run command, to compare), each is warmed up and
# then they take turns, run by run, so that a change of the machine's load meets them alike.
#
# Measured with the default home of each run in a temporary folder and the demo service's own
# port (TENRIK_DEMO_PORT, default 8765: no other run command may hold it meanwhile).
# Before the run command skipped the package check, the configuration and the build check on
# such a day, a run took 3.3 s to the window on a quiet machine (5.7-7.4 s on a busy one); the
# goal is at most 1.5 s. On a very busy machine (load 20-30 on 8 cores) the old command took
# 10.35 s (median of 3), the new one 2.09 s, against 1.75 s for the program and its service
# started without the command (scripts/run-program.sh), medians of 5 taken in turns.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
work="$(mktemp -d -t tenrik-run-start.XXXXXX)"
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own, so that the run command starts no xvfb-run of its own.
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 display <&5
export DISPLAY=":$display" HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export TENRIK_TEST_CONTROL=1 TENRIK_PREPARE_WINE=0
mkdir -p "$HOME"

# One start: the seconds to the first paint.
start_once() {
  local begin line end="" pid
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in" "$work/out"
  begin="$(date +%s.%N)"
  "$1" <"$work/in" >"$work/out" 2>&1 &
  pid=$!
  exec 6>"$work/in" 7<"$work/out"
  while IFS= read -r line <&7; do
    if [ "$line" = painted ]; then
      end="$(date +%s.%N)"
      break
    fi
    echo "$line" >>"$work/output"
  done
  echo quit >&6
  # The rest of its output, until it ends.
  cat <&7 >>"$work/output" || true
  exec 6>&- 7<&-
  wait "$pid" || true
  if [ -z "$end" ]; then
    echo "the program did not paint its window:" >&2
    cat "$work/output" >&2
    return 1
  fi
  echo "$begin $end" | awk '{ printf "%.2f\n", $2 - $1 }'
}

commands=("${@:2}")
[ ${#commands[@]} -gt 0 ] || commands=("$root/scripts/run.sh")
for c in "${commands[@]}"; do
  echo "$c: warm-up (builds what is needed, makes the home): $(start_once "$c") s"
done
declare -A times=()
for i in $(seq "$runs"); do
  for c in "${commands[@]}"; do
    t="$(start_once "$c")"
    times[$c]+="$t "
    echo "$c: run $i: $t s to the window"
  done
done
for c in "${commands[@]}"; do
  printf '%s\n' ${times[$c]} | sort -n |
    awk -v c="$c" '{ a[NR] = $1 } END { printf "%s: median %.2f s (min %.2f, max %.2f) over %d runs\n", c, a[int((NR + 1) / 2)], a[1], a[NR], NR }'
done
