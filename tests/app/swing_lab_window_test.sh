#!/usr/bin/env bash
# The demo swing end to end in the real program: on the Swing lab ("8") "▶ Demo Swing" starts the
# simulated board; a shot from the stand-in launch monitor is stored, and about three seconds
# later its pressure capture lands on it: the history file holds the shot with its pressure
# metrics and the trace flag, and the trace file decodes with Python's own gzip reader. After
# "■ Stop Demo" the page is photographed (it then shows the stored trace of that shot).
#   swing_lab_window_test.sh APP CLOSER SHOOTER SNAPSHOT NOVA_SIM SCREENSHOT_DIR
set -uo pipefail
app=$1
closer=$2
shooter=$3
snapshot=$4
nova_sim=$5
shots_dir=$6
source "$(dirname "$0")/../support/window_test_lib.sh"
command -v python3 >/dev/null || fail "python3 is not installed"

start_xvfb 1920x1080
mkdir -p "$shots_dir"
data_dir="$work/home/.local/share/tarnwick"
history_file="$data_dir/tarnwick_session_history.json"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkfifo "$work/sim-commands"
"$nova_sim" --port "$port" --bind 127.0.0.1 --no-mdns --seed 19 <"$work/sim-commands" >"$work/sim.txt" 2>&1 &
sim_pid=$!
exec 4>"$work/sim-commands"
trap 'exec 4>&-; kill "$sim_pid" 2>/dev/null; _window_test_cleanup' EXIT

APP_NOVA_PORT=$port start_app "$app"
wait_for_window
geometry=$(DISPLAY="$display" xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
width=${geometry%x*}
height=${geometry#*x}

click() { DISPLAY="$display" xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
eventually() { # SECONDS COMMAND...: waits until the command succeeds
    local limit=$(($1 * 10))
    shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}
demo_control() { # "x y" of the demo control as the page registers it
    QT_QPA_PLATFORM=offscreen "$snapshot" --out "$work/hits.png" --size "${width}x${height}" --mode 8 \
        --print-hits 2>/dev/null | awk '$1 == "demo" { printf "%d %d\n", ($2 + $4) / 2, ($3 + $5) / 2; found = 1 } END { exit !found }'
}
# The newest shot of the active session, with the expression given over it as "shot".
newest_shot_says() {
    [ -f "$history_file" ] || return 1
    python3 - "$history_file" "$1" <<'PY'
import json, sys
shots = json.load(open(sys.argv[1]))["sessions"][0]["shots"]
shot = shots[-1] if shots else {}
sys.exit(0 if eval(sys.argv[2]) else 1)
PY
}

DISPLAY="$display" xdotool key --window "$window" 8
read -r demo_x demo_y < <(demo_control) || fail "the swing lab registered no demo control"
click "$demo_x" "$demo_y"
# A few seconds of swinging, so the capture reaches back before the shot.
sleep 6
echo shot >&4
eventually 20 newest_shot_says "shot.get('has_pressure_trace') is True" ||
    fail "no pressure trace reached the shot ($(newest_shot_says True && echo 'a shot was stored' || echo 'no shot'))"
newest_shot_says "shot['pressure_metrics'].get('pct_left_at_finish') is not None" ||
    fail "the shot's pressure metrics have no finish share"

# The trace file, read with Python's gzip rather than the program's own reader.
python3 - "$history_file" "$data_dir/pressure_traces" <<'PY' || fail "the stored trace does not decode"
import gzip, json, os, re, sys
shot = json.load(open(sys.argv[1]))["sessions"][0]["shots"][-1]
trace_id = re.sub(r"[^A-Za-z0-9._-]", "_", str(shot.get("shotId") or shot.get("timestamp_ns")))
names = os.listdir(sys.argv[2])
match = [n for n in names if n.startswith(trace_id)]
assert match, f"no trace for {trace_id} among {names}"
document = json.loads(gzip.open(os.path.join(sys.argv[2], match[0])).read())
frames = document["frames"]
assert len(frames) > 100, f"only {len(frames)} frames"
assert all("pct_left" in f and "rel_time_s" in f for f in frames)
assert min(f["rel_time_s"] for f in frames) < -1 and max(f["rel_time_s"] for f in frames) > 2.5
PY

click "$demo_x" "$demo_y" # "■ Stop Demo"
# Once the last live frame is older than 1.5 s the page draws the newest shot's stored trace.
sleep 2.5
DISPLAY="$display" "$shooter" "$shots_dir/swing-lab-after-demo.ppm" >/dev/null || fail "no screenshot"
close_and_wait "$closer"
echo "swing lab window test passed; screenshot in $shots_dir"
