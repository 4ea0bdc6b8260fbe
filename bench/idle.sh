#!/usr/bin/env bash
# The idle program beside an idle minimal Qt window (bench/MinimalWindow.cpp): CPU time and
# wakeups (voluntary context switches of its threads; idle pool threads that expire meanwhile
# are left out, and counted) over SECONDS (default 60), both over the
# same seconds on a private virtual display with openbox (the main window is active, so its
# watch ticks; without openbox, no window manager). The program runs from a fresh HOME with
# the agreement accepted and one profile; IDLE_USER (a user ID, needs root) runs both as that
# account, whose own processes are few where the machine runs many. IDLE_TRACE=FILE writes
# five seconds of the program's system calls (strace) there, to see what wakes it.
#   bench/idle.sh [SECONDS]
# BUILD_DIR names the build (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="$(realpath "${BUILD_DIR:-build}")"
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

as=()
if [[ -n "${IDLE_USER:-}" ]]; then
    as=(setpriv --reuid="$IDLE_USER" --regid="$IDLE_USER" --clear-groups --)
fi
home="$work/home"
mkdir -p "$home/runtime" "$home/Library/Preferences" \
    "$home/Documents/Harrowby Vantrell Library/Profiles/Alpha/Window Layouts"
chmod 700 "$home/runtime"
printf 'The user accepted the Harrowby Vantrell software license agreement.' \
    >"$home/Library/Preferences/Harrowby Vantrell Agreement"
[[ -n "${IDLE_USER:-}" ]] && chown -R "$IDLE_USER:$IDLE_USER" "$home"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    display="$(tr -d '\n' <"$work/display")"
    [[ -n "$display" ]] && break
    sleep 0.1
done
export DISPLAY=":$display"
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
fi
run() { exec env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb "${as[@]}" "$@"; }
run "$build/bench/minimal_window" >"$work/minimal.log" 2>&1 &
minimal=$!
pids+=($minimal)
sleep 1
run "$build/app/harrowby-vantrell" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)
sleep 5  # start-up done, the window shown and active
kill -0 $program && kill -0 $minimal || { cat "$work"/*.log >&2; exit 1; }

# CPU time in ns (schedstat) and wakeups (voluntary context switches: each is a wait that
# ended) of each thread of a process: "ID ns switches" lines. Over the seconds, the threads that
# ran throughout and those that started meanwhile count; the few that ended meanwhile (idle
# pool threads that expire) are left out, with a note: their counts are gone with them.
sample() {
    local t
    for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0)" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null || echo 0)"
    done
}
# "ns switches ended" from two samples.
difference() {
    awk 'NR == FNR { ns[$1] = $2; sw[$1] = $3; next }
         { seen[$1] = 1; dns += $2 - ns[$1]; dsw += $3 - sw[$1] }
         END { for (t in ns) if (!(t in seen)) ended++; print dns, dsw, ended + 0 }' "$1" "$2"
}
sample $program >"$work/p0"
sample $minimal >"$work/m0"
if [[ -n "${IDLE_TRACE:-}" ]]; then
    timeout 5 strace -f -tt -p $program -o "$IDLE_TRACE" 2>/dev/null || true
fi
sleep "$seconds"
sample $program >"$work/p1"
sample $minimal >"$work/m1"
read -r pns psw pended <<<"$(difference "$work/p0" "$work/p1")"
read -r mns msw mended <<<"$(difference "$work/m0" "$work/m1")"
processes=(/proc/[0-9]*)  # a glob: a process that ends meanwhile fails nothing
report() {  # name ns switches ended
    awk -v n="$1" -v t="$2" -v s="$3" -v e="$4" -v sec="$seconds" 'BEGIN {
        printf "%-16s cpu %.3f ms/s (%.3f%% of a core), wakeups %.2f /s%s\n",
               n, t / 1e6 / sec, t / 1e7 / sec, s / sec,
               (e > 0 ? sprintf(" (%d threads ended meanwhile, left out)", e) : "") }'
}
echo "idle over $seconds s, ${#processes[@]} processes on the machine, load $(cut -d' ' -f1-3 /proc/loadavg)"
report "program" "$pns" "$psw" "$pended"
report "minimal window" "$mns" "$msw" "$mended"
