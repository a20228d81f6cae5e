#!/usr/bin/env bash
# Builds into build/, after installing what it needs: the product alone
# (zelut, the programs' names, zelut-lpt, the manual), or with --tests
# everything, the tests included. A build folder that has the tests keeps
# them when the product alone is built again; a new one is made without.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --tests ]; then
  scripts/setup.sh --tests
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELUT_TESTS=ON >/dev/null
  cmake --build build
else
  scripts/setup.sh
  tests=()
  [ -f build/CMakeCache.txt ] || tests=(-DZELUT_TESTS=OFF)
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
  cmake --build build --target product
fi
