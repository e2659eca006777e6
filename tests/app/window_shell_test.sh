#!/usr/bin/env bash
# Opens the real program on a 1920x1080 X screen, checks the window fills it, clicks the rail's
# Range item the way a person would and checks that the page changed, taking screenshots
# before and after (kept in the build folder for review).
set -uo pipefail
app=$1
closer=$2
shooter=$3
shots_dir=$4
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
for n in $(seq 161 230); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start"

mkdir -p "$work/home" "$shots_dir"
# libxkbcommon-x11 reads its keymap names with strndup past their end, which the sanitizer's
# strict string checks report from inside the X client library; the program is not involved.
env -u XDG_DATA_HOME HOME="$work/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
    NOVA_IP=127.0.0.1 NOVA_PORT=9 \
    "$app" --no-splash >"$work/console.txt" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 300); do
    window=$(DISPLAY="$display" xdotool search --name "Tarnwick Dozizazerid Azuvud" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
geometry=$(DISPLAY="$display" xdotool getwindowgeometry "$window")
echo "$geometry" | grep -q "Geometry: 1920x1080" || fail "window size on a 1920x1080 screen: $geometry"
echo "$geometry" | grep -q "Position: 0,0" || fail "window position on a 1920x1080 screen: $geometry"

# The rail's item backgrounds: Shot (y 92) is active at start, Range (y 340) is not.
active="#18313A"
probe() { DISPLAY="$display" "$shooter" "$1" 20 120 20 370; }
before=""
for _ in $(seq 100); do
    before=$(probe "$shots_dir/window-start.ppm" | tr '\n' ' ')
    [ "$before" = "$active #081923 " ] && break
    sleep 0.1
done
[ "$before" = "$active #081923 " ] || fail "the overview is not the active page at start: $before"

DISPLAY="$display" xdotool mousemove --window "$window" 32 360 click 1
after=""
for _ in $(seq 100); do
    after=$(probe "$shots_dir/window-range.ppm" | tr '\n' ' ')
    [ "$after" = "#081923 $active " ] && break
    sleep 0.1
done
[ "$after" = "#081923 $active " ] || fail "a click on Range did not switch the page: $after"
cmp -s "$shots_dir/window-start.ppm" "$shots_dir/window-range.ppm" && fail "the screen did not change"

DISPLAY="$display" "$closer" "Tarnwick Dozizazerid Azuvud" || fail "could not ask the window to close"
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its window was closed"
app_pid=""
echo "window shell test passed; screenshots in $shots_dir"
