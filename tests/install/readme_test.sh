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
# The example of "Files in and out" works as written for a new user: a home
# of its own with the files it names, and no PC yet.
home="$work/home"
mkdir -p "$home/letters"
echo notes >"$home/notes.txt"
echo more >"$home/more.txt"
echo dear >"$home/letters/dear.txt"
sed -n '/^### Files in and out$/,/^- /p' "$readme" | awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' |
  sed 's/ *#.*$//' >"$work/example"
[ -s "$work/example" ] || fail "README's example of zelut disk is not found"
while read -r line; do
  (cd "$home" && env -u ZELUT_PC -u XDG_DATA_HOME HOME="$home" PATH="$bin:$PATH" bash -c "$line") >"$work/said" 2>&1 ||
    fail "README's example '$line' fails: $(cat "$work/said")"
done <"$work/example"
[ -f "$home/restored/LETTERS/MORE.TXT" ] || fail "README's example does not restore LETTERS\\MORE.TXT"
echo "README: all checks passed"
