#!/usr/bin/env bash
# zelut screenshot of a PC that runs on a real terminal (tmux): the picture,
# decoded by netpbm's pngtopnm, is the one a headless run of the same screen
# draws, and the program goes on as if nothing happened.
set -euo pipefail
bin=$1
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux pngtopnm cmp

start() {
  stop
  socket="zelut-e2e-$$-shot-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "$bin/zelut run --pc $work/pc --clock '1999-12-31 23:59:07' keyval; echo \"EXITED:\$?\"; sleep 60"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
}

# The running PC's picture against a headless run typing `script` on a
# twin of the PC (a second session on the running one is refused): its own
# box holds diskettes of the same names, its C: is the same folder, so that
# the drive bay shows the same. Its clock starts at the time keyval's
# banner shows ($shown). Both at the aspect `$3` (square by default).
sameAsHeadless() {
  local name=$1 script=$2 aspect=${3:-square}
  "$bin/zelut" screenshot --pc "$work/pc" --aspect "$aspect" "$work/$name-running.png" ||
    fail "zelut screenshot failed ($name)"
  local status=0
  "$bin/zelut" run --pc "$work/twin" --clock "1999-12-31 $shown" --png "$work/$name-headless.png" \
    --aspect "$aspect" --keys "$script" keyval 2>/dev/null || status=$?
  [ "$status" -eq 3 ] || fail "the headless run ended with $status ($name)"
  pngtopnm "$work/$name-running.png" >"$work/$name-running.ppm" 2>/dev/null || fail "no PNG from zelut screenshot"
  pngtopnm "$work/$name-headless.png" >"$work/$name-headless.ppm" 2>/dev/null || fail "no PNG from the headless run"
  cmp -s "$work/$name-running.ppm" "$work/$name-headless.ppm" || fail "the running PC's picture differs ($name)"
}

"$bin/zelut" init --pc "$work/twin" >/dev/null || fail "no twin PC"
sed -i "s|^C = .*|C = \"$work/pc/c\"|" "$work/twin/config.toml"
grep -qF "C = \"$work/pc/c\"" "$work/twin/config.toml" || fail "the twin's C: is not the PC's"
start
waitFor "Display Key Value"
keys A
waitFor "the hex value of the key pressed was   :  41"
shown=$(pane | grep -ao "time = [0-9:]*" | head -n 1 | cut -d' ' -f3)
sameAsHeadless key A
sameAsHeadless key43 A 4:3
[ "$(head -c 11 "$work/key43-running.ppm" | tr '\n' ' ')" = "P6 720 540 " ] || fail "the 4:3 picture is not 720x540"
# The drive bay is on the screen while it is open.
keys F12
waitFor "Drive bay"
sameAsHeadless bay "A{F12}"
keys Escape
waitForGone "Drive bay"
keys Enter
waitForGone "the hex value of the key pressed was"
keys B
waitFor "the hex value of the key pressed was   :  42"
keys Escape
waitFor "EXITED:0"
# The PC no longer runs.
"$bin/zelut" screenshot --pc "$work/pc" "$work/after.png" 2>"$work/after.err" && fail "a screenshot of a PC that ended"
grep -qF "is not running" "$work/after.err" || fail "no reason given: $(cat "$work/after.err")"
echo "zelut screenshot on tmux: all checks passed"
