#!/bin/sh
# Builds the fuzz targets with clang and runs them for a bounded time that
# they share: the FAT driver half of it, the TeleDisk and ImageDisk readers a
# quarter each. Prints one line for each (fuzz/report.sh): executions, new coverage,
# crashes and the log that holds everything else (the build, libFuzzer's
# progress and dictionary); a failed build or run also prints the end of
# that log and fails.
# Usage: fuzz/run.sh [SECONDS]   (default 60; build dir: $FUZZ_BUILD_DIR, else build/fuzz)
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$(dirname "$here")/build/fuzz}
mkdir -p "$build"
log="$build/fuzz.log"
: >"$log"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$build" --target fat_fuzz td0_fuzz imd_fuzz; } >>"$log" 2>&1; then
  echo "fuzz: the fuzz targets did not build; the end of $log:"
  tail -n 40 "$log"
  exit 1
fi
td0Seconds=$((seconds / 4))
[ "$td0Seconds" -ge 1 ] || td0Seconds=1
imdSeconds=$td0Seconds
fatSeconds=$((seconds - td0Seconds - imdSeconds))
[ "$fatSeconds" -ge 1 ] || fatSeconds=1
mkdir -p "$build/artifacts"

# Runs TARGET for SECONDS on WORK (which grows as the fuzzer finds new
# paths) and the seeds in SEEDS, inputs up to MAXLEN bytes, into LOG.
fuzz() {
  target=$1 work=$2 seeds=$3 seconds=$4 maxLen=$5 targetLog=$6
  mkdir -p "$work"
  status=0
  (cd "$build" && "$build/$target" "$work" "$seeds" -max_total_time="$seconds" -max_len="$maxLen" -len_control=0 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" -print_final_stats=1) >>"$targetLog" 2>&1 ||
    status=$?
  "$here/report.sh" "$targetLog" "$status"
}

status=0
fuzz fat_fuzz "$build/corpus" "$here/corpus" "$fatSeconds" 200000 "$log" || status=$?
: >"$build/td0.log"
fuzz td0_fuzz "$build/corpus-td0" "$here/corpus-td0" "$td0Seconds" 65536 "$build/td0.log" || status=$?
: >"$build/imd.log"
fuzz imd_fuzz "$build/corpus-imd" "$here/corpus-imd" "$imdSeconds" 65536 "$build/imd.log" || status=$?
exit "$status"
