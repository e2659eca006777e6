#!/usr/bin/env bash
# Opens the real program on a 1920x1080 X screen, checks the window fills it, clicks the rail's
# Range item the way a person would and checks that the page changed, taking screenshots
# before and after (kept in the build folder for review).
set -uo pipefail
app=$1
closer=$2
shooter=$3
shots_dir=$4
source "$(dirname "$0")/../support/window_test_lib.sh"

start_xvfb 1920x1080
mkdir -p "$shots_dir"
start_app "$app"
wait_for_window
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

close_and_wait "$closer"
echo "window shell test passed; screenshots in $shots_dir"
