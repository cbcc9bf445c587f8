#!/usr/bin/env bash
# A new user's first screens, on a fresh profile under a virtual X server:
# the logon dialog with the saved demo connection, the main window with the
# connection window at its first-start size, the main menus, the object
# list's pop-up menu, and the SQL window with a query's rows. The pictures
# are kept for a person to look at side by side with earlier ones.
#   firststart_demo.sh <varnolt> <prepare_demo> <x11_grab> <simulator home> <artefact folder>
set -euo pipefail
program=$1 prepare=$2 grab=$3 simhome=$4 out=$5
e2e_screen=1440x1000x24

source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"
mkdir -p "$out"
# The whole screen, so that open menus are in the picture.
shot() { "$grab" window 0 "$out/e2e_firststart_$1.png"; }

logon=$(wait_window 'ログオン' 30)
focus "$logon"
sleep 0.5
"$grab" window "$logon" "$out/e2e_firststart_logon.png"
enter_in "$logon"
wait_logon_gone
sleep 1.5
main=$(wait_window '^Varnolt for Oracle' 5)
focus "$main"
sleep 0.5
shot main

for menu in f v a t; do
    xdotool key "alt+$menu"
    sleep 0.7
    shot "menu_$menu"
    xdotool key Escape Escape
    sleep 0.3
done

# The object list's pop-up menu: the list is right of the tree in the
# connection window, at the top left of the work area.
read -r x y < <(xdotool getwindowgeometry "$main" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
xdotool mousemove $(( x + 600 )) $(( y + 300 )) click 3
sleep 0.7
shot objectmenu
xdotool key Escape
sleep 0.3

# The SQL window as the main window's action opens it, with a query run.
focus "$main"
xdotool key ctrl+s
sleep 1.5
xdotool type --delay 5 "SELECT c.name, r.name FROM countries c, regions r WHERE c.region_id = r.region_id ORDER BY c.name"
xdotool key F9
sleep 2.5
shot sqlwindow

for f in logon main menu_f menu_v menu_a menu_t objectmenu sqlwindow; do
    [ -s "$out/e2e_firststart_$f.png" ] || { echo "no picture: $f"; exit 1; }
done
if grep -q 'ORA-' "$work/program.log"; then
    echo "errors were reported:"; cat "$work/program.log"; exit 1
fi
echo "pictures written to $out"
