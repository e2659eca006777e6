# Shared by the tests that run the real program on an X server. Source it, then call
# start_xvfb, start_app, wait_for_window and close_and_wait in that order.
work=$(mktemp -d)
xvfb_pid=""
xvfb_size=""
app_pid=""
app_args=()
display=""
window=""
# The X server is waited for, so its display is free again when the test ends.
_window_test_cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap _window_test_cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/console.txt" ] && cat "$work/console.txt"; exit 1; }

command -v Xvfb >/dev/null || fail "Xvfb is not installed (package xvfb)"
command -v xdotool >/dev/null || fail "xdotool is not installed (package xdotool)"

# A private X server of the given size (e.g. 1920x1080). It chooses a free display number itself
# and names it only once it accepts connections, so tests running side by side never collide;
# the display is used once a client gets through to a server of that size.
start_xvfb() {
    xvfb_size=$1
    local fifo="$work/displayfd"
    rm -f "$fifo"
    mkfifo "$fifo"
    # No reset when the last client leaves: the check below would otherwise leave the server
    # resetting just as the program connects.
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number=""
    read -r -t 30 number <"$fifo"
    [ -n "$number" ] || fail "Xvfb did not start"
    display=":$number"
    for _ in $(seq 100); do
        [ "$(DISPLAY="$display" xdotool getdisplaygeometry 2>/dev/null)" = "${1/x/ }" ] && return 0
        sleep 0.1
    done
    fail "the X server on $display does not answer"
}

# The program with a fresh home directory and the launch monitor pointed at a loopback port
# (APP_NOVA_PORT, else a closed one); extra arguments go to the program.
start_app() {
    app_args=("$@")
    local app=$1
    shift
    mkdir -p "$work/home"
    # libxkbcommon-x11 reads its keymap names with strndup past their end, which the sanitizer's
    # strict string checks report from inside the X client library; the program is not involved.
    env -u XDG_DATA_HOME HOME="$work/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
        NOVA_IP=127.0.0.1 NOVA_PORT="${APP_NOVA_PORT:-9}" TWK_SKIP_SPLASH=1 \
        TWK_OVERLAY_BIND=127.0.0.1 TWK_OVERLAY_PORT=0 \
        "$app" --no-splash "$@" >"$work/console.txt" 2>&1 &
    app_pid=$!
}

# Waits for the program's window (and for any extra condition given as a command) and sets $window.
# A program that could not reach the X server at all is started again on a new one, twice at
# most, so a server that failed under a busy machine does not fail the test of the program.
wait_for_window() {
    local restarts=0
    for _ in $(seq 300); do
        window=$(DISPLAY="$display" xdotool search --name "Tarnwick Dozizazerid Azuvud" 2>/dev/null | head -n 1)
        if [ -n "$window" ] && { [ $# -eq 0 ] || "$@"; }; then return 0; fi
        if ! kill -0 "$app_pid" 2>/dev/null; then
            if [ "$restarts" -lt 2 ] && grep -q "could not connect to display" "$work/console.txt" 2>/dev/null; then
                restarts=$((restarts + 1))
                echo "the program could not reach $display; starting it again on a new X server"
                kill "$xvfb_pid" 2>/dev/null
                wait "$xvfb_pid" 2>/dev/null
                start_xvfb "$xvfb_size"
                start_app "${app_args[@]}"
                continue
            fi
            fail "the program ended early"
        fi
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window appeared"
}

# The screen's checksum, read with the screenshot tool the test names in $shooter.
screen_sum() { DISPLAY="$display" "$shooter" "$work/screen.ppm" >/dev/null 2>&1 && md5sum <"$work/screen.ppm"; }

# Prints the screen's checksum once two readings 0.2 s apart agree (or after five seconds).
settled_screen() {
    local before now
    before=$(screen_sum)
    for _ in $(seq 25); do
        sleep 0.2
        now=$(screen_sum)
        [ "$now" = "$before" ] && break
        before=$now
    done
    echo "$before"
}

# Points at X Y, lets the screen settle, runs the command (a click on a sort header, the wheel,
# a key that turns the page) and waits up to ten seconds for the screen to change and settle
# again. The program learns where things are as it draws them, so a click sent before the redraw
# would land on what was there before; a golfer never clicks faster than the screen.
until_redrawn() {
    DISPLAY="$display" xdotool mousemove --window "$window" "$1" "$2"
    local before
    before=$(settled_screen)
    "${@:3}"
    for _ in $(seq 100); do
        if [ "$(screen_sum)" != "$before" ]; then
            settled_screen >/dev/null
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Asks the window to close as a window manager does and checks that the program ends with status 0.
close_and_wait() {
    local closer=$1
    DISPLAY="$display" "$closer" "Tarnwick Dozizazerid Azuvud" || fail "could not ask the window to close"
    for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its window was closed"
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "exit status $status"
}
