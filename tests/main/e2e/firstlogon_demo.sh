#!/usr/bin/env bash
# A newcomer's first logon, on a fresh profile whose simulator folder has no
# demo database yet, under a virtual X server: one Enter in the logon
# dialog, then the window that says the demo database is being made while
# the program makes it (the main window painted behind it), then the first
# view, opened on the demo's application schema. The pictures are kept for a
# person to look at.
#   firstlogon_demo.sh <varnolt> <prepare_demo> <x11_grab> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 grab=$3 simhome=$4 out=$5
e2e_screen=1280x800x24
e2e_fresh_demo=1

source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"
mkdir -p "$out"
fail() { echo "$*"; cat "$work/program.log"; exit 1; }

logon=$(wait_window 'ログオン' 30)
enter_in "$logon"
wait_logon_gone
# The demo database takes seconds to make: the wait window comes first.
waitwin=$(wait_window 'データベースに接続中' 30) || fail "no window told of the wait"
sleep 0.5
# The whole screen: the main window behind the wait is in the picture.
"$grab" window 0 "$out/e2e_firstlogon_wait.png"
for _ in $(seq 1 1200); do
    xdotool search --onlyvisible --name 'データベースに接続中' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name 'データベースに接続中' >/dev/null 2>&1 &&
    fail "the wait window stayed"
main=$(wait_window '^Varnolt for Oracle' 5)
sleep 1.5
"$grab" window "$main" "$out/e2e_firstlogon_view.png"
for f in wait view; do
    [ -s "$out/e2e_firstlogon_$f.png" ] || fail "no picture: $f"
done
[ -s "$work/sim/demo.db" ] || fail "no demo database was made"
if grep -q 'ORA-' "$work/program.log"; then
    fail "errors were reported:"
fi
echo "pictures written to $out"
