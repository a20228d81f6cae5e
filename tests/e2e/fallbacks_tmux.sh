#!/usr/bin/env bash
# The terminal fall-backs on a real terminal: keyval runs in a tmux pane's
# shell under NO_COLOR, TERM=xterm (8 colours), TERM=vt100 (no colours),
# a locale that is not UTF-8 (the line-drawing set, or ASCII where the
# terminal has none) and TERM=dumb (refused). capture-pane -e shows what
# the terminal holds, attributes and character sets included; afterwards
# the shell's terminal must be as it was: its modes, the main screen, the
# cursor, the ASCII character set and the default pen.
set -euo pipefail
bin=$1
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux

esc=$'\e'
styled() { tmux -L "$socket" capture-pane -p -e -t e2e; }
paneFlag() { tmux -L "$socket" display-message -p -t e2e "#{$1}"; }

# Starts a shell in a new tmux server and runs keyval in it with the
# environment `$1` (e.g. "NO_COLOR=1"), framed by the shell's terminal modes.
startCase() {
  stop
  socket="zelut-e2e-$$-fallback-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
  cat >"$work/case.sh" <<SCRIPT
stty -g > $work/before
env ZELUT_PC=$work/pc $1 $bin/zelut run --clock '1999-12-31 23:59:07' keyval
echo EXITED:\$?
stty -g > $work/after
echo AFTER-lqk-text
SCRIPT
  keys "sh $work/case.sh" Enter
}

# keyval's answer to a key, then Esc ends it.
typeAndEnd() {
  keys A
  waitFor "the hex value of the key pressed was   :  41"
  keys Escape
}

# The shell's terminal is as it was before the program.
expectGivenBack() {
  waitFor "AFTER-lqk-text"
  [ "$(paneFlag alternate_on)" = 0 ] || fail "$1: still on the alternate screen"
  [ "$(paneFlag cursor_flag)" = 1 ] || fail "$1: the cursor stayed hidden"
  cmp -s "$work/before" "$work/after" || fail "$1: the terminal modes were not restored"
  pane | grep -qF "Display Key Value" && fail "$1: the program's screen stayed"
  styled | grep -F "AFTER-lqk-text" | grep -qF "$esc" && fail "$1: the shell's text is drawn in a changed pen or character set"
  return 0
}

# Colour parameters of the styled pane other than the 8 ANSI colours (and defaults 39/49).
moreThan8Colours() { styled | grep -qE "$esc\[(38|48|9[0-7]|10[0-7])[;m]"; }
anyColour() { styled | grep -qE "$esc\[(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]"; }

# NO_COLOR: no colour at all, bright text in bold.
startCase "NO_COLOR=1"
waitFor "Display Key Value"
anyColour && fail "NO_COLOR: colours were drawn"
styled | grep -qF "${esc}[1m" || fail "NO_COLOR: bright text is not bold"
typeAndEnd
waitFor "EXITED:0"
expectGivenBack "NO_COLOR"

# TERM=xterm: terminfo gives 8 colours; bright foregrounds become bold.
startCase "TERM=xterm"
waitFor "Display Key Value"
moreThan8Colours && fail "xterm: more than 8 colours were drawn"
styled | grep -qF "${esc}[45m" || fail "xterm: the frame's magenta is missing"
styled | grep -qF "${esc}[1m" || fail "xterm: bright text is not bold"
typeAndEnd
waitFor "EXITED:0"
expectGivenBack "xterm"

# TERM=vt100: no colours; in UTF-8 the box is still drawn in Unicode.
startCase "TERM=vt100"
waitFor "Display Key Value"
anyColour && fail "vt100: colours were drawn"
row 0 | grep -qF "┌──────" || fail "vt100: the frame's top row"
typeAndEnd
waitFor "EXITED:0"
expectGivenBack "vt100"

# LANG=C: the terminal's line-drawing set (SO ... SI on tmux's own terminal type).
startCase "LANG=C"
waitFor "Display Key Value"
styled | head -1 | grep -qF $'\x0elqqqqqq' || fail "LANG=C: the frame is not in the line-drawing set"
pane | grep -q "[^ -~]" && fail "LANG=C: characters outside ASCII were sent"
typeAndEnd
waitFor "EXITED:0"
expectGivenBack "LANG=C"

# LANG=C on a terminal without a line-drawing set: ASCII stand-ins.
startCase "LANG=C TERM=sun"
waitFor "Display Key Value"
row 0 | grep -qF "+-------" || fail "ASCII: the frame's top row"
row 2 | grep -qF "|           Display Key Value            |" || fail "ASCII: the banner's sides"
typeAndEnd
waitFor "EXITED:0"
expectGivenBack "ASCII"

# TERM=dumb: refused in words with status 2, the terminal untouched.
startCase "TERM=dumb"
waitFor "EXITED:2"
pane | grep -qF "zelut run: the terminal type 'dumb' cannot move the cursor" || fail "dumb: no clear refusal"
expectGivenBack "dumb"
echo "terminal fall-backs on tmux: all checks passed"
