# What the tmux end-to-end scripts share: one tmux server on a socket of its
# own (session "e2e"), a work folder, and waits on what the pane shows.
# The script sets `socket` in its start function and sources this first.
socket=""
work=$(mktemp -d)
# The programs draw for the locale and NO_COLOR they find; the scripts
# that test other locales and wishes set them for their program alone.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE NO_COLOR
stop() { [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true; }
trap 'stop; rm -rf "$work"' EXIT

# shellcheck source=tests/support/judges.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/judges.sh"

fail() { echo "FAIL: $*"; echo "--- pane:"; pane; exit 1; }
pane() { tmux -L "$socket" capture-pane -p -t e2e; }
# Waits until the pane shows the text (a fixed string), at most 10 s.
waitFor() {
  for _ in $(seq 100); do pane | grep -qF -- "$1" && return 0; sleep 0.1; done
  fail "the terminal never showed '$1'"
}
# Waits until the pane no longer shows the text.
waitForGone() {
  for _ in $(seq 100); do pane | grep -qF -- "$1" || return 0; sleep 0.1; done
  fail "the terminal kept showing '$1'"
}
row() { pane | sed -n "$(($1 + 1))p"; }
keys() { tmux -L "$socket" send-keys -t e2e "$@"; }
