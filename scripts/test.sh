#!/usr/bin/env bash
# Builds everything and runs every test: unit, program and end-to-end tests,
# then a bounded fuzzing run of the FAT driver when its target exists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
if [ -x fuzz/run.sh ]; then
  fuzz/run.sh "${ZELUT_FUZZ_SECONDS:-60}"
fi
