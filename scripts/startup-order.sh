#!/usr/bin/env bash
# Writes pc/startup.order: the functions that whole runs of zelut execute,
# those most runs need first. The product's link (with LLVM's linker) lays
# the functions out in that order, so that the code a start needs lies in a
# few pages. The runs are the peer benchmark's rows and the launcher
# starting keyval, each under callgrind; a function the file does not name
# goes after those it names, so a stale file costs speed, never behaviour.
#
#   scripts/startup-order.sh [BENCH_BUILD]   (default: build-bench, made with
#                                             -DZELUT_BENCHMARKS=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
command -v valgrind >/dev/null || { echo "startup-order.sh: valgrind is needed" >&2; exit 1; }
[ -x "$build/bin/peers_bench" ] || { echo "startup-order.sh: no $build/bin/peers_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A zelut that runs the build's under callgrind, one profile a process.
cat >"$work/zelut" <<EOF
#!/bin/sh
exec valgrind -q --tool=callgrind --callgrind-out-file=$work/profile.%p --compress-strings=no \\
  --compress-pos=no --demangle=no "$build/bin/zelut" "\$@"
EOF
chmod +x "$work/zelut"

rows=$("$build/bin/peers_bench" --list | grep -vx 'install\|deb' | paste -sd,)
"$build/bin/peers_bench" --pairs 1 --rows "$rows" --zelut "$work/zelut" >/dev/null
"$work/zelut" run --pc "$work/pc" --keys '{Enter}10{Enter}Bx{Esc}' utilmenu >/dev/null 2>&1

# Each function once, by the number of runs that execute it, most first
# (names alike in order); callgrind's names for code without a symbol
# ("0x...", "(below main)") are left out.
for profile in "$work"/profile.*; do
  sed -n 's/^c\?fn=//p' "$profile" | sort -u
done | sort | uniq -c | awk '$2 !~ /^(0x|\()/ { print $1, $2 }' | sort -k1,1nr -k2,2 | cut -d' ' -f2 \
  >pc/startup.order
echo "pc/startup.order: $(wc -l <pc/startup.order) functions from $(ls "$work"/profile.* | wc -l) runs"
