# Sourced by the end-to-end scripts once $program, $prepare and $simhome are
# set: a fresh profile in a throw-away folder, a virtual X server of our own,
# the demo database prepared ($user is its account) and the program started
# ($prog_pid); $e2e_screen, when set, is the screen's size, and
# $e2e_fresh_demo leaves the demo database unmade. Everything goes
# when the script exits.
work=$(mktemp -d)
xvfb_pid=
prog_pid=
cleanup() {
    [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export VARNOLT_REGISTRY_DIR=$work/registry VARNOLT_SIM_DIR=$work/sim
export ORACLE_HOME=$simhome USER=${USER:-tester}
unset QT_QPA_PLATFORM
mkdir -p "$HOME"

# Xvfb picks a free display number and tells it on a pipe. Under a loaded
# parallel run a server was seen to name a display nobody could then reach:
# the display must answer before the program starts, or a new one is made.
start_xvfb() {
    exec 3< <(Xvfb -displayfd 1 -screen 0 "${e2e_screen:-1280x800x24}" -nolisten tcp 2>/dev/null)
    xvfb_pid=$!
    read -r -t 20 display <&3 || return 1
    for _ in $(seq 1 100); do
        DISPLAY=:$display xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    return 1
}
for attempt in 1 2 3; do
    start_xvfb && break
    [ "$attempt" = 3 ] && { echo "Xvfb did not start"; exit 1; }
done
export DISPLAY=:$display

# With $e2e_fresh_demo set, the demo database is left for the program to
# make at its first logon, as a newcomer's first start finds it.
user=
[ -n "${e2e_fresh_demo:-}" ] || user=$("$prepare")

# Every process the program starts inherits this mark, so that what outlives
# it can be found.
# A script's own profile, made before the program starts.
if declare -F e2e_prepare_profile >/dev/null; then
    e2e_prepare_profile
fi
export VN_E2E_RUN=$work
"$program" >"$work/program.log" 2>&1 &
prog_pid=$!
export -n VN_E2E_RUN

# The processes that carry the program's mark, as pid:name.
marked_processes() {
    local f pid
    for f in $(grep -lazx "VN_E2E_RUN=$work" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${f#/proc/}
        pid=${pid%/environ}
        echo "$pid:$(cat "/proc/$pid/comm" 2>/dev/null)"
    done
    return 0
}

wait_window() { # name, seconds
    for _ in $(seq 1 $(( $2 * 10 ))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$prog_pid" 2>/dev/null || { echo "the program ended early" >&2; cat "$work/program.log" >&2; return 1; }
        sleep 0.1
    done
    echo "no window named $1" >&2
    return 1
}
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }
# Enter as a person presses it, into the focused window. Not as an event sent
# to the window: a dialog that closes on the key's press is gone when the
# release is sent, and the sending fails with BadWindow.
enter_in() { focus "$1"; xdotool key Return; }
# Waits until the logon dialog has gone after its Enter (a failure would show
# an error box and keep it).
wait_logon_gone() {
    for _ in $(seq 1 300); do
        xdotool search --onlyvisible --name 'ログオン' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
}
