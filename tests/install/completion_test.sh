#!/usr/bin/env bash
# bash completion for zelut: the commands `zelut --help` lists and no
# others, the options of each and no others, the programs `zelut programs`
# lists, the drives and the images in the PC's box (of the PC on the line,
# or of ZELUT_PC).
set -euo pipefail
bin=$1
script=$2
# shellcheck source=tests/install/installlib.sh
source "$(dirname "$0")/installlib.sh"
requireJudges bash

mkdir -p "$work/pc/diskettes" "$work/other/diskettes" "$work/files"
touch "$work/pc/diskettes/disk1.img" "$work/pc/diskettes/work.img" "$work/other/diskettes/other.img"
touch "$work/files/mine.img"

# The completions of the line `$1` (the cursor at its end), one a line.
complete_() {
  ZELUT_PC=$work/pc bash --norc --noprofile -c '
    source "$1"
    COMP_LINE=$2
    COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _zelut
    printf "%s\n" "${COMPREPLY[@]}"' completion "$script" "$1"
}
# Expects the completions of `$1` to hold each of the words after it.
expect() {
  local line=$1 word
  shift
  complete_ "$line" >"$work/got"
  for word in "$@"; do grep -qxF -- "$word" "$work/got" || fail "'$line' does not complete '$word': $(tr '\n' ' ' <"$work/got")"; done
}
expectOnly() {
  local line=$1
  shift
  complete_ "$line" | sort >"$work/got"
  printf '%s\n' "$@" | sort >"$work/want"
  cmp -s "$work/got" "$work/want" || fail "'$line' completes $(tr '\n' ' ' <"$work/got")instead of $*"
}

# Exactly what --help shows: every command, and each command's options,
# and no command or option that zelut does not have.
helpCommands "$bin/zelut" >"$work/commands"
# shellcheck disable=SC2046
expectOnly "zelut " $(awk '{ print $1 }' "$work/commands" | sort -u)
while read -r command; do
  [[ $command == *" "* ]] || continue
  # shellcheck disable=SC2046
  expectOnly "zelut ${command%% *} " $(awk -v top="${command%% *}" '$1 == top { print $2 }' "$work/commands")
done <"$work/commands"
# shellcheck disable=SC2046
expectOnly "zelut --" $(helpOptions "$bin/zelut")
while read -r command; do
  # shellcheck disable=SC2046
  expectOnly "zelut $command --" $(helpOptions "$bin/zelut" "$command")
done <"$work/commands"
# The programs, as zelut programs lists them.
# shellcheck disable=SC2046
expectOnly "zelut run " $("$bin/zelut" programs | awk 'NR > 1 { print $1 }')
expect "zelut " screenshot print
expect "zelut run --" --png --keys --keys-file --record
expect "zelut screenshot --aspect " square 4:3
expect "zelut --" --record
expectOnly "zelut run key" keyval
expect "zelut run " utilmenu fmt360 qdir recedit lptext
expectOnly "zelut insert " A: B:
expectOnly "zelut eject B" B:
expectOnly "zelut protect A: " on off
expectOnly "zelut disk new --size " 360 1200
expectOnly "zelut disk " new format import export list convert
expect "zelut disk format --" --size --label --clock --force --pc
expectOnly "zelut disk format --size " 360 1200
expectOnly "zelut disk import wo" work.img
expectOnly "zelut disk export --pc $work/other ot" other.img
expectOnly "zelut disk import work.img $work/files/mi" "$work/files/mine.img"
expect "zelut insert A: " disk1.img work.img
expectOnly "zelut insert A: wo" work.img
expectOnly "zelut --pc $work/other insert B: ot" other.img
expectOnly "zelut insert A: $work/files/mi" "$work/files/mine.img"
expectOnly "zelut run --drive A=$work/files/mi" "$work/files/mine.img"
echo "bash completion: all checks passed"
