#!/usr/bin/env bash
# Start-up of the program beside minimal Qt Widgets windows, in alternation (A B C A B C ...),
# on a private virtual display without a window manager: the time from launch until the
# main window is mapped, and the resident memory one second later. The program's second
# start is measured: the agreement accepted, 50 profiles in its library. B is an empty window,
# C a window with a menu bar, a label and a list of 50 rows (bench/MinimalWindow.cpp).
#   bench/startup.sh [RUNS]      (BUILD_DIR names the build, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-15}"
build="${BUILD_DIR:-build}"
probe="$build/bench/startup_probe"
home="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT

Xvfb :97 -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:97
sleep 1
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
prefs="$home/Library/Preferences"
mkdir -p "$prefs" "$home/Documents"
echo -n "The user accepted the Harrowby Vantrell software license agreement." \
    >"$prefs/Harrowby Vantrell Agreement"
# A first start creates the settings and the library; then 50 profiles go in.
"$probe" "$build/app/harrowby-vantrell" >/dev/null
library="$(find "$home" -maxdepth 3 -name 'Harrowby Vantrell Library' -type d | head -1)"
for i in $(seq 1 50); do mkdir -p "$library/Profiles/Profile $i/Window Layouts"; done

out="$(mktemp)"
"$probe" "$build/bench/minimal_window" >/dev/null  # warm-up
for i in $(seq 1 "$runs"); do
    echo "A $("$probe" "$build/app/harrowby-vantrell")" >>"$out"
    echo "B $("$probe" "$build/bench/minimal_window")" >>"$out"
    echo "C $("$probe" "$build/bench/minimal_window" content)" >>"$out"
done
python3 - "$out" <<'PY'
import re, statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
get = lambda who, key: [float(dict(kv.split("=") for kv in r[1:])[key]) for r in rows if r[0] == who]
for key, unit in (("mapped_ms", "ms"), ("rss_kb", "KiB")):
    a = get("A", key)
    print(f"{key}: program median {statistics.median(a):.1f} {unit}")
    for who, what in (("B", "empty window"), ("C", "window with menu bar, label, list")):
        b = get(who, key)
        ratios = [x / y for x, y in zip(a, b)]
        print(f"  {what}: median {statistics.median(b):.1f} {unit}, program / it: median "
              f"{statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f}, "
              f"{len(ratios)} pairs)")
PY
rm -f "$out"
