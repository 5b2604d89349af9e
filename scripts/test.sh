#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite under ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_prepare
tenrik_build
# Under LANG=C, so file names with Chinese characters prove the path handling does not depend
# on the locale.
cd "$build"
LANG=C LC_ALL=C ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
