#!/usr/bin/env bash
# The printer's notice on a real terminal: tmux runs the launcher, which
# starts a test program that prints to a print command that fails; the
# notice shows over the screen when the program ends, and any key gives
# the screen back.
set -euo pipefail
bin=$1
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux

pc=$work/pc
mkdir -p "$pc/c"
printf '01 tprint\r\n' >"$pc/c/zelut.mnu"
# Table records of 14 bytes: code, blank, name, NUL padding.
{ printf '01 tprint\0\0\0\0\0'; printf '99\0\0\0\0\0\0\0\0\0\0\0\0'; } >"$pc/c/zelut.tbl"
printf '#!/bin/sh\nexec %s/testprint\n' "$bin" >"$pc/c/tprint"
chmod +x "$pc/c/tprint"
printf 'hello\r\n\f' >"$pc/c/PRINT.TXT"
printf '[drives]\nC = "%s/c"\n[printer]\ncommand = "false"\n' "$pc" >"$pc/config.toml"

socket="zelut-e2e-$$-printer-$RANDOM"
tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
  "env ZELUT_PC=$pc $bin/zelut run utilmenu; echo \"EXITED:\$?\"; sleep 60"
tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null

waitFor "press enter to display list of utilities"
keys Enter
waitFor "01 tprint"
keys 0 1 Enter
waitFor "testprint: 8 bytes sent"
keys x
waitFor "the print command \"false\" failed (exit status 1); the printed"
waitFor "Press any key to go on"
pane | grep -qF "press enter for more, esc to end" && fail "the launcher's prompt shows through the notice"
keys Enter
waitForGone "Press any key to go on"
waitFor "press enter for more, esc to end"
keys Escape
waitFor "EXITED:0"
cmp -s "$pc/lpt1.prn" "$pc/c/PRINT.TXT" || fail "the printer file lacks the bytes"
echo "printer notice on tmux: all checks passed"
