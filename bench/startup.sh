#!/usr/bin/env bash
# Start-up of the program beside minimal Qt Widgets programs, on a private virtual display
# without a window manager: the time from launch until the main window is mapped, and the
# resident memory one second later. The program's second start is measured (the agreement
# accepted, the settings and the library made by a first start), with libraries of 0, 50 and
# 10,000 profiles. Each library has its yardstick (bench/MinimalWindow.cpp): a window with a
# menu bar, a label and a list of as many rows with one icon; for the empty library (the welcome
# layout) with the welcome picture over it.
# All of them run in alternation in one run (program, yardstick, program, yardstick, ...);
# each ratio is taken pair by pair, and its median, minimum and maximum are given.
#   bench/startup.sh [RUNS]      (default 15)
# BUILD_DIR names the build (default build); BASELINE may name another build of the program
# (its harrowby-vantrell), which then runs in the same alternation, for a before/after table.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-15}"
build="${BUILD_DIR:-build}"
probe="$build/bench/startup_probe"
minimal="$build/bench/minimal_window"
program="$build/app/harrowby-vantrell"
baseline="${BASELINE:-}"
welcome="resources/images/253.png"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb :97 -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:97
sleep 1

# One HOME per library size; a first start creates the settings and the library.
make_home() {
    local home="$work/home-$1"
    mkdir -p "$home/runtime" "$home/Library/Preferences" "$home/Documents"
    chmod 700 "$home/runtime"
    echo -n "The user accepted the Harrowby Vantrell software license agreement." \
        >"$home/Library/Preferences/Harrowby Vantrell Agreement"
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "$probe" "$program" >/dev/null
    local library
    library="$(find "$home" -maxdepth 3 -name 'Harrowby Vantrell Library' -type d | head -1)"
    for ((i = 1; i <= $1; i++)); do mkdir -p "$library/Profiles/Profile $i/Window Layouts"; done
}
sizes=(0 50 10000)
for n in "${sizes[@]}"; do make_home "$n"; done

yardstick() {
    case "$1" in
    0) echo "$minimal content 0 $welcome" ;;
    *) echo "$minimal content $1" ;;
    esac
}

out="$work/samples"
"$probe" "$minimal" >/dev/null  # warm-up
for ((r = 1; r <= runs; r++)); do
    for n in "${sizes[@]}"; do
        home="$work/home-$n"
        run() { HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "$probe" "$@"; }
        echo "$n program $(run "$program")" >>"$out"
        # shellcheck disable=SC2046
        echo "$n yardstick $(run $(yardstick "$n"))" >>"$out"
        [ -z "$baseline" ] || echo "$n baseline $(run "$baseline")" >>"$out"
    done
done

python3 - "$out" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
def get(n, who, key):
    return [float(dict(kv.split("=") for kv in r[2:])[key]) for r in rows if r[0] == n and r[1] == who]
def spread(v):
    return f"median {statistics.median(v):.2f} (min {min(v):.2f}, max {max(v):.2f})"
names = {"0": "empty library (welcome picture)", "50": "50 profiles", "10000": "10,000 profiles"}
sticks = {"0": "window with menu bar, label, empty list and the welcome picture over them",
          "50": "window with menu bar, label, 50-row list",
          "10000": "window with menu bar, label, 10,000-row list"}
for n in ("0", "50", "10000"):
    print(f"{names[n]} (yardstick: {sticks[n]})")
    for key, unit in (("mapped_ms", "ms"), ("rss_kb", "KiB")):
        a, b = get(n, "program", key), get(n, "yardstick", key)
        line = (f"  {key}: program {statistics.median(a):.1f} {unit}, yardstick "
                f"{statistics.median(b):.1f} {unit}; program / yardstick "
                f"{spread([x / y for x, y in zip(a, b)])}, {len(a)} pairs")
        print(line)
        c = get(n, "baseline", key)
        if c:
            print(f"  {key}: baseline {statistics.median(c):.1f} {unit}; baseline / yardstick "
                  f"{spread([x / y for x, y in zip(c, b)])}")
PY
