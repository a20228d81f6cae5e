#!/bin/sh
# Builds the FAT fuzzer with clang and runs it for a bounded time.
# Usage: fuzz/run.sh [SECONDS]   (default 60; build dir: $FUZZ_BUILD_DIR, else build/fuzz)
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$(dirname "$here")/build/fuzz}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fat_fuzz
work="$build/corpus"          # grows as the fuzzer finds new paths
mkdir -p "$work" "$build/artifacts"
cd "$build"
exec "$build/fat_fuzz" "$work" "$here/corpus" -max_total_time="$seconds" -max_len=200000 -len_control=0 \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" -print_final_stats=1
