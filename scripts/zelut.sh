#!/usr/bin/env bash
# Builds the product and starts it on the user's PC.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
exec build/bin/zelut "$@"
