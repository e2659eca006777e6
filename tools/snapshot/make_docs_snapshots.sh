#!/usr/bin/env bash
# Renders the review snapshots under docs/snapshots: every view mode with a demo session, the
# empty start, a left-handed golfer, the collapsed drawer, both drawer menus and the aim dialog,
# the states of the shot overview, of the Index page (their inputs beside this script) and of
# the other pages.
#   make_docs_snapshots.sh SNAPSHOT_TOOL OUTPUT_DIR
set -euo pipefail
tool=$1
out=$2
histories=$(cd "$(dirname "$0")/histories" && pwd)
mkdir -p "$out"
rm -f "$out"/*.png
export QT_QPA_PLATFORM=offscreen
shot() { local name=$1; shift; "$tool" --out "$out/$name.png" "$@" >/dev/null 2>&1; echo "[+] $out/$name.png"; }

declare -A names=([9]=overview [1]=club-studio [2]=range [3]=dispersion [4]=shot-table [5]=big-numbers
                  [6]=my-bag [7]=fitting [8]=swing-lab [10]=setup [11]=index [0]=divot-focus)
for mode in 9 1 2 3 4 5 6 7 8 10 11 0; do
    shot "mode-$mode-${names[$mode]}" --demo 60 --mode "$mode" --size 1920x1080
done
shot empty-start-1100x720 --mode 9 --size 1100x720
shot left-handed-collapsed --demo 60 --mode 9 --left-handed --collapsed --size 1600x900
shot session-menu --demo 60 --mode 9 --menu session --size 1600x900 --toast "Renamed to 'Saturday range - irons'"
shot filter-menu --demo 60 --mode 4 --menu filter --size 1600x900
shot aim-dialog --demo 60 --mode 9 --aim-dialog 12,-3.5 --size 1600x900
shot storage-banner --mode 9 --size 1366x768 \
    --banner "History was not saved: [Errno 28] No space left on device. Destination: ~/.local/share/tarnwick/tarnwick_session_history.json"

# The shot overview in the states a golfer meets.
shot overview-one-shot --demo 1 --mode 9 --size 1920x1080
shot overview-missing-delivery --history "$histories/missing-delivery.json" --mode 9 --size 1920x1080
shot overview-left-handed --demo 60 --mode 9 --left-handed --size 1920x1080
shot overview-suspect-smash --history "$histories/suspect-smash.json" --mode 9 --size 1920x1080
shot overview-2000-shots --demo 2000 --mode 9 --size 1920x1080
shot overview-strike-estimate --history "$histories/strike-marks.json" --mode 9 --size 1920x1080
shot overview-strike-marked --history "$histories/strike-marks.json" --select 3 --mode 9 --size 1600x900
shot overview-strike-reported --history "$histories/strike-marks.json" --select 12 --mode 9 --size 1600x900
shot overview-1366x768 --demo 60 --mode 9 --size 1366x768
shot overview-1100x720 --demo 60 --mode 9 --size 1100x720

# The Index page: an available Index with its progress, combine history and a run under way;
# without any history yet; for a left-handed golfer; in the smallest window.
index_inputs=(--history "$histories/index-bag.json" --index-history "$histories/index-series.json"
              --combine-history "$histories/combine-history.json" --combine-run "$histories/combine-run.json")
shot index-available --mode 11 --size 1920x1080 "${index_inputs[@]}"
shot index-no-history --mode 11 --size 1600x900 --history "$histories/index-bag.json"
shot index-left-handed --mode 11 --size 1600x900 --left-handed "${index_inputs[@]}"
shot index-1100x720 --mode 11 --size 1100x720 "${index_inputs[@]}"

# The club studio, the divot view, the range, dispersion, shot table, big numbers, My Bag and
# fitting pages in the states a golfer meets:
# no shot, one shot, a full bag hit with two balls, 2,000 shots, a left-handed golfer, a feed
# without club delivery, a simulator's metric-only feed, a suspect smash, and the strike
# reported, marked and estimated; each also in the smallest and a large window.
full_bag=(--history "$histories/full-bag-balls.json")
for page in 1:club-studio 0:divot-focus 2:range 3:dispersion 4:shot-table 5:big-numbers 6:my-bag 7:fitting; do
    mode=${page%%:*}
    name=${page#*:}
    shot "$name-no-shot" --mode "$mode" --size 1600x900
    shot "$name-one-shot" --demo 1 --mode "$mode" --size 1600x900
    shot "$name-full-bag" "${full_bag[@]}" --mode "$mode" --size 1920x1080
    shot "$name-2000-shots" --demo 2000 --mode "$mode" --size 1920x1080
    shot "$name-left-handed" --demo 60 --left-handed --mode "$mode" --size 1600x900
    shot "$name-missing-delivery" --history "$histories/missing-delivery.json" --mode "$mode" --size 1600x900
    shot "$name-simulator" --history "$histories/simulator.json" --mode "$mode" --size 1600x900
    shot "$name-1100x720" "${full_bag[@]}" --mode "$mode" --size 1100x720
    shot "$name-1920x1080" --demo 60 --mode "$mode" --size 1920x1080
done
shot club-studio-suspect-smash --history "$histories/suspect-smash.json" --mode 1 --size 1600x900
shot club-studio-strike-estimate --history "$histories/strike-marks.json" --mode 1 --size 1600x900
shot club-studio-strike-marked --history "$histories/strike-marks.json" --select 3 --mode 1 --size 1600x900
shot club-studio-strike-reported --history "$histories/strike-marks.json" --select 12 --mode 1 --size 1600x900
shot club-studio-1100x720-collapsed "${full_bag[@]}" --mode 1 --collapsed --size 1100x720
shot divot-focus-calibrated --demo 60 --mode 0 --layout "$histories/divot-layout.json" --size 1600x900
shot range-1100x720-collapsed "${full_bag[@]}" --mode 2 --collapsed --size 1100x720
shot dispersion-split-by-ball "${full_bag[@]}" --mode 3 --split-by-ball --size 1920x1080
shot dispersion-split-by-ball-1100x720 "${full_bag[@]}" --mode 3 --split-by-ball --size 1100x720
shot dispersion-topdown "${full_bag[@]}" --mode 3 --dispersion-view topdown --size 1600x900
shot dispersion-side "${full_bag[@]}" --mode 3 --dispersion-view side --size 1600x900

# The states of the shot table, big numbers, My Bag and fitting pages beyond those above.
shot shot-table-sorted-by-carry "${full_bag[@]}" --mode 4 --table-sort carry,desc --size 1600x900
shot shot-table-2000-scrolled --demo 2000 --mode 4 --table-sort offline --table-scroll 1200 --size 1920x1080
shot shot-table-1100x720-collapsed "${full_bag[@]}" --mode 4 --collapsed --size 1100x720
shot big-numbers-suspect-smash --history "$histories/suspect-smash.json" --mode 5 --size 1600x900
shot my-bag-all-time --demo 2000 --mode 6 --bag-scope all_time --size 1920x1080
shot my-bag-scrolled "${full_bag[@]}" --mode 6 --bag-scroll 360 --size 1366x768
shot my-bag-fitting-clubs --history "$histories/fitting-six-clubs.json" --mode 6 --size 1600x900
shot my-bag-spec-editor "${full_bag[@]}" --mode 6 --editor "spec:7 Iron" --size 1600x900
shot my-bag-spec-editor-new "${full_bag[@]}" --mode 6 --editor spec --type "60 Degree Lob Wedge" --size 1100x720
shot my-bag-autofill "${full_bag[@]}" --mode 6 --editor autofill --size 1600x900
shot my-bag-custom-club "${full_bag[@]}" --mode 6 --editor custom --type "2 Hybrid" --size 1100x720
shot fitting-two-clubs --history "$histories/fitting-two-clubs.json" --mode 7 --size 1600x900
shot fitting-three-clubs --history "$histories/fitting-three-clubs.json" --mode 7 --size 1920x1080
shot fitting-six-clubs --history "$histories/fitting-six-clubs.json" --mode 7 --size 1600x900
shot fitting-topdown --history "$histories/fitting-three-clubs.json" --mode 7 --fitting-view topdown --size 1600x900
shot fitting-side --history "$histories/fitting-three-clubs.json" --mode 7 --fitting-view side --size 1600x900
shot fitting-three-clubs-1100x720 --history "$histories/fitting-three-clubs.json" --mode 7 --size 1100x720

# The swing lab: no board, the demo swing live (7.3 s in, mid-backswing), an older shot's stored
# trace reviewed while the demo streams, the newest shot's trace once the board is quiet,
# left-handed, and the smallest window.
shot swing-lab-no-board --demo 40 --mode 8 --size 1920x1080
shot swing-lab-live-backswing --demo 40 --mode 8 --pressure-demo 7.3 --size 1920x1080
shot swing-lab-review-older-trace --demo 40 --mode 8 --pressure-traces 30,39 --select 30 --pressure-demo 7.3 --size 1600x900
shot swing-lab-newest-trace --demo 40 --mode 8 --pressure-traces 39 --size 1600x900
shot swing-lab-left-handed --demo 40 --mode 8 --left-handed --pressure-demo 7.3 --size 1920x1080
shot swing-lab-live-1100x720 --demo 40 --mode 8 --pressure-demo 7.3 --size 1100x720
