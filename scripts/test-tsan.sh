#!/usr/bin/env bash
# Builds with ThreadSanitizer into ./build-tsan and runs the download, app and shell suites
# there; a data race in our code fails the test that met it (ctest args can follow, as for
# test.sh). Qt's libraries are not instrumented: scripts/tsan.supp names the library frames whose
# hand-offs ThreadSanitizer cannot see. Not part of CI.
set -euo pipefail
export TENRIK_BUILD_DIR="${TENRIK_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-tsan}"
export TENRIK_CMAKE_ARGS="-DTENRIK_TSAN=ON -DTENRIK_BENCH=OFF"
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_prepare
suites=(tenrik_test_download tenrik_test_app tenrik_test_shell)
tenrik_build "${suites[@]}"
# The programs the tests start (the download child, the demo service) inherit these too.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:print_suppressions=0:second_deadlock_stack=1"
cd "$build"
LANG=C LC_ALL=C ctest --output-on-failure --parallel "$(nproc)" --timeout 1800 \
  -L "^($(IFS='|'; echo "${suites[*]}"))\$" "$@"
