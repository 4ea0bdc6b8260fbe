#!/usr/bin/env bash
# Starts the real program under a virtual X server and saves pictures of its windows in
# screenshots/:
#   agreement.png          the agreement window at a first start (fresh, empty HOME), which
#                          is then answered with "Agree" (needs xdotool)
#   main-window.png        the main window of a second start (the agreement accepted)
#   menu-file.png, menu-library.png   the main window with that menu open (needs xdotool)
#   busy-backup.png        a library with a profile of 300 MB of random data (STATES_MB sets
#                          the size), 0.4 seconds after a click on Backups: the busy state
#                          (needs xdotool)
#   launch-button-running.png   "Final Cut Pro.app" in the Applications folder and a process
#                          named "Final Cut Pro" running: the running state and the launch
#                          button's caption (needs root: the program runs in a private view of
#                          the file system that holds /Applications; nothing outside changes)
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

# The program's main window on this display: its X window ID, once it is shown.
main_window() {
    local i id
    for i in $(seq 1 100); do
        id="$(xwininfo -root -tree 2>/dev/null |
            awk '/\("harrowby-vantrell" "Harrowby Vantrell"\)/ && / 518x/ {print $1; exit}')"
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "screenshot: no window of the program appeared" >&2
    return 1
}

# How many windows the program shows (its notice is one more).
program_windows() {
    xwininfo -root -tree | awk '/\("harrowby-vantrell" "Harrowby Vantrell"\)/ && $0 !~ / 1x1\+/' |
        wc -l
}

# Runs a program in a private view of the file system that holds "/Applications/Final Cut
# Pro.app": the root folder under a temporary layer that takes every change (needs root).
with_applications() {
    local layer
    layer="$(mktemp -d)"
    unshare -m --propagation private bash -c '
        set -e
        layer="$1"
        shift
        mount -t tmpfs tmpfs "$layer"
        mkdir "$layer/upper" "$layer/work" "$layer/root"
        mount -t overlay overlay \
            -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
        mkdir -p "$layer/root/Applications/Final Cut Pro.app"
        for folder in dev proc sys run; do mount --rbind "/$folder" "$layer/root/$folder"; done
        exec chroot "$layer/root" /usr/bin/env "$@"
    ' with-applications "$layer" "$@"
    rmdir "$layer" 2>/dev/null || true
}

# Runs inside the virtual display: the busy state of a long backup, and the running state with
# the launch button.
states_session() {
    local out="$1" id pid x y height i before
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        sleep 1
    fi
    local profiles="$HOME/Documents/Harrowby Vantrell Library/Profiles"
    local userData="$HOME/Library/Preferences/Final Cut Pro User Data"
    mkdir -p "$profiles/Color Grading/Window Layouts" "$profiles/Documentary/Window Layouts" \
        "$profiles/Big Project/Window Layouts" "$userData/Window Layouts"
    echo layout >"$profiles/Color Grading/Window Layouts/Standard.fcwnl"
    echo layout >"$profiles/Documentary/Window Layouts/Standard.fcwnl"
    head -c "${STATES_MB:-300}M" /dev/urandom >"$profiles/Big Project/Window Layouts/Media.fcwnl"
    echo layout >"$userData/Window Layouts/Standard.fcwnl"
    echo plist >"$HOME/Library/Preferences/com.apple.FinalCutPro.plist"

    "$program" >/dev/null 2>&1 &
    pid=$!
    id="$(main_window)" || { kill "$pid"; return 1; }
    sleep 1.5
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "x=" $4}
        /Absolute upper-left Y/ {print "y=" $4} /Height:/ {print "height=" $2}')"
    before="$(program_windows)"
    # Backups at 22, 463 (95 x 22), below the menu bar.
    xdotool mousemove $((x + 69)) $((y + height - 542 + 474)) click 1
    sleep 0.4
    import -frame -window "$id" "$out/busy-backup.png"
    for i in $(seq 1 600); do
        (($(program_windows) > before)) && break
        sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null; then
        echo "screenshot: launch-button-running.png needs root (a private /Applications)" >&2
        return 0
    fi
    mkdir -p "$HOME/bin"
    cp /bin/sleep "$HOME/bin/Final Cut Pro"
    "$HOME/bin/Final Cut Pro" 600 &
    local fcp=$!
    with_applications DISPLAY="$DISPLAY" HOME="$HOME" "$program" >/dev/null 2>&1 &
    pid=$!
    id="$(main_window)" || { kill "$pid" "$fcp"; return 1; }
    sleep 2
    import -frame -window "$id" "$out/launch-button-running.png"
    kill "$pid" "$fcp" 2>/dev/null || true
    wait "$pid" "$fcp" 2>/dev/null || true
}

# Inside the virtual display (the script runs itself there).
if [[ "${1:-}" == --session ]]; then
    session "$2" "$3" "$4"
    exit
fi
if [[ "${1:-}" == --states-session ]]; then
    states_session "$2"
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
states_home="$(mktemp -d)"
mkdir -p "$states_home/Library/Preferences"
cp "$record" "$states_home/Library/Preferences/"
HOME="$states_home" BUILD_DIR="$build_dir" xvfb-run -a -s "-screen 0 1024x768x24" \
    "$PWD/scripts/screenshot.sh" --states-session "$out" || true
rm -rf "$states_home"
echo "Saved: $(cd "$out" && ls agreement.png main-window.png menu-*.png busy-backup.png \
    launch-button-running.png 2>/dev/null | tr '\n' ' ')"
