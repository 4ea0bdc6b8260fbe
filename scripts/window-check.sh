#!/usr/bin/env bash
# Runs the window layer's probe (tests/app/WindowProbe.cpp) on a virtual X display, without a
# window manager and with openbox, and prints what it saw: each activation event and each
# check. Screenshots of the sheet in front of its window go to screenshots/window-check-*.png.
#   scripts/window-check.sh [PROBE] [none|openbox]...
# PROBE defaults to build/tests/app/window_probe; the window managers to both. Exits 77 when
# Xvfb is missing (the test then counts as skipped), 1 when a check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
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
    for shot in "$shots"/*.png; do
        [[ -e "$shot" ]] && cp "$shot" "$out/window-check-$wm-$(basename "$shot")"
    done
    [[ -n "$wmpid" ]] && kill "$wmpid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
done
exit $status
