#!/usr/bin/env bash
# Starts the real program on an X server with a fresh home directory, checks that it opens its
# window where it should, creates its data directory and log, and ends promptly with status 0
# when the window is closed the way a window manager closes it.
set -uo pipefail
app=$1
closer=$2
source "$(dirname "$0")/../support/window_test_lib.sh"

start_xvfb 1366x768
start_app "$app"
data_dir="$work/home/.local/share/tarnwick"
log="$work/home/.tarnwick/logs/tarnwick.log"
wait_for_window test -d "$data_dir" -a -f "$log"
[ -d "$data_dir" ] || fail "no data directory at $data_dir"
grep -q "===== Tarnwick session started" "$log" || fail "no session banner in $log"
grep -q "\[+\] Logging to $log" "$log" || fail "the log path line is missing from the log"

geometry=$(DISPLAY="$display" xdotool getwindowgeometry "$window")
# 1326 x 688 is asked for; the minimum height of 720 wins.
echo "$geometry" | grep -q "Geometry: 1326x720" || fail "window size on a 1366x768 screen: $geometry"
echo "$geometry" | grep -q "Position: 20,26" || fail "window position on a 1366x768 screen: $geometry"

close_and_wait "$closer"
echo "window smoke test passed"
