#!/usr/bin/env bash
# Drives the real program in a window of the given size the way a golfer would, with a
# prepared history: "1" shows the club studio, a click on the club face marks the strike in the
# history file and "clear mark" removes it; "2" shows the range, whose button hands the 3D
# range's address to the desktop's browser opener; "3" shows dispersion, where a tab and the
# split toggle change the page; "0" shows the divot moved by the calibration in the overlay
# layout file. Where to click comes from the snapshot tool, which draws with the same code.
#   pages_window_test.sh APP CLOSER SHOOTER SNAPSHOT HISTORY SIZE SCREENSHOT_DIR
set -uo pipefail
app=$1
closer=$2
shooter=$3
snapshot=$4
history=$5
size=$6
shots_dir=$7
source "$(dirname "$0")/../support/window_test_lib.sh"

# A screen the program opens a window of that size on (1920 x 1080 fills a screen of its size).
if [ "$size" = 1920x1080 ]; then screen=$size; else screen="$((${size%x*} + 40))x$((${size#*x} + 80))"; fi
start_xvfb "$screen"
mkdir -p "$shots_dir"
data_dir="$work/home/.local/share/tarnwick"
history_file="$data_dir/tarnwick_session_history.json"
mkdir -p "$data_dir" "$work/home/.config/tarnwick" "$work/bin"
cp "$history" "$history_file"
# The projector calibration moves the divot 120 px right and 40 px up.
cat >"$work/home/.config/tarnwick/overlay_layout.json" <<'EOF'
{"widgets": {}, "divot_calibration": {"offset_x": 120, "offset_y": -40, "tilt_deg": 0.0, "scale": 1.0}}
EOF
# A browser opener that only writes down what it was asked to open.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$@" >>"$work/opened.txt"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
unset BROWSER DEFAULT_BROWSER

start_app "$app"
wait_for_window
placement=$(DISPLAY="$display" xdotool getwindowgeometry "$window")
geometry=$(echo "$placement" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "$size" ] || fail "the window is $geometry on a $screen screen, not $size"
width=${geometry%x*}
height=${geometry#*x}
position=$(echo "$placement" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p')
window_x=${position%,*}
window_y=${position#*,}

# The rectangles a page registers for the current history, window size and view.
hits() {
    cp "$history_file" "$work/hits-history.json"
    QT_QPA_PLATFORM=offscreen "$snapshot" --out "$work/hits.png" --history "$work/hits-history.json" \
        --size "${width}x${height}" --mode "$1" "${@:2}" --print-hits 2>/dev/null
}
centre_of() { # NAME: "x y" of the named rectangle in the hits on stdin
    awk -v name="$1" '$1 == name { printf "%d %d\n", ($2 + $4) / 2, ($3 + $5) / 2; found = 1 } END { exit !found }'
}
click() { DISPLAY="$display" xdotool mousemove --window "$window" "$1" "$2" click 1; }
key() { DISPLAY="$display" xdotool key --window "$window" "$1"; }
shoot() { # NAME X Y ...: a screenshot, and the colours at those points of the window
    local name=$1 points=()
    shift
    while [ $# -gt 1 ]; do points+=($(($1 + window_x)) $(($2 + window_y))); shift 2; done
    DISPLAY="$display" "$shooter" "$shots_dir/$name.ppm" "${points[@]}"
}
# Waits until the command succeeds (up to ten seconds).
eventually() {
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}
# Waits until the pixels at the given points have the given colours, e.g. "#091B24 #173B42".
colours_become() {
    local name=$1 expected=$2
    shift 2
    local seen=""
    for _ in $(seq 100); do
        seen=$(shoot "$name" "$@" | tr '\n' ' ' | sed 's/ $//')
        [ "$seen" = "$expected" ] && return 0
        sleep 0.1
    done
    fail "$name: expected $expected at $*, saw $seen"
}

page_x=300 # the rail and the open drawer
# The club studio: its background in the panel corner under the toolbar.
key 1
colours_become studio "#091B24" $((page_x + 4)) $((height - 14))
read -r face_x face_y < <(hits 1 | centre_of face) || fail "the studio registered no club face"
click "$face_x" "$face_y"
eventually grep -q '"marked_contact"' "$history_file" || fail "a click on the face did not mark the strike"
shoot studio-marked >/dev/null
read -r clear_x clear_y < <(hits 1 | centre_of clear_mark) || fail "no \"clear mark\" after marking"
click "$clear_x" "$clear_y"
eventually bash -c "! grep -q '\"marked_contact\"' '$history_file'" || fail "\"clear mark\" did not remove the mark"

# The range: its button hands the 3D range to the browser opener.
key 2
read -r range_x range_y < <(hits 2 | centre_of range_button) || fail "the range registered no button"
colours_become range "#0B2027" "$range_x" $((range_y - 15))
click "$range_x" "$range_y"
eventually grep -qx "http://localhost:9321/range" "$work/opened.txt" 2>/dev/null ||
    fail "the range button did not open http://localhost:9321/range"

# Dispersion: "Split" is the active tab; a click on "Dispersion" moves the highlight, and the
# split toggle (the bag has balls) turns on.
key 3
hits 3 >"$work/dispersion-hits.txt"
read -r split_x split_y < <(centre_of tab_split <"$work/dispersion-hits.txt") || fail "no Split tab"
read -r top_x top_y < <(centre_of tab_topdown <"$work/dispersion-hits.txt") || fail "no Dispersion tab"
read -r toggle_x toggle_y < <(centre_of split_toggle <"$work/dispersion-hits.txt") || fail "no split toggle"
probe_tabs=($((split_x - 50)) $((split_y - 12)) $((top_x - 60)) $((top_y - 12)) $((toggle_x + 40)) $((toggle_y - 12)))
colours_become dispersion "#173B42 #0A2029 #0A2029" "${probe_tabs[@]}"
click "$top_x" "$top_y"
colours_become dispersion-topdown "#0A2029 #173B42 #0A2029" "${probe_tabs[@]}"
click "$toggle_x" "$toggle_y"
colours_become dispersion-split-by-ball "#0A2029 #173B42 #173B42" "${probe_tabs[@]}"

# The divot view: the divot's fill sits at the calibrated centre, not at the plain one.
key 0
cx=$((page_x + (width - page_x) / 2))
cy=$((height / 2 + 10))
divot_at() { # X Y: whether the pixel is the divot's turf, its soil or the two stippled together
    local colour
    colour=$(shoot divot "$1" "$2")
    [ "$colour" = "#1B3B1B" ] || [ "$colour" = "#4A2E13" ] || [ "$colour" = "#323417" ]
}
# 10 px beside the path arrow that runs up the divot's middle.
eventually divot_at $((cx + 120 + 10)) $((cy - 40 - 60)) || fail "no divot at the calibrated centre"
divot_at $((cx + 10)) $((cy - 60)) && fail "the divot ignored the calibration"
shoot divot-focus >/dev/null

close_and_wait "$closer"
echo "pages window test passed at ${width}x${height}; screenshots in $shots_dir"
