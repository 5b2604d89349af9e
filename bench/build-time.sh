#!/usr/bin/env bash
# Processor time of a clean build of everything: configures a fresh build folder with the compiler
# cache off, builds it with ninja and prints the build's user + system time against a peer measured
# in the same run, then the steps that took longest.
#
# The peer is the compile of one translation unit of plain Qt widgets (a window with a layout, a
# label and a button; -O2 -g like the build), taken as the median of five runs, three before the
# build and two after. Seconds differ between
# machines and with the load of a shared one; the ratio (the build's cost in such compiles) moves
# much less, so it is the figure to watch. A clean build was about 1,020 peers before its
# precompiled headers and unity batches (51.8 CPU-minutes against a peer of 3.05 s, -j 8 on a
# loaded machine); the goal is at most half of that. With the test programs at line tables only
# it measured 420 peers (21.5 CPU-minutes, -j 8 on a quiet machine; 546 with full debug
# information in the same conditions).
#
#   bench/build-time.sh [cmake options]    e.g. -DTENRIK_ASAN=ON -DTENRIK_BENCH=OFF
#
# TENRIK_BUILD_TIME_DIR names the build folder (emptied first, kept afterwards); by default a
# temporary folder is used and removed. TENRIK_BUILD_TIME_JOBS sets ninja's -j (default: nproc).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DISABLE=1
jobs="${TENRIK_BUILD_TIME_JOBS:-$(nproc)}"
if [ -n "${TENRIK_BUILD_TIME_DIR:-}" ]; then
  build="$TENRIK_BUILD_TIME_DIR"
  rm -rf "$build"
  mkdir -p "$build"
  keep=1
else
  build="$(mktemp -d -t tenrik-build-time.XXXXXX)"
  keep=0
fi
work="$(mktemp -d -t tenrik-build-peer.XXXXXX)"
cleanup() {
  rm -rf "$work"
  if [ "$keep" = 0 ]; then rm -rf "$build"; fi
}
trap cleanup EXIT

# The peer: one file of plain Qt widgets.
cat >"$work/peer.cpp" <<'EOF'
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Hello"), &window);
    auto *button = new QPushButton(QStringLiteral("Quit"), &window);
    layout->addWidget(label);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
EOF
read -r -a qtflags <<<"$(pkg-config --cflags Qt6Widgets)"
TIMEFORMAT='%3U %3S %3R'

# timed <log> <command...>: runs the command; "user sys wall" of it and its children go to
# $work/time.
timed() {
  local log="$1"
  shift
  { time "$@" >"$log" 2>&1; } 2>"$work/time" || {
    echo "failed: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
  }
}

peers=()
# peer <count>: compiles the peer <count> times.
peer() {
  for _ in $(seq "$1"); do
    timed "$work/peer.log" c++ -std=c++20 -O2 -g -DNDEBUG -DQT_NO_DEBUG -fPIC "${qtflags[@]}" \
      -c "$work/peer.cpp" -o "$work/peer.o"
    read -r u s _ <"$work/time"
    peers+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')")
  done
}

# The peer runs before and after the build, so that a change of the machine's load during the
# build shows in it as well.
peer 3
# Configured as the scripts configure (scripts/build-env.sh), so that the folder can go on being
# used by them; the compiler cache stays off.
TENRIK_BUILD_DIR="$build" TENRIK_CMAKE_ARGS="$*" timed "$build/configure.log" \
  bash -c 'set -euo pipefail; source "$1/scripts/build-env.sh"; tenrik_prepare' _ "$root"
read -r cu cs _ <"$work/time"
timed "$build/build.log" ninja -C "$build" -j "$jobs"
read -r bu bs bw <"$work/time"
peer 2
peer="$(printf '%s\n' "${peers[@]}" | sort -n | sed -n 3p)"
steps="$(grep -c '^\[' "$build/build.log" || true)"

echo "clean build ($steps steps, -j $jobs${*:+, $*})"
awk -v bu="$bu" -v bs="$bs" -v bw="$bw" -v cu="$cu" -v cs="$cs" -v peer="$peer" -v peers="${peers[*]}" 'BEGIN {
  cpu = bu + bs
  printf "  build      user %.1f s + sys %.1f s = cpu %.1f s (%.1f min), wall %.1f s\n", bu, bs, cpu, cpu / 60, bw
  printf "  configure  cpu %.1f s\n", cu + cs
  printf "  peer       cpu %.2f s (median of %s)\n", peer, peers
  printf "  ratio      build cpu / peer cpu = %.0f\n", cpu / peer
}'
echo "longest steps (wall, under the build's own parallel load):"
awk -F'\t' '!/^#/ && !seen[$1 FS $2 FS $5]++ { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' \
  "$build/.ninja_log" | sort -rn | awk 'NR <= 12'
