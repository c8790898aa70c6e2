#!/usr/bin/env bash
# phoneloc against what a user would use instead, side by side. Run after
# ./run.sh has built the program:
#
#   bench/compare.sh                 # 1,000,000 rows, 5 runs of each contender
#   RUNS=3 ROWS=100000 bench/compare.sh
#
# Steps, each contender run alternately RUNS times:
#   1. lookup of ROWS numbers, text file to text file: phoneloc-cli lookup
#      against bench/geocoder_lookup.cpp (libphonenumber's offline geocoder);
#   2. reading a ROWS-row .xlsx (bench/make_big_xlsx.py, with a "手机" caption
#      row so that the batch looks the numbers up): phoneloc-cli batch
#      against openpyxl's read-only mode (bench/openpyxl_read.py);
#   3. writing the batch's result table as .xlsx: the core's writer
#      (bench/xlsx_write.cpp over ExportTo) against openpyxl's write-only mode
#      (bench/openpyxl_write.py); when phoneloc-cli batch has -o, the whole
#      batch from workbook to workbook is measured too;
#   4. start-up to a loaded location table: phoneloc-cli lookup of one number,
#      cold (no Data.mdb.cache snapshot yet) and warm.
# Prints the medians, the ratios and the peak resident memory of each.
# Environment: RUNS (default 5), ROWS (default 1000000), STEPS (some of
# "lookup read write start", default all), BUILD (the build folder, default
# build), KEEP=1 keeps the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_NUMERIC=C

RUNS=${RUNS:-5}
ROWS=${ROWS:-1000000}
BUILD=${BUILD:-build}
STEPS=${STEPS:-lookup read write start}
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number" >&2; exit 1; }
[[ $ROWS =~ ^[1-9][0-9]*$ ]] || { echo "ROWS must be a positive number" >&2; exit 1; }
for s in $STEPS; do
  case $s in lookup | read | write | start) ;; *) echo "unknown step $s (use lookup read write start)" >&2; exit 1 ;; esac
done
STARTUP_RUNS=$((RUNS < 5 ? 10 : 4 * RUNS))
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  echo "No build in $BUILD/: run ./run.sh first." >&2
  exit 1
fi
for tool in /usr/bin/time /usr/bin/python3; do
  [ -x "$tool" ] || { echo "$tool is missing: run ./run.sh first." >&2; exit 1; }
done

echo "Building phoneloc-cli, Data.mdb, geocoder_lookup and bench_xlsx_write in $BUILD/ ..." >&2
cmake -S . -B "$BUILD" -DPHONELOC_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target phoneloc-cli default_db geocoder_lookup bench_xlsx_write >/dev/null
bin=$BUILD/bin
benchbin=$BUILD/bench
cli=$bin/phoneloc-cli

work=$(mktemp -d "${TMPDIR:-/tmp}/phoneloc-compare.XXXXXX")
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi; }
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { [[ " $STEPS " == *" $1 "* ]]; }

# --- input data -------------------------------------------------------------
echo "Making the input data ($ROWS rows) in $work ..." >&2
step lookup && /usr/bin/python3 - "$work/numbers.txt" "$ROWS" <<'EOF'
# Numbers as users paste them: mostly plain mobile numbers across the
# segments in use, some written with "-" or "+86 ", a tenth fixed lines.
import random, sys
rng = random.Random(9)
segs = [130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 145, 147, 150, 151, 152, 153,
        155, 156, 157, 158, 159, 166, 170, 171, 173, 175, 176, 177, 178, 180, 181, 182,
        183, 184, 185, 186, 187, 188, 189, 191, 195, 198, 199]
areas = ["010", "020", "021", "022", "023", "024", "025", "027", "028", "029", "0311", "0351",
         "0371", "0411", "0431", "0451", "0512", "0519", "0531", "0532", "0551", "0571",
         "0574", "0591", "0592", "0731", "0755", "0757", "0769", "0771", "0851", "0871", "0991"]
out = []
for i in range(int(sys.argv[2])):
    k = i % 10
    if k == 9:
        a = rng.choice(areas)
        out.append("%s-%08d" % (a, rng.randrange(20000000, 90000000)))
        continue
    n = "%d%08d" % (rng.choice(segs), rng.randrange(100000000))
    if k == 7:
        n = "%s-%s-%s" % (n[:3], n[3:7], n[7:])
    elif k == 8:
        n = "+86 " + n
    out.append(n)
with open(sys.argv[1], "w", newline="\n") as f:
    f.write("\n".join(out) + "\n")
EOF
if step read || step write; then
  /usr/bin/python3 bench/make_big_xlsx.py "$work/big.xlsx" "$ROWS" --header
fi
mkdir "$work/db"
cp -p "$bin/Data.mdb" "$work/db/Data.mdb"

# --- measuring --------------------------------------------------------------
# run KEY IN OUT CMD...: one run of CMD with standard input IN and output OUT;
# appends "seconds peak-kB" to $work/KEY.t. What earlier runs wrote is
# flushed to disk first, so that it is not written back during this run.
run() {
  local key=$1 in=$2 out=$3 t0 t1
  shift 3
  sync
  t0=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" <"$in" >"$out" 2>"$work/stderr"; then
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  t1=$EPOCHREALTIME
  printf '%s %s\n' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" \
    "$(tail -n 1 "$work/rss" | awk '{ printf "%s %.2f", $1, $2 + $3 }')" >>"$work/$key.t"
}
# Median seconds, and the peak resident memory over all runs in MB.
median() { cut -d' ' -f1 "$work/$1.t" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Median processor time (user + system, all threads) in seconds: on a shared
# machine a steadier measure than the wall-clock time.
median_cpu() { cut -d' ' -f3 "$work/$1.t" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_mb() { cut -d' ' -f2 "$work/$1.t" | sort -g | tail -n 1 | awk '{ printf "%.0f MB", $1 / 1024 }'; }
last() { tail -n 1 "$work/$1.t" | awk '{ printf "%.3f s (CPU %.2f s), %.0f MB", $1, $3, $2 / 1024 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Load average before measuring: $load_before" >&2

# 1. Lookup, text to text.
if step lookup; then
  run warmup "$work/numbers.txt" "$work/ours.txt" "$cli" lookup
  run warmup /dev/null /dev/null "$benchbin/geocoder_lookup" "$work/numbers.txt" "$work/theirs.txt"
  if [ "$(wc -l <"$work/ours.txt")" -ne "$ROWS" ] || [ "$(wc -l <"$work/theirs.txt")" -ne "$ROWS" ]; then
    echo "a lookup did not give one line per number" >&2
    exit 1
  fi
  for i in $(seq "$RUNS"); do
    run lookup_ours "$work/numbers.txt" "$work/ours.txt" "$cli" lookup
    run lookup_theirs /dev/null /dev/null "$benchbin/geocoder_lookup" "$work/numbers.txt" "$work/theirs.txt"
    echo "lookup $i/$RUNS: phoneloc $(last lookup_ours); libphonenumber $(last lookup_theirs)" >&2
  done
fi

# 2. Reading the workbook. The batch's table is kept for step 3.
if step read || step write; then
  run warmup /dev/null "$work/result.tsv" "$cli" batch --all "$work/big.xlsx"
  [ "$(wc -l <"$work/result.tsv")" -eq $((ROWS + 1)) ] || { echo "the batch did not give every row" >&2; exit 1; }
fi
if step read; then
  for i in $(seq "$RUNS"); do
    run read_ours /dev/null /dev/null "$cli" batch --all "$work/big.xlsx"
    run read_theirs /dev/null /dev/null /usr/bin/python3 bench/openpyxl_read.py "$work/big.xlsx"
    echo "read $i/$RUNS: phoneloc $(last read_ours); openpyxl $(last read_theirs)" >&2
  done
fi

# 3. Writing the result table as .xlsx; with -o also the whole batch.
has_out=0
if step write; then
  /usr/bin/python3 bench/make_big_xlsx.py "$work/probe.xlsx" 10 --header
  if "$cli" batch --all "$work/probe.xlsx" -o "$work/probe-out.xlsx" >/dev/null 2>&1 &&
    [ -s "$work/probe-out.xlsx" ]; then
    has_out=1
  fi
  rm -f "$work/probe.xlsx" "$work/probe-out.xlsx"
  for i in $(seq "$RUNS"); do
    rm -f "$work/ours.xlsx" "$work/theirs.xlsx" "$work/batch.xlsx"
    run write_ours /dev/null /dev/null "$benchbin/bench_xlsx_write" "$work/result.tsv" "$work/ours.xlsx"
    run write_theirs /dev/null /dev/null /usr/bin/python3 bench/openpyxl_write.py "$work/result.tsv" "$work/theirs.xlsx"
    msg="write $i/$RUNS: phoneloc $(last write_ours); openpyxl $(last write_theirs)"
    if [ "$has_out" = 1 ]; then
      run batch_out /dev/null /dev/null "$cli" batch --all "$work/big.xlsx" -o "$work/batch.xlsx"
      msg+="; batch -o $(last batch_out)"
    fi
    echo "$msg" >&2
  done
fi

# 4. Start-up, on a copy of the database whose snapshot is removed before
# each cold run.
if step start; then
  for i in $(seq "$STARTUP_RUNS"); do
    rm -f "$work/db/Data.mdb.cache"
    run start_cold /dev/null /dev/null "$cli" lookup --db "$work/db/Data.mdb" 13800138000
    run start_warm /dev/null /dev/null "$cli" lookup --db "$work/db/Data.mdb" 13800138000
  done
  echo "start-up: cold $(median start_cold) s, warm $(median start_warm) s (medians of $STARTUP_RUNS)" >&2
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- the table --------------------------------------------------------------
secs() { awk -v s="$1" 'BEGIN { if (s < 1) printf "%.0f ms", s * 1000; else printf "%.2f s", s }'; }
# compare OURS THEIRS TARGET: the ratio and whether it reaches the target
# compare OURS THEIRS TARGET KEY_OURS KEY_THEIRS: the ratios of wall-clock
# and of processor time, and whether the wall-clock ratio reaches the target
compare() {
  local co=$(median_cpu "$4") ct=$(median_cpu "$5")
  awk -v a="$2" -v b="$1" -v t="$3" -v ca="$ct" -v cb="$co" 'BEGIN { r = a / b; printf "%.1f× | %.1f× | ", r, ca / cb
    if (t == "") print "—"; else printf "≥ %d×: %s\n", t, (r >= t) ? "met" : "MISSED" }'
}
cpu() { awk -v s="$(median_cpu "$1")" 'BEGIN { printf "%.2f s", s }'; }
within() { awk -v s="$1" 'BEGIN { printf "< 150 ms: %s", (s < 0.150) ? "met" : "MISSED" }'; }

echo
[ "$ROWS" = 1000000 ] || echo "The targets are set for 1000000 rows; with $ROWS rows the start-up weighs more."
echo "$ROWS rows, medians of $RUNS runs (start-up: $STARTUP_RUNS), $(nproc) CPUs, load average $load_before before, $load_after after"
echo
echo "| step | phoneloc | CPU | peak RSS | alternative | CPU | peak RSS | ratio | CPU ratio | target |"
echo "|---|---|---|---|---|---|---|---|---|---|"
if step lookup; then
  lo=$(median lookup_ours) lt=$(median lookup_theirs)
  echo "| lookup, text file to text file | $(secs "$lo") | $(cpu lookup_ours) | $(peak_mb lookup_ours) |" \
    "libphonenumber geocoder $(secs "$lt") | $(cpu lookup_theirs) | $(peak_mb lookup_theirs) |" \
    "$(compare "$lo" "$lt" 120 lookup_ours lookup_theirs) |"
fi
if step read; then
  ro=$(median read_ours) rt=$(median read_theirs)
  echo "| reading the .xlsx (batch: read + look up) | $(secs "$ro") | $(cpu read_ours) | $(peak_mb read_ours) |" \
    "openpyxl read-only $(secs "$rt") | $(cpu read_theirs) | $(peak_mb read_theirs) |" \
    "$(compare "$ro" "$rt" 20 read_ours read_theirs) |"
fi
if step write; then
  wo=$(median write_ours) wt=$(median write_theirs)
  echo "| writing the result .xlsx | $(secs "$wo") | $(cpu write_ours) | $(peak_mb write_ours) |" \
    "openpyxl write-only $(secs "$wt") | $(cpu write_theirs) | $(peak_mb write_theirs) |" \
    "$(compare "$wo" "$wt" 25 write_ours write_theirs) |"
  if [ "$has_out" = 1 ]; then
    bo=$(median batch_out)
    if step read; then
      both=$(awk -v a="$rt" -v b="$wt" 'BEGIN { print a + b }')
      echo "| batch .xlsx to .xlsx (read + look up + write) | $(secs "$bo") | $(cpu batch_out) | $(peak_mb batch_out) |" \
        "openpyxl read + write $(secs "$both") | — | — | $(awk -v a="$both" -v b="$bo" 'BEGIN { printf "%.1f×", a / b }') | — | — |"
    else
      echo "| batch .xlsx to .xlsx (read + look up + write) | $(secs "$bo") | $(cpu batch_out) | $(peak_mb batch_out) | — | — | — | — | — | — |"
    fi
  fi
fi
if step start; then
  sc=$(median start_cold) sw=$(median start_warm)
  echo "| start-up, cold (no Data.mdb.cache) | $(secs "$sc") | $(cpu start_cold) | $(peak_mb start_cold) | — | — | — | — | — | $(within "$sc") |"
  echo "| start-up, warm | $(secs "$sw") | $(cpu start_warm) | $(peak_mb start_warm) | — | — | — | — | — | $(within "$sw") |"
fi
