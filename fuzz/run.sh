#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them one after the other.
# Usage: fuzz/run.sh [SECONDS_EACH] [TARGET...]
#   SECONDS_EACH  how long each target runs (default 60)
#   TARGET        text xlsx xls ini lookup version ticker phonedat csv csvtable snapshot (default all)
# The seed corpus in fuzz/corpus/<target> is only read; what the fuzzer
# learns goes to $PHONELOC_FUZZ_OUT/<target>/corpus, crashes and their
# inputs to $PHONELOC_FUZZ_OUT/<target>/ (default /tmp/phoneloc-fuzz).
# Exits non-zero when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(text xlsx xls ini lookup version ticker phonedat csv csvtable snapshot)
out=${PHONELOC_FUZZ_OUT:-/tmp/phoneloc-fuzz}
build=${PHONELOC_FUZZ_BUILD:-build-fuzz}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S fuzz -B "$build" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${PHONELOC_FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

# Leaks are findings; a slow input (hang) and a memory blow-up are too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  dir=$out/$t
  mkdir -p "$dir/corpus"
  echo "== fuzz_$t for ${seconds}s (log: $dir/log.txt)"
  # Workbooks need room for a few zip entries or sectors; everything else
  # is small text.
  max_len=4096
  case $t in xlsx | xls | phonedat) max_len=65536 ;; esac
  if ! "$build/fuzz_$t" "$dir/corpus" "fuzz/corpus/$t" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$dir/" \
      >"$dir/log.txt" 2>&1; then
    echo "   FOUND SOMETHING: see $dir/log.txt"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|Done [0-9]+ runs' "$dir/log.txt" || true
done
exit $status
