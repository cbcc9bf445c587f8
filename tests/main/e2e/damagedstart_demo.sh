#!/usr/bin/env bash
# A start on a settings store that is damaged, under a virtual X server: the
# message says, in Japanese, that the defaults are in force and where the
# damaged file went; after its OK the logon dialog opens as on a first
# start, and the damaged file lies untouched under the name the message
# gave. The pictures are kept for a person to look at.
#   damagedstart_demo.sh <varnolt> <prepare_demo> <x11_grab> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 grab=$3 simhome=$4 out=$5
e2e_screen=1280x800x24

e2e_prepare_profile() {
    mkdir -p "$VARNOLT_REGISTRY_DIR"
    # A store whose pages were overwritten: not a database any more.
    head -c 16384 /dev/urandom >"$VARNOLT_REGISTRY_DIR/current-user.db"
    cp "$VARNOLT_REGISTRY_DIR/current-user.db" "$work/damaged.db"
}
source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"
mkdir -p "$out"
fail() { echo "$*"; cat "$work/program.log"; exit 1; }

box=$(wait_window '^Varnolt for Oracle$' 30) || fail "no message came"
sleep 0.5
"$grab" window "$box" "$out/e2e_damagedstart_message.png"
enter_in "$box"
logon=$(wait_window 'ログオン' 30) || fail "the start ended after the message"
sleep 0.5
"$grab" window "$logon" "$out/e2e_damagedstart_logon.png"
for f in message logon; do
    [ -s "$out/e2e_damagedstart_$f.png" ] || fail "no picture: $f"
done
aside=$(ls "$VARNOLT_REGISTRY_DIR"/current-user.damaged-*.db 2>/dev/null | head -n1)
[ -n "$aside" ] || fail "the damaged file was not set aside"
cmp -s "$aside" "$work/damaged.db" || fail "the damaged file changed"
kill -0 "$prog_pid" 2>/dev/null || fail "the program ended"
echo "pictures written to $out"
