#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan and
# runs the whole suite there; any memory error, undefined behaviour or leak fails the test that
# caused it (ctest args can follow, as for test.sh).
set -euo pipefail
export TENRIK_BUILD_DIR="${TENRIK_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-asan}"
export TENRIK_CMAKE_ARGS="-DTENRIK_ASAN=ON -DTENRIK_BENCH=OFF"
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_prepare
tenrik_build
# The programs the tests start (the front end, helpers, the demo service) inherit these too.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
cd "$build"
LANG=C LC_ALL=C ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
