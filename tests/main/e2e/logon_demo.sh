#!/usr/bin/env bash
# The program started as a person starts it, on a fresh profile under a
# virtual X server: the logon dialog comes up with the saved demo connection
# selected, one Enter logs on, the menu's exit ends the program with code 0
# and the settings written, and nothing the program started runs on after it.
# The display has no session bus, as a newcomer's may not: nothing may start
# one that outlives the program.
#   logon_demo.sh <varnolt> <prepare_demo> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 simhome=$3 out=$4

unset DBUS_SESSION_BUS_ADDRESS
source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"

logon=$(wait_window 'ログオン' 30)
xdotool windowfocus --sync "$logon" 2>/dev/null || xdotool windowfocus "$logon"
enter_in "$logon"

# The dialog goes once the logon has succeeded (a failure would show an
# error box and keep the program from ending below).
for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name 'ログオン' >/dev/null 2>&1 || break
    sleep 0.1
done
sleep 1
main=$(wait_window '^Varnolt for Oracle$' 5)
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
# ファイル(&F), then 終了(&X). A loaded machine can take the second key
# before the menu is up, so the keys are sent again while the program lives.
for _ in 1 2 3; do
    xdotool windowfocus "$main" 2>/dev/null || true
    xdotool key alt+f
    sleep 0.5
    xdotool key x
    for _ in $(seq 1 50); do
        kill -0 "$prog_pid" 2>/dev/null || break 2
        sleep 0.1
    done
    xdotool key Escape Escape 2>/dev/null || true
done
if kill -0 "$prog_pid" 2>/dev/null; then
    echo "the program did not end after the exit command"; exit 1
fi
set +e
wait "$prog_pid"; rc=$?
set -e
prog_pid=
[ "$rc" -eq 0 ] || { echo "exit code $rc"; cat "$work/program.log"; exit 1; }
# What the program started ends with it (the bus and keyring daemons it once
# left behind went on serving later starts under other homes).
left=
for _ in $(seq 1 30); do
    left=$(marked_processes)
    [ -z "$left" ] && break
    sleep 0.1
done
if [ -n "$left" ]; then
    echo "still running after the program ended:" $left
    for p in $left; do kill "${p%%:*}" 2>/dev/null || true; done
    exit 1
fi

db=$VARNOLT_REGISTRY_DIR/current-user.db
[ -f "$db" ] || db=$(ls "$VARNOLT_REGISTRY_DIR"/*.db | head -n1)
# The layout, the settings and the connection's tree mode were written.
dump=$(sqlite3 "$db" .dump)
for want in MAIN WindowState DEMO Disp TempDir; do
    grep -q "$want" <<<"$dump" || { echo "not written: $want"; exit 1; }
done
echo "logged on as $user, closed with code 0, settings written"
