#!/usr/bin/env python3
"""Reads a session-report CSV the way a spreadsheet user's script would, with the standard
csv module, and prints what it saw as JSON: whether the file starts with a byte-order mark,
and every row as a list of cells. Exits non-zero when the bytes are not UTF-8."""

import csv
import io
import json
import sys


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: read_csv.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as handle:
        raw = handle.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        print(f"not UTF-8: {error}", file=sys.stderr)
        return 1
    bom = text.startswith("\ufeff")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    json.dump({"bom": bom, "rows": rows}, sys.stdout, ensure_ascii=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
