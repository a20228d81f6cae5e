#!/usr/bin/env bash
# Builds everything and runs every test: unit, program and end-to-end tests;
# then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (a build folder of its own); then the tree
# against .clang-format; then a bounded fuzzing run of the FAT driver and the
# ImageDisk reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --tests
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELUT_SANITIZE=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600

scripts/check-format.sh

if [ -x fuzz/run.sh ]; then
  fuzz/run.sh "${ZELUT_FUZZ_SECONDS:-60}"
fi
