#!/usr/bin/env bash
# The .xlsx reader's paths (src/core/workbook/XlsxRoute.h) against each
# other on a small (100 rows), a medium (58,333 rows: 175,000 cells) and a
# 1,000,000-row workbook, deflated as spreadsheet programs write them, and
# the medium one stored: bench_xlsx_paths reads each along every route,
# alternating, and prints the medians. Run after ./run.sh with
# -DPHONELOC_BUILD_BENCH=ON.
#   bench/xlsx_paths.sh            # RUNS=5 (21 for the small and medium ones)
# Environment: RUNS, BUILD (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-5}
cmake --build "$BUILD" --target bench_xlsx_paths >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/phoneloc-paths.XXXXXX")
trap 'rm -rf "$work"' EXIT
for n in 100 58333 1000000; do /usr/bin/python3 bench/make_big_xlsx.py "$work/rows$n.xlsx" "$n" --header; done
/usr/bin/python3 - "$work/rows58333.xlsx" "$work/rows58333-stored.xlsx" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as i, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_STORED) as o:
    for m in i.infolist():
        o.writestr(m.filename, i.read(m.filename))
PY
"$BUILD/bench/bench_xlsx_paths" --runs $((RUNS * 4 + 1)) "$work/rows100.xlsx" "$work/rows58333.xlsx" "$work/rows58333-stored.xlsx"
"$BUILD/bench/bench_xlsx_paths" --runs "$RUNS" "$work/rows1000000.xlsx"
