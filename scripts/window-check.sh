#!/usr/bin/env bash
# Runs the window layer's probe (tests/app/WindowProbe.cpp) on a virtual X display, without a
# window manager and with openbox, and prints what it saw: each activation event and each
# check. Screenshots of the sheet in front of its window go to screenshots/window-check-*.png.
# Then, on the same display, the real program backs up a profile of random data written as text
# (base64, which the archive deflates, slowly, so that the backup takes a few seconds): the busy state must be on the
# screen while the backup runs (the command buttons disabled, the progress wheel shown) and the
# wheel must turn while the archive is written; how soon after the click the first busy
# screenshot was taken is printed as a figure (FIGURE lines), not checked. Then, with two
# profiles: no row looks selected after a refused Load, the window keeps its size limits when
# another client resizes it, and a second start brings the first copy forward and ends. Their
# screenshots go to screenshots/window-check-*-busy-*.png.
#   scripts/window-check.sh [--program PROGRAM] [PROBE] [none|openbox]...
# PROBE defaults to build/tests/app/window_probe, PROGRAM to build/app/harrowby-vantrell (the
# backup check is left out when it is missing), the window managers to both. BUSY_MB sets the
# size of the profile's data (default 120). Exits 77 when Xvfb is missing (the test then counts
# as skipped), 1 when a check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
program=build/app/harrowby-vantrell
if [[ "${1:-}" == --program ]]; then
    program="$2"
    shift 2
fi
probe="${1:-build/tests/app/window_probe}"
shift || true
managers=("$@")
((${#managers[@]})) || managers=(none openbox)

command -v Xvfb >/dev/null || { echo "window-check: Xvfb is not installed" >&2; exit 77; }
for wm in "${managers[@]}"; do
    if [[ "$wm" == openbox ]] && ! command -v openbox >/dev/null; then
        echo "window-check: openbox is not installed" >&2
        exit 77
    fi
done


# The real program backs up a large profile on display $1 (window manager $2); its screenshots
# go to folder $3. Prints its checks as the probe does; returns 1 when one failed.
busy_check() {
    local display="$1" wm="$2" shots="$3"
    local home="$work/home" failed=0
    mkdir -p "$home/Library/Preferences" "$home/xdg-runtime"
    chmod 700 "$home/xdg-runtime"
    printf 'The user accepted the Harrowby Vantrell software license agreement.' \
        >"$home/Library/Preferences/Harrowby Vantrell Agreement"
    # The default library: /Users/Shared is missing here, so the documents folder.
    if [[ -e /Users/Shared ]]; then
        echo "CHECK busy state: skipped (/Users/Shared exists; the check uses a library of its own)"
        return 0
    fi
    local profile="$home/Documents/Harrowby Vantrell Library/Profiles/Big Project"
    mkdir -p "$profile/Window Layouts"
    head -c "${BUSY_MB:-120}M" /dev/urandom | base64 -w 76 >"$profile/Window Layouts/Media.fcwnl"
    # The program watches for Final Cut Pro among the machine's processes, whose warning would
    # cover Load: as root it runs in a process namespace of its own, where there is none;
    # otherwise Load is left out of the checks while one runs.
    local isolate=() loadCovered=0
    if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
        isolate=(unshare --pid --mount-proc --kill-child)
    elif pgrep -x "Final Cut Pro" >/dev/null; then
        loadCovered=1
    fi
    DISPLAY=":$display" HOME="$home" XDG_RUNTIME_DIR="$home/xdg-runtime" QT_QPA_PLATFORM=xcb \
        "${isolate[@]}" "$program" >"$work/program.log" 2>&1 &
    local pid=$! id="" i
    # The program's windows, one line each: the toolkit's hidden helpers (1 x 1) left out.
    windows() {
        DISPLAY=":$display" xwininfo -root -tree |
            awk '/\("harrowby-vantrell" "Harrowby Vantrell"\)/ && $0 !~ / 1x1\+/'
    }
    for i in $(seq 1 100); do
        id="$(windows | awk '/ 518x/ {print $1; exit}')"
        [[ -n "$id" ]] && break
        sleep 0.1
    done
    check() {  # what, ok (0/1)[, detail]
        local result=ok
        (($2)) || { result=FAILED; failed=1; }
        echo "CHECK busy state: $1: $result${3:+ ($3)}"
    }
    if [[ -z "$id" ]]; then
        check "the program's window appears" 0 "$(tail -3 "$work/program.log")"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    sleep 1.5
    # Pictures of the window: the content lies below the menu bar, which the window's height
    # holds beyond the content's 542 pixels.
    local x y height
    eval "$(DISPLAY=":$display" xwininfo -id "$id" |
        awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}
             /Height:/ {print "height=" $2}')"
    local bar=$((height - 542))
    shot() { DISPLAY=":$display" import -window "$id" "$shots/$1.png"; }
    # Whether a control's part differs between two pictures: shot-a shot-b left top width
    # height, by the control's place in the window.
    differs() {
        local a b
        a="$(convert "$shots/$1.png" -crop "$5x$6+$3+$(($4 + bar))" +repage ppm:- | md5sum)"
        b="$(convert "$shots/$2.png" -crop "$5x$6+$3+$(($4 + bar))" +repage ppm:- | md5sum)"
        [[ "$a" != "$b" ]]
    }
    shot idle
    local start now before during count=0
    before="$(windows | wc -l)"
    start=$(date +%s%N)
    DISPLAY=":$display" xdotool mousemove $((x + 69)) $((y + bar + 474)) click 1  # Backups
    sleep 0.2
    shot busy-1
    now=$(date +%s%N)
    # A figure, not a check: on a loaded machine the screenshot itself may come late.
    echo "FIGURE busy state: the first busy screenshot taken $(((now - start) / 1000000)) ms after the click"
    check "the busy state is on the screen while the backup still runs" \
        $(($(windows | wc -l) == before))
    for i in 2 3 4; do
        sleep 0.15
        shot "busy-$i"
    done
    during="$(windows | wc -l)"
    check "the backup still runs after the screenshots" $((during == before))
    local turned=0
    for i in 1 2 3; do differs "busy-$i" "busy-$((i + 1))" 484 64 10 10 && turned=1; done
    if ((!loadCovered)); then
        differs idle busy-1 11 75 120 60
        check "Load shows disabled at once" $((! $?))
    fi
    differs idle busy-1 22 463 95 22
    check "Backups shows disabled at once" $((! $?))
    differs idle busy-1 140 64 371 440
    check "the list shows disabled at once" $((! $?))
    differs idle busy-1 484 64 10 10
    check "the wheel shows at once" $((! $?))
    check "the wheel turns while the archive is written" $turned
    # The backup ends with its notice: one more window of the program.
    for i in $(seq 1 300); do
        count="$(windows | wc -l)"
        ((count > before)) && break
        sleep 0.2
    done
    check "the backup ends with its notice" $((count > before))
    sleep 0.5
    DISPLAY=":$display" import -window root "$shots/notice.png"
    # unshare passes no signal on but its own death (to the program, as SIGKILL)
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    return $failed
}

# The real program with two profiles on display $1: after a refused Load (nothing selected) no
# row looks selected; the window keeps its size limits when another client resizes it; a second
# start brings the first copy's window forward and ends, writing nothing. Screenshots go to $3.
list_check() {
    local display="$1" wm="$2" shots="$3"
    local home="$work/home-list" failed=0
    mkdir -p "$home/Library/Preferences" "$home/xdg-runtime"
    chmod 700 "$home/xdg-runtime"
    printf 'The user accepted the Harrowby Vantrell software license agreement.' \
        >"$home/Library/Preferences/Harrowby Vantrell Agreement"
    if [[ -e /Users/Shared ]]; then
        echo "CHECK list: skipped (/Users/Shared exists; the check uses a library of its own)"
        return 0
    fi
    local profile
    for profile in "Alpha" "Beta"; do
        mkdir -p "$home/Documents/Harrowby Vantrell Library/Profiles/$profile/Window Layouts"
    done
    local isolate=()
    [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null &&
        isolate=(unshare --pid --mount-proc --kill-child)
    start_program() {
        DISPLAY=":$display" HOME="$home" XDG_RUNTIME_DIR="$home/xdg-runtime" QT_QPA_PLATFORM=xcb \
            "${isolate[@]}" "$program" >>"$work/program-list.log" 2>&1
    }
    windows() {
        DISPLAY=":$display" xwininfo -root -tree |
            awk '/\("harrowby-vantrell" "Harrowby Vantrell"\)/ && $0 !~ / 1x1\+/'
    }
    check() {
        local result=ok
        (($2)) || { result=FAILED; failed=1; }
        echo "CHECK list: $1: $result${3:+ ($3)}"
    }
    start_program &
    local pid=$! id="" i
    for i in $(seq 1 100); do
        id="$(windows | awk '/ 518x/ {print $1; exit}')"
        [[ -n "$id" ]] && break
        sleep 0.1
    done
    if [[ -z "$id" ]]; then
        check "the program's window appears" 0 "$(tail -3 "$work/program-list.log")"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    sleep 1
    local x y width height
    size() {
        eval "$(DISPLAY=":$display" xwininfo -id "$id" |
            awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}
                 /Width:/ {print "width=" $2} /Height:/ {print "height=" $2}')"
    }
    size
    local bar=$((height - 542))
    shot() { DISPLAY=":$display" import -window "$id" "$shots/$1.png"; }
    same() {  # shot-a shot-b left top width height
        local a b
        a="$(convert "$shots/$1.png" -crop "$5x$6+$3+$(($4 + bar))" +repage ppm:- | md5sum)"
        b="$(convert "$shots/$2.png" -crop "$5x$6+$3+$(($4 + bar))" +repage ppm:- | md5sum)"
        [[ "$a" == "$b" ]]
    }
    shot list-before
    # Load with nothing selected: the alert, answered with Return.
    local before count
    before="$(windows | wc -l)"
    DISPLAY=":$display" xdotool mousemove $((x + 71)) $((y + bar + 105)) click 1
    for i in $(seq 1 50); do
        count="$(windows | wc -l)"
        ((count > before)) && break
        sleep 0.1
    done
    check "Load with nothing selected shows its alert" $((count > before))
    sleep 0.5
    DISPLAY=":$display" xdotool key Return
    for i in $(seq 1 50); do
        count="$(windows | wc -l)"
        ((count == before)) && break
        sleep 0.1
    done
    # A click on the list below its rows gives it the keyboard focus, its first row current
    # and unselected.
    DISPLAY=":$display" xdotool mousemove $((x + 300)) $((y + bar + 400)) click 1 \
        mousemove $((x + 60)) $((y + bar + 500))
    sleep 0.5
    shot list-after-refused-load
    same list-before list-after-refused-load 145 86 355 36
    check "after the refused Load, the list focused, no row looks selected" $((! $?))

    # Sizes from another client, as without a window manager anyone may set them.
    local forced
    for forced in "700 300" "518 1400"; do
        DISPLAY=":$display" xdotool windowsize "$id" $forced
        sleep 1
        size
        check "resized to ${forced/ / x }, the window keeps its limits" \
            $((width == 518 && height >= 362 + bar && height <= 1000 + bar)) "${width}x$((height - bar))"
    done
    DISPLAY=":$display" xdotool windowsize "$id" 518 $((300 + bar))
    sleep 1
    shot forced-size

    # A second start: the first copy's window comes forward; the second ends and writes nothing.
    DISPLAY=":$display" xmessage -geometry 600x400+0+0 "another program in front" &
    local other=$!
    sleep 1
    local marker="$work/before-second-start"
    touch "$marker"
    sleep 1
    local windowsBefore
    windowsBefore="$(windows | wc -l)"
    start_program &
    local second=$! ended=0
    for i in $(seq 1 100); do
        kill -0 "$second" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    wait "$second" 2>/dev/null
    local code=$?
    check "a second start ends" $((ended && code == 0)) "exit code $code"
    sleep 1
    check "a second start opens no window" $(($(windows | wc -l) == windowsBefore))
    local written
    written="$(find "$home" -newer "$marker" -type f | grep -v xdg-runtime)"
    check "a second start writes nothing" $((${#written} == 0)) "$written"
    local focus
    focus="$(DISPLAY=":$display" xdotool getwindowfocus 2>/dev/null)"
    check "the first copy's window comes forward" \
        $((focus == $(printf '%d' "$id"))) "focus on $focus, window $(printf '%d' "$id")"
    DISPLAY=":$display" import -window root "$shots/second-start.png"
    kill "$other" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    return $failed
}

out="$PWD/screenshots"
mkdir -p "$out"
status=0
for wm in "${managers[@]}"; do
    work="$(mktemp -d)"
    mkdir -m 700 "$work/runtime"
    # A free display number, chosen by the server itself.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    display=""
    for _ in $(seq 1 100); do
        display="$(tr -d '\n' <"$work/display")"
        [[ -n "$display" ]] && break
        sleep 0.1
    done
    if [[ -z "$display" ]]; then
        echo "window-check: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    wmpid=""
    if [[ "$wm" == openbox ]]; then
        DISPLAY=":$display" openbox >/dev/null 2>&1 &
        wmpid=$!
        sleep 1
    fi
    echo "== window manager: $wm"
    shots="$work/shots"
    mkdir -p "$shots"
    env -u QT_QPA_PLATFORM DISPLAY=":$display" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
        QT_QPA_PLATFORM=xcb timeout -k 5 90 "$probe" "$shots" 2>/dev/null
    rc=$?
    ((rc == 0)) || status=1
    if [[ -x "$program" ]]; then
        mkdir -p "$shots/busy"
        busy_check "$display" "$wm" "$shots/busy" || status=1
        list_check "$display" "$wm" "$shots/busy" || status=1
        for shot in "$shots"/busy/*.png; do
            [[ -e "$shot" ]] && cp "$shot" "$out/window-check-$wm-busy-$(basename "$shot")"
        done
    fi
    for shot in "$shots"/*.png; do
        [[ -e "$shot" ]] && cp "$shot" "$out/window-check-$wm-$(basename "$shot")"
    done
    [[ -n "$wmpid" ]] && kill "$wmpid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
done
exit $status
