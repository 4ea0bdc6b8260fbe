#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: each test executable whole, as one
# process, so that no test passes only because it runs alone, then each test on its own (ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
find build/tests -mindepth 2 -maxdepth 2 -type f -name '*_tests' -perm -u+x -print0 | sort -z |
    xargs -0 -r -n 1 -P "$(nproc)" sh -c '
        if "$1" >"$1.whole.log" 2>&1; then
            echo "Passed as one process: $1"
        else
            echo "FAILED as one process: $1"
            grep -E "^\[  FAILED  \]|Failure" "$1.whole.log" | head -n 40
            exit 1
        fi' sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
