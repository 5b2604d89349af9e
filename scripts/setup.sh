#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent: asks apt only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6svg6 qt6-qpa-plugins
  # Qt's own texts (file dialogs, About Qt, standard buttons) in the program's languages.
  qt6-translations-l10n
  libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev libcpp-httplib-dev libspdlog-dev libfmt-dev
  # TLS for https downloads (the transfer client speaks it through OpenSSL).
  libssl-dev
  libsdl2-dev libgtest-dev libgmock-dev p7zip-full xvfb xauth imagemagick fonts-wqy-microhei
  # pci.ids names the display adapters in the feedback's machine description.
  sqlite3 pci.ids
  # Windows programs: Wine (32-bit programs need wine32 from the i386 architecture), the
  # mingw-w64 compilers of our own Windows helpers and test programs, and xdotool. "locales"
  # holds the locale sources from which the Wine layer builds the locale it runs Wine with.
  wine wine64 wine32:i386 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix xdotool locales
  # The end-to-end test's notification area is a small X program of its own.
  libx11-dev
  # The run command looks for the program it started (or that restarted itself) with pgrep.
  procps
  # The build stamp names the sources' revision, and its test makes a repository of its own.
  git
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# wine32:i386 needs the i386 architecture; adding it needs a fresh package list.
need_update=0
if [ "$(dpkg --print-architecture)" = "amd64" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

# One query for all packages (the run command passes here on every start). A package named with
# its architecture (wine32:i386) must be installed for that architecture.
declare -A installed=()
while read -r name arch status; do
  if [ "$status" = "installed" ]; then
    installed["$name"]=1
    installed["$name:$arch"]=1
  fi
done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ]; then
  exit 0
fi

$SUDO apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
