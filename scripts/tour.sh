#!/usr/bin/env bash
# The screenshot tour: builds the program and starts it against the demo catalogue service on an
# X server of its own, once in each theme and language, and writes a PNG of every page and
# dialog into the folder given (default build/tour). Name filters after the folder pick stops.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_prepare
tenrik_build tenrik_tour
out="${1:-$build/tour}"
shift || true
mkdir -p "$out"
exec "$build/bin/tenrik_tour" --out "$(cd "$out" && pwd)" "$@"
