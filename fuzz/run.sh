#!/bin/sh
# Builds the FAT fuzzer with clang and runs it for a bounded time. Prints one
# line (fuzz/report.sh): executions, new coverage, crashes and the log that
# holds everything else (the build, libFuzzer's progress and dictionary);
# a failed build or run also prints the end of that log and fails.
# Usage: fuzz/run.sh [SECONDS]   (default 60; build dir: $FUZZ_BUILD_DIR, else build/fuzz)
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$(dirname "$here")/build/fuzz}
mkdir -p "$build"
log="$build/fuzz.log"
: >"$log"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$build" --target fat_fuzz; } >>"$log" 2>&1; then
  echo "fuzz: the fuzz target did not build; the end of $log:"
  tail -n 40 "$log"
  exit 1
fi
work="$build/corpus"          # grows as the fuzzer finds new paths
mkdir -p "$work" "$build/artifacts"
cd "$build"
status=0
"$build/fat_fuzz" "$work" "$here/corpus" -max_total_time="$seconds" -max_len=200000 -len_control=0 \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" -print_final_stats=1 >>"$log" 2>&1 ||
  status=$?
exec "$here/report.sh" "$log" "$status"
