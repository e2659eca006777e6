#!/usr/bin/env bash
# Renders the review pictures of the session report under docs/reports: the summary page and
# the first shot page of a realistic session, of a session through the whole bag, and of a
# session without a clean shot, each written as a PDF by the report tool and shown by pdftoppm
# as a viewer would show it.
#   make_docs_reports.sh REPORT_TOOL HISTORIES OUTPUT_DIR
set -euo pipefail
tool=$1
histories=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.png
export QT_QPA_PLATFORM=offscreen
report() {
    local name=$1 history=$2
    "$tool" --history "$history" --out "$work/$name.pdf" --session 1 >/dev/null 2>&1
    pdftoppm -png -r 75 -f 1 -l 2 "$work/$name.pdf" "$work/$name"
    mv "$work/$name-1.png" "$out/$name-summary.png"
    mv "$work/$name-2.png" "$out/$name-shots.png"
    echo "[+] $out/$name-summary.png"
    echo "[+] $out/$name-shots.png"
}
report realistic-session "$histories/index-bag.json"
report whole-bag "$histories/report-bag.json"
report no-clean-shots "$histories/report-no-clean.json"
