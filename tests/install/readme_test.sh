#!/usr/bin/env bash
# README.md: its table of the programs is the one `zelut programs` shows,
# row for row, and its summary of the zelut command names every command
# that `zelut --help` lists.
set -euo pipefail
bin=$1
readme=$2
# shellcheck source=tests/install/installlib.sh
source "$(dirname "$0")/installlib.sh"

# | `name` | code | what it does |
sed -n '/^## The programs$/,/^## /p' "$readme" |
  awk -F' [|] ' '/^[|] `/ { name = $1; sub(/^[|] `/, "", name); sub(/`$/, "", name); desc = $3; sub(/ [|]$/, "", desc)
    code = $2; gsub(/ /, "", code); print name "|" code "|" desc }' >"$work/readme-programs"
programsTable "$bin/zelut" >"$work/programs"
diff "$work/programs" "$work/readme-programs" >"$work/diff" ||
  fail "README's table of the programs is not that of zelut programs (< zelut, > README): $(cat "$work/diff")"

awk '/^## The `zelut` command$/ { on = 1 } on && /^```$/ { fence++; if (fence == 2) exit } on' "$readme" >"$work/summary"
while read -r command; do
  grep -qE "^zelut( \[--pc DIR\])? $command( |\$)" "$work/summary" ||
    fail "README's summary of the zelut command does not show 'zelut $command'"
done < <(helpCommands "$bin/zelut")
echo "README: all checks passed"
