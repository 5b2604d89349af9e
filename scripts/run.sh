#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when there is no
# display). Unless one of TENRIK_UPDATE_URL, TENRIK_CLIENT_URL, TENRIK_PC_URL or TENRIK_IMG_URL
# names a service, the demo catalogue service is started on 127.0.0.1 for the program to use and
# stopped when the program ends (after the program it started again, on a theme or language
# change, has ended too): see run-program.sh.
# When nothing changed since its last run (sources, build files, packages), it starts at once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_build_when_changed tenrik tenrik-demo-service
TENRIK_BUILD_DIR="$build" exec "$root/scripts/run-program.sh" "$@"
