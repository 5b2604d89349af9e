# Sourced by the scripts beside it: installs what is missing and configures the build folder.
# Sets $root and $build; `tenrik_build [targets...]` builds (everything when no target is named).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TENRIK_BUILD_DIR:-$root/build}"
# A compiler cache, when the machine has one, only speeds rebuilds; the build never needs it.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  # ccache caches files compiled with a precompiled header only when told to trust it.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# TENRIK_CMAKE_ARGS adds options (the sanitizer build sets -DTENRIK_ASAN=ON). TENRIK_WERROR=ON
# makes every warning an error, as in CI; unset, the folder keeps what it was configured with, so
# that the run command after such a test run does not rebuild everything.
read -r -a extra <<<"${TENRIK_CMAKE_ARGS:-}"
werror=()
if [ -n "${TENRIK_WERROR:-}" ]; then werror=("-DTENRIK_WERROR=$TENRIK_WERROR"); fi
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" "${launcher[@]}" "${extra[@]}")
# Configured on every call: the build identification follows the sources (cmake/TenrikBuildStamp.cmake).
cmake -S "$root" -B "$build" "${args[@]}" >/dev/null

tenrik_build() {
  local args=()
  for t in "$@"; do args+=(--target "$t"); done
  cmake --build "$build" --parallel "$(nproc)" "${args[@]}"
}
