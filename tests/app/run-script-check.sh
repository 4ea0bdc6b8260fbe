#!/usr/bin/env bash
# Checks that scripts/run.sh builds the program's target alone and then starts the program:
# cmake and xvfb-run are stand-ins that record how they were called.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
for tool in cmake xvfb-run; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" "$source_dir/scripts/run.sh" >/dev/null
status=0
builds="$(grep -c '^cmake --build ' "$work/calls")"
if [[ "$builds" != 1 ]] || ! grep -q '^cmake --build build .*--target harrowby-vantrell$' "$work/calls"; then
    echo "run.sh does not build the program's target alone:" >&2
    status=1
fi
if ! grep -q '^xvfb-run .* build/app/harrowby-vantrell$' "$work/calls"; then
    echo "run.sh does not start the program:" >&2
    status=1
fi
((status == 0)) || cat "$work/calls" >&2
exit $status
