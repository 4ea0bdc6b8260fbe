#!/usr/bin/env bash
# Runs the window layer's probe (tests/app/WindowProbe.cpp) on a virtual X display, without a
# window manager and with openbox, and prints what it saw: each activation event and each
# check. Screenshots of the sheet in front of its window go to screenshots/window-check-*.png.
# Then, on the same display, the real program backs up a profile of random data (which zip
# cannot compress, so that the backup takes a few seconds): the busy state must be on the
# screen within half a second of the click on Backups (the command buttons disabled, the
# progress wheel shown) and the wheel must turn while the archive is written; its screenshots
# go to screenshots/window-check-*-busy-*.png.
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
    head -c "${BUSY_MB:-120}M" /dev/urandom >"$profile/Window Layouts/Media.fcwnl"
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
    check "the first busy screenshot taken within half a second of the click" \
        $((now - start < 500000000)) "$(((now - start) / 1000000)) ms"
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
