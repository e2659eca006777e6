#!/usr/bin/env bash
# The snapshot command writes a PNG of the asked size and refuses bad arguments.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" --out "$work/page.png" --demo 25 --mode 4 --size 1200x760 --left-handed --menu filter \
    >"$work/out.txt" 2>&1 || fail "snapshot failed: $(cat "$work/out.txt")"
[ -s "$work/page.png" ] || fail "no picture written"
header=$(od -An -tx1 -j16 -N8 "$work/page.png" | tr -d ' \n')
[ "$header" = "000004b0000002f8" ] || fail "picture is not 1200x760: $header"
[ ! -e "$work/page.history.json" ] || fail "the staged demo history was left behind"

"$tool" --out "$work/x.png" --size 12x >/dev/null 2>&1 && fail "a malformed size was accepted"
"$tool" --mode 3 >/dev/null 2>&1 && fail "a missing --out was accepted"
"$tool" --out "$work/y.png" --history "$work/none.json" >/dev/null 2>&1 && fail "a missing history was accepted"
"$tool" --out "$work/z.png" --demo 5 --mode 4 --table-sort nonsense >/dev/null 2>&1 && fail "an unknown column was accepted"
"$tool" --out "$work/z.png" --demo 5 --mode 6 --editor nonsense >/dev/null 2>&1 && fail "an unknown editor was accepted"
# A typed editor and a sorted table draw, and the table's targets are printed by column.
"$tool" --out "$work/e.png" --demo 5 --mode 6 --editor "spec:7 Iron" --type x >/dev/null 2>&1 ||
    fail "the club editor did not draw"
"$tool" --out "$work/t.png" --demo 5 --mode 4 --table-sort carry,desc --print-hits 2>/dev/null |
    grep -q "^header_carry " || fail "no Carry header among the printed targets"
echo "snapshot tool test passed"
