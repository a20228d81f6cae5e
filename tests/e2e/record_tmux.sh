#!/usr/bin/env bash
# zelut run --record and zelut --record on a real terminal (tmux): the keys
# typed and the drive bay's changes are written as a key script, kept when
# the program is killed or crashes, or zelut itself ends by a signal;
# typed by a headless run on a twin of the PC (a copy made before the
# recorded run), the script gives the screen tmux showed last, cell by
# cell, characters and attributes, and the same diskette image, which
# fsck.fat judges. The banners' time stamps are left out of the comparison,
# and the replay's clock starts when the recorded run wrote the diskette's
# label: a recorded run's clock runs in real time, a headless one's does
# not. The recording is written into a FIFO as keys come and through a
# link, as the other outputs are.
set -euo pipefail
bin=$1
# shellcheck source=tests/e2e/tmuxlib.sh
source "$(dirname "$0")/tmuxlib.sh"
requireJudges tmux pgrep python3 fsck.fat cmp

# A shell in an 80x25 window that runs `$1` with exact CGA colours.
start() {
  stop
  socket="zelut-record-$$-$RANDOM"
  tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "env COLORTERM=truecolor TERM=tmux-256color $1; echo \"EXITED:\$?\"; sleep 60"
  tmux -L "$socket" set-option -t e2e escape-time 0 >/dev/null
}

# The pane as --screen and --attrs write a screen: 25 lines of 80
# characters, and 25 lines of 80 attributes in hex, read from the colours
# and blinking of each cell (capture-pane -e).
paneDumps() {
  tmux -L "$socket" capture-pane -p -e -N -t e2e >"$work/pane.sgr"
  python3 - "$work/pane.sgr" "$1" "$2" <<'PY'
import re, sys
palette = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
           (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
           (255, 85, 255), (255, 255, 85), (255, 255, 255)]
fg, bg, blink = 7, 0, False
texts, attrs = [], []
for line in open(sys.argv[1], encoding="utf-8").read().split("\n")[:25]:
    text, attr = "", ""
    for sgr, char in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
        if char:
            text += char
            attr += "%02X" % (((bg & 7) | (8 if blink or bg > 7 else 0)) << 4 | fg)
            continue
        codes = [int(c) if c else 0 for c in sgr.split(";")]
        while codes:
            code = codes.pop(0)
            if code in (38, 48) and codes[:1] == [2]:
                colour = palette.index(tuple(codes[1:4]))
                codes = codes[4:]
                if code == 38: fg = colour
                else: bg = colour
            elif code == 0: fg, bg, blink = 7, 0, False
            elif code == 5: blink = True
            elif code == 25: blink = False
    texts.append(text)
    attrs.append(attr)
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(texts) + "\n")
open(sys.argv[3], "w").write("\n".join(attrs) + "\n")
PY
}

# The pane's dumps ($1 screen, $2 attributes) against the replay's ($3,
# $4), cell by cell: every character but the digits of the banners' time
# stamps, every background and blink bit, and the foreground of every cell
# that is not blank (a terminal shows no foreground on a blank, and the
# screen's renderer sends none there).
sameCells() {
  python3 - "$@" <<'PY' || fail "the replay's screen is not the terminal's"
import re, sys
def lines(path):
    return open(path, encoding="utf-8").read().split("\n")[:25]
def untimed(line):
    return re.sub(r"time = \d\d:\d\d:\d\d", "time = --:--:--", line)
pane, paneAttrs, replay, replayAttrs = (lines(path) for path in sys.argv[1:5])
for row in range(25):
    if untimed(pane[row]) != untimed(replay[row]):
        sys.exit("row %d: the terminal shows\n%s\nthe replay\n%s" % (row, pane[row], replay[row]))
    for column, char in enumerate(replay[row]):
        shown, replayed = paneAttrs[row][2 * column:2 * column + 2], replayAttrs[row][2 * column:2 * column + 2]
        if shown[0] != replayed[0] or (char.strip() and shown[1] != replayed[1]):
            sys.exit("row %d column %d (%r): the terminal shows attribute %s, the replay %s" % (row, column, char, shown, replayed))
PY
}

# The process of program $1 below the shell of the pane.
pidOf() {
  local shell zelut
  shell=$(tmux -L "$socket" display-message -p -t e2e '#{pane_pid}')
  zelut=$(pgrep -P "$shell" -x zelut) || fail "no zelut process"
  pgrep -P "$zelut" -x "$1" || fail "no $1 process below zelut"
}

# Ends the recorded run by killing its program with signal $2 ($1 the
# program): the recording is in place all the same, its temporary file gone.
killRecorded() {
  kill "-$2" "$(pidOf "$1")"
  waitFor "EXITED:"
  [ -f "$3" ] || fail "no recording $3 after $1 was killed by SIG$2"
  [ -z "$(find "$work" -maxdepth 1 -name ".$(basename "$3").*")" ] || fail "a temporary recording stayed beside $3"
}

# The DOS time of the first root directory entry of a 360 KB image (the
# label fmt360 writes), as --clock takes it.
labelTime() {
  python3 -c '
import sys
d = open(sys.argv[1], "rb").read()[5 * 512 + 22:5 * 512 + 26]
t, day = d[0] | d[1] << 8, d[2] | d[3] << 8
print("%04d-%02d-%02d %02d:%02d:%02d" % (1980 + (day >> 9), day >> 5 & 15, day & 31, t >> 11, t >> 5 & 63, (t & 31) * 2))
' "$1"
}

# fsck.fat's complaints about image $1 beyond its note that a DOS 3.3 boot
# sector has no label field; fails when there are any, or no report at all.
fsckSound() {
  local report
  report=$(fsck.fat -n "$1" 2>&1) || true
  grep -qF " files, " <<<"$report" || fail "fsck.fat cannot read $1: $report"
  ! grep -vE "^fsck.fat |^Volume label 'Formatted' stored in root|Auto-copying volume label|Leaving filesystem unchanged| files, |^ *$" \
    <<<"$report" || fail "fsck.fat finds faults in $1"
}

replay() { # replay NAME TWIN PROGRAM CLOCK: the recording NAME.keys typed headless on TWIN
  local status=0
  "$bin/zelut" run --pc "$work/$2" --clock "$4" --keys-file "$work/$1.keys" --screen "$work/$1.screen" \
    --attrs "$work/$1.attrs" "$3" 2>"$work/$1.err" || status=$?
  [ "$status" -eq 3 ] || fail "the replay of $1 ended with $status: $(cat "$work/$1.err")"
}

"$bin/zelut" init --pc "$work/pc" >/dev/null || fail "no PC"
"$bin/zelut" disk new "$work/pc/diskettes/blank.img" || fail "no new diskette"
cp -a "$work/pc" "$work/twin"

# At fmt360's drive question: the drive bay (F12) inserts IMAGE into A:,
# picked by the keys PICK, then a standard format of A:, up to the next
# pass's question (with no reply echoed after it).
bayInsertAndFormat() {
  local image=$1
  shift
  keys F12
  waitFor "Drive bay"
  keys i
  waitFor "Insert into A:"
  keys "$@"
  waitFor "$image is in A:"
  keys Escape
  waitForGone "Drive bay"
  keys a
  waitFor "quick or standard format"
  keys s
  waitForGone "quick or standard format"
  for _ in $(seq 100); do pane | grep -q "or press esc to stop : *│" && break; sleep 0.1; done
  pane | grep -q "or press esc to stop : *│" || fail "fmt360 never asked again"
}

# fmt360: the bay inserts blank.img (the box's first image) into A:, then a
# standard format of it; fmt360 asks for the drive again when SIGKILL ends it.
start "$bin/zelut run --pc $work/pc --clock '2001-02-03 04:05:06' --record $work/fmt.keys fmt360"
waitFor "or press esc to stop :"
bayInsertAndFormat blank.img Enter
paneDumps "$work/fmt.pane.screen" "$work/fmt.pane.attrs"
killRecorded fmt360 KILL "$work/fmt.keys"
grep -qF "{insert A: blank.img}" "$work/fmt.keys" || fail "the bay's insert is not recorded: $(cat "$work/fmt.keys")"
grep -q "F12\|{Esc}" "$work/fmt.keys" && fail "the bay's own keys are recorded: $(cat "$work/fmt.keys")"
fsckSound "$work/pc/diskettes/blank.img"
replay fmt twin fmt360 "$(labelTime "$work/pc/diskettes/blank.img")"
grep -qF "waiting for DOS 07h" "$work/fmt.err" || fail "the replay did not end at fmt360's question: $(cat "$work/fmt.err")"
sameCells "$work/fmt.pane.screen" "$work/fmt.pane.attrs" "$work/fmt.screen" "$work/fmt.attrs"
cmp "$work/pc/diskettes/blank.img" "$work/twin/diskettes/blank.img" || fail "the replayed diskette differs"
fsckSound "$work/twin/diskettes/blank.img"

# The launcher starts fmt360, whose own drive bay (in the launcher's child)
# puts disk1.img into A:, formats it and ends with Esc; then keyval, the
# code, Enter and keyval's key typed in one go (keys typed ahead of EXEC);
# keyval ends with Esc; the launcher dies of SIGSEGV at its next question.
# Keys of all three processes are in the recording, in order.
rm -rf "$work/twin2"
cp -a "$work/pc" "$work/twin2"
start "env ZELUT_PC=$work/pc $bin/zelut --record $work/menu.keys"
waitFor "press enter to display list of utilities"
keys Enter
waitFor "10  show key values"
keys 0 1 Enter
waitFor "or press esc to stop :"
bayInsertAndFormat disk1.img Down Enter
keys Escape
waitFor "press enter for more, esc to end"
keys Enter
waitFor "press enter to display list of utilities"
keys Enter
waitFor "10  show key values"
keys 1 0 Enter Q
waitFor "the hex value of the key pressed was   :  51"
keys Escape
waitFor "press enter for more, esc to end"
waitForGone "Display Key Value"
paneDumps "$work/menu.pane.screen" "$work/menu.pane.attrs"
killRecorded utilmenu SEGV "$work/menu.keys"
[ "$(tr -d '\n' <"$work/menu.keys")" = "{Enter}01{Enter}{insert A: disk1.img}as{Esc}{Enter}{Enter}10{Enter}Q{Esc}" ] ||
  fail "the launcher's recording: $(cat "$work/menu.keys")"
grep -q "date = " "$work/menu.pane.screen" && fail "the launcher's last screen shows a date, which the replay's clock must match"
fsckSound "$work/pc/diskettes/disk1.img"
replay menu twin2 utilmenu "$(labelTime "$work/pc/diskettes/disk1.img")"
sameCells "$work/menu.pane.screen" "$work/menu.pane.attrs" "$work/menu.screen" "$work/menu.attrs"
cmp "$work/pc/diskettes/disk1.img" "$work/twin2/diskettes/disk1.img" || fail "the diskette formatted from the launcher differs"
fsckSound "$work/twin2/diskettes/disk1.img"

# zelut itself ended by a signal (the terminal hanging up, a kill of the
# job): the recording is in place before zelut dies of it.
for signal in TERM HUP; do
  rm -f "$work/key.keys"
  start "$bin/zelut run --pc $work/pc --record $work/key.keys keyval"
  waitFor "Display Key Value"
  keys A
  waitFor "the hex value of the key pressed was   :  41"
  shell=$(tmux -L "$socket" display-message -p -t e2e '#{pane_pid}')
  kill "-$signal" "$(pgrep -P "$shell" -x zelut)"
  waitFor "EXITED:"
  [ "$(cat "$work/key.keys" 2>/dev/null)" = "A" ] || fail "zelut killed by SIG$signal lost the recording"
  [ -z "$(find "$work" -maxdepth 1 -name ".key.keys.*")" ] || fail "a temporary recording stayed after SIG$signal"
done

# Written as the other outputs are: into a FIFO as the keys come (its
# reader sees them while the program runs), through a link that stays.
mkfifo "$work/fifo"
cat "$work/fifo" >"$work/fifo.out" &
reader=$!
start "$bin/zelut run --pc $work/pc --record $work/fifo keyval"
waitFor "Display Key Value"
keys B
waitFor "the hex value of the key pressed was   :  42"
for _ in $(seq 100); do [ "$(cat "$work/fifo.out")" = "B" ] && break; sleep 0.1; done
[ "$(cat "$work/fifo.out")" = "B" ] || fail "the FIFO's reader did not get the key as it was typed"
kill -KILL "$(pidOf keyval)"
waitFor "EXITED:"
wait "$reader" || fail "the FIFO's reader failed"
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
echo old >"$work/target.keys"
ln -s target.keys "$work/link.keys"
start "$bin/zelut run --pc $work/pc --record $work/link.keys keyval"
waitFor "Display Key Value"
keys C
waitFor "the hex value of the key pressed was   :  43"
kill -KILL "$(pidOf keyval)"
waitFor "EXITED:"
[ -L "$work/link.keys" ] || fail "the link did not stay"
[ "$(cat "$work/target.keys")" = "C" ] || fail "the link was not followed"
# A recording that cannot be made stops the run before it starts.
start "$bin/zelut run --pc $work/pc --record $work/missing/x.keys keyval"
waitFor "EXITED:1"
pane | grep -qF "cannot write $work/missing/x.keys" || fail "the refused recording is not named"

echo "recording on tmux: all checks passed"
