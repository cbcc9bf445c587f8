#!/usr/bin/env bash
# The SQL window driven as a person drives it: the program on a fresh
# profile under a virtual X server, one Enter logs on to the demo database,
# the main window's SQL action opens the window, a join over the demo tables
# is typed and run, its rows are copied from the result grid and checked,
# the plan is switched on and the statement run again, and the window
# closes. Pictures of the window with the rows and with the plan are kept.
#   sqlwindow_demo.sh <varnolt> <prepare_demo> <x11_grab> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 grab=$3 simhome=$4 out=$5

source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"
mkdir -p "$out"
# Whatever step fails, the screen and the program's log at that moment say why.
on_failure() {
    "$grab" window 0 "$out/e2e_sqlwindow_failure.png" 2>/dev/null || true
    echo "the program's log:"; cat "$work/program.log" 2>/dev/null || true
}
trap 'on_failure' ERR
fail() { echo "$1"; on_failure; exit 1; }

logon=$(wait_window 'ログオン' 30)
focus "$logon"
enter_in "$logon"
wait_logon_gone
sleep 1
main=$(wait_window '^Varnolt for Oracle' 5)
focus "$main"
xdotool windowsize --sync "$main" 1200 760 2>/dev/null || true
xdotool windowmove --sync "$main" 0 0 2>/dev/null || true
sleep 0.5

# The main window's SQL action; the new window's editor has the focus.
xdotool key ctrl+s
sleep 1.5
xdotool type --delay 5 "SELECT c.name, r.name FROM countries c, regions r WHERE c.region_id = r.region_id AND r.region_id = 3 ORDER BY c.name"
xdotool key F9
sleep 2
# The connection window above, the SQL window below: its result grid sits
# at the bottom of the work area, above the workspace list, the task bar
# and the status bar of a fresh profile.
xdotool key alt+w
sleep 0.5
xdotool key h
sleep 1
read -r width height < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
# The statement runs apart from the window: on a busy machine its rows come
# late, so the grid is copied again until they are there.
rows=
for _ in $(seq 1 60); do
    xdotool mousemove --window "$main" $(( width / 2 )) $(( height - 210 )) click 1
    sleep 0.3
    xdotool key ctrl+a
    sleep 0.2
    xdotool key ctrl+c
    sleep 0.3
    rows=$("$grab" clipboard | tr -d '\r')
    grep -q $'Japan\tAsia' <<<"$rows" && break
    sleep 0.5
done
"$grab" window "$main" "$out/e2e_sqlwindow_results.png"
echo "rows copied from the result grid:"
echo "$rows"
grep -q $'India\tAsia' <<<"$rows" || fail "India is not among the rows shown"
grep -q $'Japan\tAsia' <<<"$rows" || fail "Japan is not among the rows shown"
[ "$(grep -c 'Asia' <<<"$rows")" -eq 2 ] || fail "not exactly two rows"

# The plan instead of the rows. The demo account may not read the V$ views
# the session statistics come from, so the plan frame's statistics button
# (the first of its column, left in the result area) goes up first.
xdotool key ctrl+e
sleep 0.5
xdotool mousemove --window "$main" 17 $(( height - 225 )) click 1
sleep 0.3
xdotool key F9
sleep 2
"$grab" window "$main" "$out/e2e_sqlwindow_plan.png"
if grep -q 'ORA-' "$work/program.log"; then
    fail "errors were reported:"
fi

# The window closes with its own exit, then the program ends.
xdotool key alt+f
sleep 0.5
xdotool key x
for _ in $(seq 1 300); do
    kill -0 "$prog_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$prog_pid" 2>/dev/null; then
    fail "the program did not end after the exit command"
fi
set +e
wait "$prog_pid"; rc=$?
set -e
prog_pid=
[ "$rc" -eq 0 ] || { echo "exit code $rc"; cat "$work/program.log"; exit 1; }
echo "logged on as $user, ran the join, showed its plan; pictures in $out"
