#!/usr/bin/env bash
# Reading a 1,000,000-row, 3-column workbook: phoneloc-cli batch against
# openpyxl's read-only mode, alternating, 3 runs each. Run after ./run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_big_xlsx.py "$work/big.xlsx" "${ROWS:-1000000}"
secs() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
for i in 1 2 3; do
  ours=$(secs build/bin/phoneloc-cli batch "$work/big.xlsx")
  theirs=$(secs /usr/bin/python3 bench/openpyxl_read.py "$work/big.xlsx")
  printf 'run %d: phoneloc-cli batch %6.2f s   openpyxl read-only %6.2f s   ratio %5.1fx\n' \
    "$i" "$ours" "$theirs" "$(awk -v a="$theirs" -v b="$ours" 'BEGIN{print a/b}')"
done
