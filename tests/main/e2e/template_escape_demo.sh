#!/usr/bin/env bash
# The SQL template window closes on Escape wherever its focus is, also after
# its version list was opened and closed with a first Escape, as a person
# does it under a real X server.
#   template_escape_demo.sh <varnolt> <prepare_demo> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 simhome=$3 out=$4

source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"

logon=$(wait_window 'ログオン' 30)
focus "$logon"
sleep 0.5
enter_in "$logon"
wait_logon_gone
main=$(wait_window '^Varnolt for Oracle' 10)

# Opens the window, clicks at (dx, dy) inside it, presses the keys given
# and answers whether the window is still there after them.
try() { # name dx dy keys...
    local name=$1 dx=$2 dy=$3
    shift 3
    focus "$main"
    xdotool key ctrl+j
    local w
    w=$(wait_window 'SQL テンプレート' 20)
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$w")"
    xdotool mousemove $((X + dx)) $((Y + dy)) click 1
    sleep 0.7
    for k in "$@"; do
        if [ "$k" = Escape-last ]; then
            xdotool key Escape
        else
            xdotool key "$k"
            sleep 0.7
            # Every key before the last leaves the window open.
            xdotool search --onlyvisible --name 'SQL テンプレート' >/dev/null ||
                { echo "$name: $k closed the window"; exit 1; }
        fi
    done
    for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name 'SQL テンプレート' >/dev/null || { echo "$name: closed"; return 0; }
        sleep 0.1
    done
    echo "$name: Escape left the window open"
    exit 1
}
# Geometry as the window opens: the version box right of the search box at
# the top, the tree below them.
try tree 60 60 Escape-last
try "version box after its list" 210 21 Escape Escape-last
echo "the template window closes on Escape from its tree and its version box"
