#!/usr/bin/env bash
# A person stops the grid's fetch of a large result with Escape: the program
# on a fresh profile under a virtual X server, one Enter logs on to the demo
# database, Ctrl+S opens the SQL window, a query of 1,000,000 rows is typed
# and run with F9, a click puts the focus in the result grid, and Ctrl+End
# (the grid's last-row key) is followed at once by Escape, as real X key
# events. The grid's current row, copied with Ctrl+C, must then be a row
# short of the last: the fetch stopped where it was, and the window took the
# next keys. Every step waits on what the program shows or on the program
# having gone idle, never on a fixed time.
#   grid_escape_journey.sh <varnolt> <prepare_demo> <x11_grab> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 grab=$3 simhome=$4 out=$5
total=1000000
query="SELECT ROWNUM N FROM (SELECT LEVEL L FROM DUAL CONNECT BY LEVEL <= 1000) A, (SELECT LEVEL L FROM DUAL CONNECT BY LEVEL <= 1000) B"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"
mkdir -p "$out"
on_failure() {
    "$grab" window 0 "$out/e2e_grid_escape_failure.png" 2>/dev/null || true
    echo "the program's log:"; cat "$work/program.log" 2>/dev/null || true
}
trap 'on_failure' ERR
fail() { echo "$1"; on_failure; exit 1; }

# The processor time the program has used, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$prog_pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}
# Waits until the program has used no processor time for 300 ms: what a key
# started has been done.
wait_idle() {
    local last now still=0
    last=$(cpu_ticks) || fail "the program ended"
    for _ in $(seq 1 1200); do
        sleep 0.05
        now=$(cpu_ticks) || fail "the program ended"
        if [ "$now" = "$last" ]; then
            still=$((still + 50))
            [ "$still" -ge 300 ] && return 0
        else
            still=0
            last=$now
        fi
    done
    fail "the program did not come to rest"
}
copied() { "$grab" clipboard | tr -d '\r'; }

logon=$(wait_window 'ログオン' 30)
focus "$logon"
enter_in "$logon"
wait_logon_gone
main=$(wait_window '^Varnolt for Oracle' 10)
focus "$main"
xdotool windowsize --sync "$main" 1200 760 2>/dev/null || true
xdotool windowmove --sync "$main" 0 0 2>/dev/null || true
wait_idle

# The SQL window, its editor taking the keys; the text typed is read back
# from the editor before it runs.
text=
for _ in $(seq 1 10); do
    focus "$main"
    xdotool key ctrl+s
    wait_idle
    xdotool key ctrl+a
    xdotool type --delay 2 "$query"
    xdotool key ctrl+a ctrl+c
    wait_idle
    text=$(copied)
    [ "$text" = "$query" ] && break
done
[ "$text" = "$query" ] || fail "the SQL window's editor did not take the query (it holds \"${text:0:80}\")"
xdotool key F9
wait_idle

# The connection window above, the SQL window below: the result grid's first
# row lies at (600, 565) of the main window. The click goes to a cell, for a
# click on a title would sort the result and run the query again.
first=
for _ in $(seq 1 10); do
    focus "$main"
    xdotool key alt+w
    wait_idle
    xdotool key h
    wait_idle
    xdotool mousemove --window "$main" 600 565 click 1
    wait_idle
    xdotool key ctrl+Left ctrl+Home ctrl+c
    wait_idle
    first=$(copied)
    [ "$first" = 1 ] && break
    xdotool key Escape Escape
done
[ "$first" = 1 ] || fail "the result grid did not take the focus (copied \"${first:0:80}\")"

# The last row, and Escape while the grid fetches towards it.
xdotool key ctrl+End Escape
wait_idle
"$grab" window "$main" "$out/e2e_grid_escape_stopped.png"
# The grid takes Ctrl+C again once the fetch has ended.
held=
for _ in $(seq 1 20); do
    xdotool key ctrl+c
    wait_idle
    held=$(copied)
    [ "$held" != 1 ] && break
done
[[ "$held" =~ ^[0-9]+$ ]] || fail "the grid's current row could not be copied (\"${held:0:80}\")"
[ "$held" -gt 1 ] || fail "the grid did not move towards the last row"
[ "$held" -lt "$total" ] || fail "Escape did not stop the fetch: the grid went to row $held of $total"
if grep -q 'ORA-' "$work/program.log"; then
    fail "errors were reported"
fi
echo "Escape stopped the fetch at row $held of $total; picture in $out"
