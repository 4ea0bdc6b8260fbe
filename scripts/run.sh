#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program
# (under a virtual X server when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "$(uname)" == Linux ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/harrowby-vantrell "$@"
fi
exec build/app/harrowby-vantrell "$@"
