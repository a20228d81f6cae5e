#!/usr/bin/env bash
# Signals from outside on a real terminal.
# - A fatal signal that zelut does not otherwise handle (USR1, ALRM, PROF):
#   the terminal is given back (main screen, cooked mode) and zelut dies of
#   it; SIGXFSZ is ignored.
# - SIGTSTP sent to the program alone, under `zelut run` and under the
#   launcher's EXEC: the parents stop with it, so that the shell gets the
#   terminal back; `fg` continues them all, the program's screen comes back
#   and it answers keys. Likewise SIGTSTP sent to zelut.
set -euo pipefail
bin=$1
command -v bash >/dev/null || { echo "bash missing"; exit 1; }
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux pgrep

# `zelut run keyval` as the pane's command; afterwards the exit status and
# the terminal's mode.
startRun() {
  stop
  socket="zelut-signals-$$-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "env ZELUT_PC=$work/pc $bin/zelut run keyval; echo \"EXITED:\$?\"; stty -a | grep -o -- '-\\?icanon' | sed 's/^/MODE:/'; sleep 60"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
}

# An interactive bash with job control in the pane.
startShell() {
  stop
  socket="zelut-jobs-$$-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "env PS1='READY> ' ZELUT_PC=$work/pc bash --norc --noprofile -i"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
  waitFor "READY>"
}

alternate() { tmux -L "$socket" display-message -p -t e2e '#{alternate_on}'; }
state() { ps -o stat= -p "$1" | cut -c1; }
shellPid() { tmux -L "$socket" display-message -p -t e2e '#{pane_pid}'; }
# Waits until process $1 is in state $2 (T: stopped), at most 5 s.
waitState() {
  for _ in $(seq 50); do [ "$(state "$1")" = "$2" ] && return 0; sleep 0.1; done
  fail "process $1 ($(ps -o comm= -p "$1")) is in state '$(state "$1")', not '$2'"
}
waitNotState() {
  for _ in $(seq 50); do [ "$(state "$1")" != "$2" ] && return 0; sleep 0.1; done
  fail "process $1 ($(ps -o comm= -p "$1")) stays in state '$2'"
}

for sig in USR1 ALRM PROF; do
  startRun
  waitFor "Display Key Value"
  zelut=$(pgrep -P "$(shellPid)" -x zelut) || fail "no zelut process"
  kill -"$sig" "$zelut"
  waitFor "EXITED:$((128 + $(kill -l "$sig")))"
  waitFor "MODE:icanon"
  [ "$(alternate)" = 0 ] || fail "SIG$sig left the alternate screen on"
  pane | grep -qF "Display Key Value" && fail "SIG$sig left keyval's screen"
done

# SIGXFSZ ends nothing: zelut and keyval go on.
startRun
waitFor "Display Key Value"
zelut=$(pgrep -P "$(shellPid)" -x zelut) || fail "no zelut process"
keyval=$(pgrep -P "$zelut" -x keyval) || fail "no keyval process"
kill -XFSZ "$zelut" "$keyval"
keys A
waitFor "the hex value of the key pressed was   :  41"
keys Escape  # at keyval's question to go on: ends it
waitFor "EXITED:0"

# The stopped job's screen: the shell's, with its report, cooked mode.
checkStopped() {
  waitFor "Stopped"
  for pid in "$@"; do waitState "$pid" T; done
  [ "$(alternate)" = 0 ] || fail "the alternate screen stayed on while stopped"
  waitFor "READY>"
  keys C-l  # the shell clears its screen: the next "Stopped" will be a new one
  waitForGone "Stopped"
}

# `fg`: all continue, the program's screen is back and it answers key $1
# (hex $2). keyval then asks whether to go on: Enter goes on, any other key
# ends it.
checkContinued() {
  local key=$1 hex=$2
  shift 2
  keys "fg" Enter
  waitFor "Display Key Value"
  for pid in "$@"; do waitNotState "$pid" T; done
  [ "$(alternate)" = 1 ] || fail "the alternate screen is not back after fg"
  keys "$key"
  waitFor "the hex value of the key pressed was   :  $hex"
}

# Once zelut ($1) has ended: its status, the terminal's mode.
checkEnd() {
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "zelut did not end"
  keys "echo \"EXITED:\$?\"; stty -a | grep -o -- '-\\?icanon' | sed 's/^/MODE:/'" Enter
  waitFor "EXITED:0"
  waitFor "MODE:icanon"
  [ "$(alternate)" = 0 ] || fail "the alternate screen stayed on"
  pane | grep -qF "Display Key Value" && fail "keyval painted over the shell's screen"
  return 0
}

# zelut run keyval; SIGTSTP to keyval alone.
startShell
keys "$bin/zelut run keyval" Enter
waitFor "Display Key Value"
zelut=$(pgrep -P "$(shellPid)" -x zelut) || fail "no zelut process"
keyval=$(pgrep -P "$zelut" -x keyval) || fail "no keyval process"
kill -TSTP "$keyval"
checkStopped "$keyval" "$zelut"
checkContinued B 42 "$keyval" "$zelut"
keys Enter
waitForGone "the hex value of the key pressed was"
# SIGTSTP to zelut, which owns the terminal: zelut gives it back and stops.
kill -TSTP "$zelut"
checkStopped "$zelut"
checkContinued C 43 "$keyval" "$zelut"
keys Escape
checkEnd "$zelut"

# The launcher runs keyval through EXEC; SIGTSTP to keyval alone; twice.
startShell
keys "$bin/zelut" Enter
waitFor "press enter to display list of utilities"
keys Enter
waitFor "10  show key values"
keys 1 0 Enter
waitFor "Display Key Value"
zelut=$(pgrep -P "$(shellPid)" -x zelut) || fail "no zelut process"
menu=$(pgrep -P "$zelut" -x utilmenu) || fail "no utilmenu process"
child=$(pgrep -P "$menu") || fail "no child of utilmenu"
keyval=$(pgrep -x keyval -P "$child" || echo "$child")
for pass in "C 43" "D 44"; do
  kill -TSTP "$keyval"
  checkStopped "$keyval" "$menu" "$zelut"
  # shellcheck disable=SC2086
  checkContinued $pass "$keyval" "$menu" "$zelut"
  keys Enter
  waitForGone "the hex value of the key pressed was"
done
keys Escape
waitFor "the hex value of the key pressed was   :  1B"
keys Escape
waitFor "press enter for more, esc to end"
keys Escape
checkEnd "$zelut"
echo "signals on tmux: all checks passed"
