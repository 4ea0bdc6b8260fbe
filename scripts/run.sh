#!/usr/bin/env bash
# Installs what is needed, builds the program (its target alone: scripts/test.sh builds the
# tests and benchmarks) and starts it (under a virtual X server when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --parallel "$(nproc)" --target harrowby-vantrell
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "$(uname)" == Linux ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/harrowby-vantrell "$@"
fi
exec build/app/harrowby-vantrell "$@"
