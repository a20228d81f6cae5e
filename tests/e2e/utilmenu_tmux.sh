#!/usr/bin/env bash
# zelut on a real terminal: the launcher runs keyval from the menu and takes
# the terminal back afterwards, also when keyval is killed by SIGKILL or
# dies of SIGSEGV; it starts each of the 21 utilities from the menu and comes
# back; the terminal is as before at the end (main screen, cursor shown,
# cooked mode).
set -euo pipefail
bin=$1
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux pgrep

# A shell in a window of $1 x $2 that runs zelut, then reports how the
# terminal was left: its stty settings and an echo test.
start() {
  stop
  socket="zelut-menu-$$-$1x$2-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x "$1" -y "$2" \
    "env ZELUT_PC=$work/pc $bin/zelut; echo \"EXITED:\$?\"; stty -a | grep -o -- '-\\?icanon' | sed 's/^/MODE:/'; sleep 60"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
}

# From the start prompt to keyval, one key there, back to the more prompt.
toKeyval() {
  waitFor "Execute ZEL Utilities"
  waitFor "press enter to display list of utilities"
  keys Enter
  waitFor "10  show key values"
  keys 1 0 Enter
  waitFor "Display Key Value"
}

checkEnd() {
  waitFor "EXITED:0"
  waitFor "MODE:icanon"
  pane | grep -qF "Execute ZEL Utilities" && fail "the alternate screen was not left"
  tmux -L "$socket" display-message -p -t e2e '#{cursor_flag} #{alternate_on}' | grep -qx "1 0" ||
    fail "cursor hidden or alternate screen on: $(tmux -L "$socket" display-message -p -t e2e '#{cursor_flag} #{alternate_on}')"
}

for size in "80 25" "120 40"; do
  start $size
  toKeyval
  keys A
  waitFor "the hex value of the key pressed was   :  41"
  keys Escape
  waitFor "press enter for more, esc to end"
  waitForGone "Display Key Value"
  keys x
  waitFor "press enter to display list of utilities"
  keys Escape
  checkEnd
done

# keyval killed while it waits by `signal` (KILL, or SEGV as a crash would
# die): the launcher repaints, goes on, and ends cleanly. The launcher and
# keyval both run zelut's own executable, no second one.
killedKeyval() {
  local signal=$1
  start 80 25
  toKeyval
  shell=$(tmux -L "$socket" display-message -p -t e2e '#{pane_pid}')
  zelut=$(pgrep -P "$shell" -x zelut) || fail "no zelut process"
  menu=$(pgrep -P "$zelut" -x utilmenu) || fail "no utilmenu process"
  keyval=$(pgrep -P "$menu" -x keyval) || fail "no keyval process: a child of utilmenu"
  for process in "$menu" "$keyval"; do
    [ "$(readlink "/proc/$process/exe")" = "$(readlink "/proc/$zelut/exe")" ] ||
      fail "process $process runs $(readlink "/proc/$process/exe"), a second executable, not zelut's"
  done
  kill "-$signal" "$keyval"
  waitFor "press enter for more, esc to end"
  waitForGone "Display Key Value"
  keys Enter
  waitFor "press enter to display list of utilities"
  keys Escape
  checkEnd
}
killedKeyval KILL
killedKeyval SEGV

# Every utility of the menu, as a user starts it: its banner, then Esc
# (a few times, for those that ask again) until the launcher is back.
start 80 25
while read -r code title; do
  waitFor "press enter to display list of utilities"
  keys Enter
  waitFor "[  enter ===> :"
  keys "$code" Enter
  waitFor "$title"
  for _ in 1 2 3 4 5; do
    pane | grep -qF "press enter for more, esc to end" && break
    keys Escape
    sleep 0.1
  done
  waitFor "press enter for more, esc to end"
  keys x
done <<'EOF'
01 Format 5 1/4 " 360 KB Diskette
02 Auto Format 5 1/4 " 360 KB Diskettes
03 Format DD or HD 5 1/4 " Diskette
04 Copy 5 1/4 " 360 kb Diskette(s)
05 Compare Two 5 1/4 " 360 kb Diskettes
06 Format + Copy 5 1/4 " 360 kb Diskette
07 Display BIOS Parameter Block
08 Display Disk Base Table
09 Quick Directory List
10 Display Key Value
11 Volume Label Create/Change
12 Erase All Files on Drive A or B
13 Backup Hard Disk
14 Backup Directory
15 Backup Large File(s)
16 Restore Large File
17 File Copy / Move
18 Copy and Convert Text File
19 List / Print Text File
20 List / Print Any File
21 File Record Edit
EOF
waitFor "press enter to display list of utilities"
keys Escape
checkEnd

# Keys typed ahead reach the child: the code, Enter and keyval's key in one go.
start 80 25
waitFor "press enter to display list of utilities"
keys Enter
waitFor "10  show key values"
keys "10" Enter "Q"
waitFor "the hex value of the key pressed was   :  51"
keys Escape
waitFor "press enter for more, esc to end"
keys Escape
checkEnd
echo "utilmenu on tmux: all checks passed"
