#!/usr/bin/env bash
# Builds the product and starts it on the user's PC: with no arguments the
# launcher, else the zelut command given (run keyval, status, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
exec build/bin/zelut "$@"
