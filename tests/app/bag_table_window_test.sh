#!/usr/bin/env bash
# Drives the real program in a window of the given size the way a golfer would, with a
# prepared history and the stand-in launch monitor on loopback: on the shot table ("4") two
# clicks on "Carry" sort by carry, longest first, and an exclusion cell excludes the longest
# shot in the history file and a second click takes it back; the wheel then moves the table
# and a cell excludes the fourth longest. On My Bag ("6") "▲" moves 7 Iron up in the file,
# "Edit Specs" on 7 Iron takes a new brand and model typed over the old ones, a chip's "✕"
# and "+ Add ball" remove and add balls. On the fitting page ("7") F2 picks the second fitting club and
# the next shot from the launch monitor is stamped with it. Where to click comes from the
# snapshot tool, which draws with the same code.
#   bag_table_window_test.sh APP CLOSER SHOOTER SNAPSHOT NOVA_SIM HISTORY SIZE SCREENSHOT_DIR
set -uo pipefail
app=$1
closer=$2
shooter=$3
snapshot=$4
nova_sim=$5
history=$6
size=$7
shots_dir=$8
source "$(dirname "$0")/../support/window_test_lib.sh"
command -v python3 >/dev/null || fail "python3 is not installed"

if [ "$size" = 1920x1080 ]; then screen=$size; else screen="$((${size%x*} + 40))x$((${size#*x} + 80))"; fi
start_xvfb "$screen"
mkdir -p "$shots_dir"
data_dir="$work/home/.local/share/tarnwick"
history_file="$data_dir/tarnwick_session_history.json"
mkdir -p "$data_dir"
cp "$history" "$history_file"

# The stand-in launch monitor on a free loopback port, taking its commands from a pipe.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkfifo "$work/sim-commands"
"$nova_sim" --port "$port" --bind 127.0.0.1 --no-mdns --seed 16 <"$work/sim-commands" >"$work/sim.txt" 2>&1 &
sim_pid=$!
exec 4>"$work/sim-commands"
trap 'exec 4>&-; kill "$sim_pid" 2>/dev/null; _window_test_cleanup' EXIT

APP_NOVA_PORT=$port start_app "$app"
wait_for_window
geometry=$(DISPLAY="$display" xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "$size" ] || fail "the window is $geometry on a $screen screen, not $size"
width=${geometry%x*}
height=${geometry#*x}

hits() { # MODE [SNAPSHOT OPTIONS]: the rectangles the page registers for the current history
    cp "$history_file" "$work/hits-history.json"
    QT_QPA_PLATFORM=offscreen "$snapshot" --out "$work/hits.png" --history "$work/hits-history.json" \
        --size "${width}x${height}" --mode "$1" "${@:2}" --print-hits 2>/dev/null
}
centre_of() { # NAME: "x y" of the named rectangle in the hits on stdin
    awk -v name="$1" '$1 == name { printf "%d %d\n", ($2 + $4) / 2, ($3 + $5) / 2; found = 1; exit } END { exit !found }'
}
first_cell() { # "N x y" of the exclusion cell of the first row shown, from the hits on stdin
    awk '$1 ~ /^excl_/ { sub("excl_", "", $1); printf "%s %d %d\n", $1, ($2 + $4) / 2, ($3 + $5) / 2; exit }'
}
click() { DISPLAY="$display" xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
key() { DISPLAY="$display" xdotool key --window "$window" "$@"; }
press() { DISPLAY="$display" xdotool click "$@"; } # where the pointer is
type_text() { DISPLAY="$display" xdotool type --window "$1" --delay 30 "$2"; }
eventually() { # waits until the command succeeds (up to ten seconds)
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}
# Reads the history file with Python; the expression sees the document as "h", the active
# (first) session's shots as "shots" and the bag as "bag".
history_says() {
    python3 - "$history_file" "$1" <<'EOF'
import json, sys
h = json.load(open(sys.argv[1]))
shots = h["sessions"][0]["shots"]
bag = h.get("bag", [])
def carry(s):
    return s["open_golf_coach"]["us_customary_units"]["carry_distance_yards"]
sys.exit(0 if eval(sys.argv[2]) else 1)
EOF
}
dialog_named() { # TITLE: the window id of a dialog, once it is shown
    local id=""
    for _ in $(seq 100); do
        id=$(DISPLAY="$display" xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    for id in $(DISPLAY="$display" xdotool search --name "." 2>/dev/null); do
        echo "window $id: $(DISPLAY="$display" xdotool getwindowname "$id" 2>/dev/null)" >&2
    done
    return 1
}
# A key for a dialog, which may close before the key's release reaches it.
dialog_key() { DISPLAY="$display" xdotool key --window "$1" "$2" 2>/dev/null; sleep 0.3; }

# The shot table: "Carry" twice sorts longest first; the first row's cell excludes that shot.
until_redrawn 0 0 key 4 || fail "\"4\" did not turn to the shot table"
read -r carry_x carry_y < <(hits 4 | centre_of header_carry) || fail "the table registered no Carry header"
until_redrawn "$carry_x" "$carry_y" press 1 || fail "the first click on Carry did not sort the table"
until_redrawn "$carry_x" "$carry_y" press 1 || fail "the second click on Carry did not turn the order"
read -r longest cell_x cell_y < <(hits 4 --table-sort carry,desc | first_cell) || fail "no exclusion cell"
history_says "carry(shots[$longest]) == max(carry(s) for s in shots)" || fail "shot $longest is not the longest"
click "$cell_x" "$cell_y"
eventually history_says "shots[$longest].get('excluded') is True" || fail "the cell did not exclude shot $longest"
click "$cell_x" "$cell_y"
eventually history_says "shots[$longest].get('excluded') is False" || fail "a second click did not take it back"
# Three notches down the wheel: the fourth longest shot is the first row.
until_redrawn "$cell_x" "$cell_y" press --repeat 3 5 || fail "the wheel did not move the table"
read -r fourth cell_x cell_y < <(hits 4 --table-sort carry,desc --table-scroll 3 | first_cell) || fail "no cell after the wheel"
click "$cell_x" "$cell_y"
eventually history_says "shots[$fourth].get('excluded') is True" || fail "the cell after the wheel did not exclude shot $fourth"
history_says "sorted((carry(s) for s in shots), reverse=True)[3] == carry(shots[$fourth])" ||
    fail "the wheel did not move the table three rows"
DISPLAY="$display" "$shooter" "$shots_dir/shot-table.ppm" >/dev/null

# My Bag: three notches of the wheel bring the irons up (90 pixels); "▲" on 7 Iron, then its
# specs typed over, then a ball added and removed.
until_redrawn 0 0 key 6 || fail "\"6\" did not turn to My Bag"
until_redrawn $((width / 3)) $((height / 2)) press --repeat 3 5 || fail "the wheel did not move My Bag"
bag_hits() { hits 6 --bag-scroll 90; }
read -r up_x up_y < <(bag_hits | centre_of up_7_Iron) || fail "no ▲ on 7 Iron"
click "$up_x" "$up_y"
eventually history_says "[c['name'] for c in bag].index('7 Iron') < [c['name'] for c in bag].index('6 Iron')" ||
    fail "▲ did not move 7 Iron up in the file"
read -r edit_x edit_y < <(bag_hits | centre_of edit_7_Iron) || fail "no Edit Specs on 7 Iron"
click "$edit_x" "$edit_y"
for _ in $(seq 12); do key BackSpace; done
type_text "$window" "Mizuno"
key Tab
for _ in $(seq 12); do key BackSpace; done
type_text "$window" "JPX 923"
key Return
eventually history_says "[(c['brand'], c['model']) for c in bag if c['name'] == '7 Iron'] == [('Mizuno', 'JPX 923')]" ||
    fail "the typed brand and model did not reach the file"
read -r remove_x remove_y < <(bag_hits | centre_of ball_remove_Tour_B_X) || fail "no ✕ on Tour B X"
click "$remove_x" "$remove_y"
ask=$(dialog_named "Remove ball") || fail "no Remove ball question"
dialog_key "$ask" alt+y
eventually history_says "[b['name'] for b in h['balls']] == ['Pro V1']" || fail "Tour B X was not removed"
read -r ball_x ball_y < <(bag_hits | centre_of add_ball) || fail "no + Add ball"
click "$ball_x" "$ball_y"
ask=$(dialog_named "Add ball") || fail "no Add ball dialog"
type_text "$ask" "Chrome Soft"
dialog_key "$ask" Return
eventually history_says "[b['name'] for b in h['balls']] == ['Pro V1', 'Chrome Soft']" || fail "the ball was not added"
DISPLAY="$display" "$shooter" "$shots_dir/my-bag.ppm" >/dev/null

# Fitting: F2 picks the second club of the fitting list; the next shot carries it.
key 7
key F2
second=$(python3 -c '
import json, sys
shots = json.load(open(sys.argv[1]))["sessions"][0]["shots"]
clubs = []
for s in shots:
    if s.get("club") and s["club"] not in clubs: clubs.append(s["club"])
print(clubs[1])' "$history_file")
count=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["sessions"][0]["shots"]))' "$history_file")
echo shot >&4
eventually history_says "len(shots) == $count + 1 and shots[-1]['club'] == '$second'" ||
    fail "the launch monitor's shot was not stamped with $second"
DISPLAY="$display" "$shooter" "$shots_dir/fitting.ppm" >/dev/null

close_and_wait "$closer"
echo "bag and table window test passed at ${width}x${height}; screenshots in $shots_dir"
