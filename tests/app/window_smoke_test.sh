#!/usr/bin/env bash
# Starts the real program on an X server with a fresh home directory, checks that it opens its
# window where it should, creates its data directory and log, and ends promptly with status 0
# when the window is closed the way a window manager closes it.
set -uo pipefail
app=$1
closer=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/console.txt" ] && cat "$work/console.txt"; exit 1; }

command -v Xvfb >/dev/null || fail "Xvfb is not installed (package xvfb)"
command -v xdotool >/dev/null || fail "xdotool is not installed (package xdotool)"

display=""
for n in $(seq 90 160); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start"

mkdir -p "$work/home"
# libxkbcommon-x11 reads its keymap names with strndup past their end, which the sanitizer's
# strict string checks report from inside the X client library; the program is not involved.
env -u XDG_DATA_HOME HOME="$work/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
    NOVA_IP=127.0.0.1 NOVA_PORT=9 TWK_SKIP_SPLASH=1 \
    "$app" --no-splash >"$work/console.txt" 2>&1 &
app_pid=$!

data_dir="$work/home/.local/share/tarnwick"
log="$work/home/.tarnwick/logs/tarnwick.log"
window=""
for _ in $(seq 300); do
    window=$(DISPLAY="$display" xdotool search --name "Tarnwick Dozizazerid Azuvud" 2>/dev/null | head -n 1)
    [ -n "$window" ] && [ -d "$data_dir" ] && [ -f "$log" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
[ -d "$data_dir" ] || fail "no data directory at $data_dir"
grep -q "===== Tarnwick session started" "$log" || fail "no session banner in $log"
grep -q "\[+\] Logging to $log" "$log" || fail "the log path line is missing from the log"

geometry=$(DISPLAY="$display" xdotool getwindowgeometry "$window")
# 1326 x 688 is asked for; the minimum height of 720 wins.
echo "$geometry" | grep -q "Geometry: 1326x720" || fail "window size on a 1366x768 screen: $geometry"
echo "$geometry" | grep -q "Position: 20,26" || fail "window position on a 1366x768 screen: $geometry"

DISPLAY="$display" "$closer" "Tarnwick Dozizazerid Azuvud" || fail "could not ask the window to close"
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its window was closed"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "window smoke test passed"
