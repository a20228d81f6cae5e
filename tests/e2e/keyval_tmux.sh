#!/usr/bin/env bash
# keyval on a real terminal: tmux runs `zelut run keyval`, send-keys types,
# capture-pane reads what the terminal shows.
set -euo pipefail
bin=$1
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux pgrep

# A new tmux server on its own socket with one window of $1 x $2.
start() {
  stop
  socket="zelut-e2e-$$-$1x$2-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x "$1" -y "$2" \
    "env ZELUT_PC=$work/pc $bin/zelut run --clock '1999-12-31 23:59:07' keyval; echo \"EXITED:\$?\"; sleep 60"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
}

# 80x25: a key, its values, Enter for the next pass, Esc to end.
start 80 25
waitFor "Display Key Value"
waitFor "date = 12/31/99"
row 0 | grep -qF "┌──────────────────────────────────────────────────────────────────────────────┐" || fail "frame top row"
tmux -L "$socket" send-keys -t e2e A
waitFor "the hex value of the key pressed was   :  41"
row 16 | grep -qF "the ascii value of the key pressed was :  65" || fail "decimal line"
tmux -L "$socket" send-keys -t e2e Enter
waitForGone "the hex value of the key pressed was"
tmux -L "$socket" send-keys -t e2e F1
waitFor "the hex value of the key pressed was   :  00  3B"
tmux -L "$socket" send-keys -t e2e Escape
waitFor "EXITED:0"
pane | grep -qF "Display Key Value" && fail "the alternate screen was not left"

# A terminal smaller than 80x25 gets a notice; growing it shows the screen.
start 60 20
waitFor "80x25"
tmux -L "$socket" resize-window -t e2e -x 100 -y 30
waitFor "Display Key Value"
tmux -L "$socket" send-keys -t e2e Escape
waitFor "the hex value of the key pressed was   :  1B"
tmux -L "$socket" send-keys -t e2e Escape
waitFor "EXITED:0"

# SIGTERM while keyval waits: the terminal is given back and the run ends.
start 80 25
waitFor "Display Key Value"
shell=$(tmux -L "$socket" display-message -p -t e2e '#{pane_pid}')
zelut=$(pgrep -P "$shell" -x zelut) || fail "no zelut process"
keyval=$(pgrep -P "$zelut" -x keyval) || fail "no keyval process"
kill -TERM "$keyval"
waitFor "EXITED:"
pane | grep -qF "Display Key Value" && fail "the terminal was not restored after SIGTERM"
# SIGTERM to zelut itself while keyval waits: keyval ends with it and the
# terminal is given back.
start 80 25
waitFor "Display Key Value"
shell=$(tmux -L "$socket" display-message -p -t e2e '#{pane_pid}')
zelut=$(pgrep -P "$shell" -x zelut) || fail "no zelut process"
keyval=$(pgrep -P "$zelut" -x keyval) || fail "no keyval process"
kill -TERM "$zelut"
waitFor "EXITED:"
for _ in $(seq 50); do kill -0 "$keyval" 2>/dev/null || break; sleep 0.1; done
kill -0 "$keyval" 2>/dev/null && fail "keyval went on after zelut ended"
pane | grep -qF "Display Key Value" && fail "the terminal was not restored after SIGTERM to zelut"
echo "keyval on tmux: all checks passed"
