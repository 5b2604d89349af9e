#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite under ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TENRIK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# Under LANG=C, so file names with Chinese characters prove the path handling does not depend
# on the locale.
cd "$build"
LANG=C LC_ALL=C ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
