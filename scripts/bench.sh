#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its ratio against a peer measured in the same run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_prepare
tenrik_build
for b in "$build"/bin/tenrik_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
