#!/usr/bin/env bash
# Starts the real program under a virtual X server and saves pictures of its windows in
# screenshots/:
#   agreement.png          the agreement window at a first start (fresh, empty HOME), which
#                          is then answered with "Agree" (needs xdotool)
#   main-window.png        the main window of a second start (the agreement accepted)
#   menu-file.png, menu-library.png   the main window with that menu open (needs xdotool)
# A window manager (openbox), when installed, gives the windows their title bars.
# BUILD_DIR names the build (default: build); it is built first when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
program="$PWD/$build_dir/app/harrowby-vantrell"

# Runs inside the virtual display: starts the program, waits for its window, saves it.
session() {
    # menu: the folder for the menu pictures, or empty; agree: press "Agree" afterwards
    local shot="$1" menu="$2" agree="$3"
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        sleep 1
    fi
    "$program" >/dev/null 2>&1 &
    local pid=$! id="" i
    for i in $(seq 1 100); do
        id="$(xwininfo -root -tree 2>/dev/null |
            awk '/\("harrowby-vantrell" "Harrowby Vantrell"\)/ && $0 !~ / 1x1\+/ && !found {
                     print $1; found = 1 }')"
        [[ -n "$id" ]] && break
        sleep 0.1
    done
    if [[ -z "$id" ]]; then
        echo "screenshot: no window of the program appeared" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    sleep 1.5
    import -frame -window "$id" "$shot"
    local x y
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "x=" $4}
                                      /Absolute upper-left Y/ {print "y=" $4}')"
    if [[ -n "$agree" ]] && command -v xdotool >/dev/null; then
        xdotool mousemove $((x + 507)) $((y + 245)) click 1  # "Agree" at 467, 235, 80 x 20
        sleep 2
    fi
    if [[ -n "$menu" ]] && command -v xdotool >/dev/null; then
        # Open each menu by clicking its title; -screen takes the menu over the window.
        local title
        for title in "file 18" "library 100"; do
            set -- $title
            xdotool mousemove $((x + $2)) $((y + 10)) click 1
            sleep 1
            import -screen -frame -window "$id" "$menu/menu-$1.png"
            xdotool key Escape
            sleep 0.5
        done
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Inside the virtual display (the script runs itself there).
if [[ "${1:-}" == --session ]]; then
    session "$2" "$3" "$4"
    exit
fi

[[ -x "$program" ]] || scripts/build.sh
out="$PWD/screenshots"
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

run() {
    HOME="$home" BUILD_DIR="$build_dir" xvfb-run -a -s "-screen 0 1024x768x24" \
        "$PWD/scripts/screenshot.sh" --session "$@"
}

run "$out/agreement.png" "" agree
record="$home/Library/Preferences/Harrowby Vantrell Agreement"
if [[ ! -e "$record" ]]; then
    # Without xdotool nobody pressed "Agree": write the record as the program does.
    mkdir -p "$(dirname "$record")"
    echo -n "The user accepted the Harrowby Vantrell software license agreement." >"$record"
fi
run "$out/main-window.png" "$out" ""
echo "Saved: $(cd "$out" && ls agreement.png main-window.png menu-*.png | tr '\n' ' ')"
