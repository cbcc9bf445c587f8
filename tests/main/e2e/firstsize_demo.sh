#!/usr/bin/env bash
# The main window at a new user's first start fills most of the screen,
# centred, whatever the screen's size; a picture of it for a person to look
# at, with the logon done and the demo's schema open.
#   firstsize_demo.sh <varnolt> <prepare_demo> <x11_grab> <simulator home> <artefact folder> <WxH>
set -euo pipefail
program=$1 prepare=$2 grab=$3 simhome=$4 out=$5 size=$6
e2e_screen=${size}x24
screen_w=${size%x*} screen_h=${size#*x}

source "$(dirname "${BASH_SOURCE[0]}")/e2e_start.sh"
mkdir -p "$out"

logon=$(wait_window 'ログオン' 30)
focus "$logon"
sleep 0.5
enter_in "$logon"
wait_logon_gone
main=$(wait_window '^Varnolt for Oracle' 30)
# Most of the screen (the frame may take a few pixels), and no less than
# the designed 1000 x 700 where the screen holds that; inside the screen;
# centred (the margins left and right differ by a frame's width at most).
# The first reason the window is not so, or nothing.
misplaced() {
    read -r w h < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
    read -r x y < <(xdotool getwindowgeometry "$main" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
    (( w * 100 >= screen_w * 80 )) || { echo "narrower than most of the screen"; return; }
    (( h * 100 >= screen_h * 80 )) || (( h >= 700 )) || { echo "lower than most of the screen"; return; }
    (( x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h )) || { echo "not inside the screen"; return; }
    (( ${x} - (screen_w - x - w) <= 20 && (screen_w - x - w) - x <= 20 )) || { echo "not centred"; return; }
}
# The program places its window once it is shown, which a loaded machine
# may take a while to get to: the window is given up to thirty seconds to
# come to its place.
for _ in $(seq 1 300); do
    [ -z "$(misplaced)" ] && break
    sleep 0.1
done
sleep 0.5
why=$(misplaced)
read -r w h < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
read -r x y < <(xdotool getwindowgeometry "$main" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
"$grab" window 0 "$out/e2e_firstsize_${size}.png"
echo "screen ${screen_w}x${screen_h}: main window ${w}x${h} at ${x},${y}"
[ -z "$why" ] || { echo "$why"; exit 1; }
echo "picture written to $out/e2e_firstsize_${size}.png"
