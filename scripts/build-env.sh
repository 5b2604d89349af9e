# Sourced by the scripts beside it; defines, runs nothing. Sets $root and $build and the functions
#   tenrik_prepare                        installs what is missing and configures the build folder
#   tenrik_build [targets...]             builds (everything when no target is named)
#   tenrik_build_when_changed targets...  both, unless nothing changed since its last build of
#                                         those targets
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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

tenrik_prepare() {
  "$root/scripts/setup.sh"
  # Configured on every build: the build identification follows the sources
  # (cmake/TenrikBuildStamp.cmake).
  cmake -S "$root" -B "$build" "${args[@]}" >/dev/null
}

tenrik_build() {
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
}

# What a build of the targets reads: the source revision, each file git finds changed or new
# (its status, time and size), the installed packages and the configure arguments. Nothing is
# printed outside a git checkout: no state, no skipping. Few programs are started, since this
# is all a start without changes waits for.
tenrik_source_state() {
  local head entry
  local -a entries=() paths=()
  command -v git >/dev/null 2>&1 || return 0
  head="$(git -C "$root" rev-parse HEAD 2>/dev/null)" || return 0
  # The listing ends with "ok" only when git succeeded.
  while IFS= read -r -d '' entry; do
    entries+=("$entry")
    paths+=("$root/${entry:3}")
  done < <(git -C "$root" status --porcelain=v1 -z --untracked-files=all 2>/dev/null && printf 'ok\0')
  [ ${#entries[@]} -gt 0 ] && [ "${entries[-1]}" = ok ] || return 0
  unset 'entries[-1]' 'paths[-1]'
  printf '%s\n' "$head" "$build" "${args[@]}" "targets $*" "${entries[@]}"
  stat --printf '%n %.9Y %s\n' -- "${paths[@]}" /var/lib/dpkg/status /var/lib/dpkg/arch 2>/dev/null || true
}

# The build folder's own files and the targets' programs: a configure or build by other means
# (a test run, a build by hand) changes them.
tenrik_folder_state() {
  local -a own=("$build/CMakeCache.txt" "$build/build.ninja" "$build/.ninja_log" "$build/.ninja_deps")
  for t in "$@"; do own+=("$build/bin/$t"); done
  stat --printf '%n %.9Y %s\n' -- "${own[@]}" 2>/dev/null || true
}

# Installs, configures and builds the targets unless nothing changed since this function last
# built them: a start on a day without changes then costs no configure (seconds) and no build
# check. The sources are taken before the build, so that a file saved during it counts as a
# change at the next call.
tenrik_build_when_changed() {
  local mark="$build/.tenrik-built-state" sources
  sources="$(tenrik_source_state "$@")"
  if [ -n "$sources" ] && [ -f "$mark" ] && [ "$(<"$mark")" = "$sources"$'\n'"$(tenrik_folder_state "$@")" ]; then
    return 0
  fi
  rm -f "$mark"
  tenrik_prepare
  tenrik_build "$@"
  [ -z "$sources" ] || printf '%s\n%s\n' "$sources" "$(tenrik_folder_state "$@")" >"$mark"
}
