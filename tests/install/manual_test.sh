#!/usr/bin/env bash
# The manual page zelut(1): man renders it without a warning, and it names
# every command and every option that `zelut --help` knows, each program
# with what `zelut programs` says it does, exit status and environment
# variable of the PC.
set -euo pipefail
bin=$1
page=$2
version=$3
# shellcheck source=tests/install/installlib.sh
source "$(dirname "$0")/installlib.sh"
requireJudges man groff

MANWIDTH=200 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings" || fail "man could not render $page"
[ -s "$work/warnings" ] && fail "man warns: $(cat "$work/warnings")"
# The stricter groff warnings too.
MANWIDTH=200 man --warnings=all -l "$page" 2>&1 >/dev/null | grep . && fail "groff warns about $page"

grep -q "^\.TH ZELUT 1 .*\"zelut $version\"" "$page" || fail "the page's heading does not name version $version"
text=$work/page.txt
has() { grep -qF -- "$1" "$text" || fail "the manual page does not mention $2 '$1'"; }
while read -r command; do
  has "zelut $command" "the command"
  for option in $(helpOptions "$bin/zelut" "$command"); do has "$option" "the option of $command"; done
done < <(helpCommands "$bin/zelut")
for option in $(helpOptions "$bin/zelut"); do has "$option" "the option"; done
# Those that the commands of other builds add.
for word in "zelut run" "--png" "zelut screenshot" "zelut print" "--pdf"; do has "$word" "the command or option"; done
for kind in '"file"' '"command"' '"cups"' '"pdf"' '"simulated"'; do has "$kind" "the printer kind"; done
for program in utilmenu fmt360 autofmt fmtddhd dskcopy dskcomp fmtcopy showbpb showdbt qdir keyval vollabel \
  eraseall bkhdisk bkdir bklarge rslarge filecm txtconv lptext lpany recedit; do
  has "$program" "the program"
done
# The PROGRAMS section is the table zelut programs shows, row for row: the
# name, its menu code in parentheses, what it does on the line below.
LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n '/^PROGRAMS$/,/^[A-Z]/p' |
  awk '/^       [a-z]/ { name = $1; code = $2; gsub(/[()]/, "", code); next }
       /^              [a-z]/ && name != "" { sub(/^ +/, ""); print name "|" code "|" $0; name = "" }' >"$work/manual-programs"
programsTable "$bin/zelut" >"$work/programs"
[ "$(wc -l <"$work/programs")" -eq 22 ] || fail "zelut programs lists $(wc -l <"$work/programs") programs, not 22"
diff "$work/programs" "$work/manual-programs" >"$work/diff" ||
  fail "the manual's PROGRAMS are not the table of zelut programs (< zelut, > manual): $(cat "$work/diff")"
for variable in ZELUT_PC XDG_DATA_HOME TERM COLORTERM NO_COLOR LC_ALL LANG; do has "$variable" "the variable"; done
sed -n '/^EXIT STATUS/,/^ENVIRONMENT/p' "$text" >"$work/status"
for status in 0 1 2 3 128+N; do
  grep -qE "^ +${status/+/\\+}( |\$)" "$work/status" || fail "the exit status $status is not described"
done
for file in config.toml state.toml diskettes lpt1.prn zelut.mnu zelut.tbl /usr/share/zelut/pc /usr/libexec/zelut; do
  has "$file" "the file"
done
echo "zelut(1): all checks passed"
