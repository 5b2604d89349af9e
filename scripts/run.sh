#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under Xvfb when there is no display).
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
tenrik_build tenrik
cd "$build/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./tenrik "$@"
fi
exec ./tenrik "$@"
