#!/usr/bin/env bash
# Starts every program of the suite many times, looking for a crash at a
# start: headless with short key scripts, and on a real terminal (tmux),
# while another shell inserts and ejects diskettes of the same PC all the
# time. Meant for a build with -DZELUT_SANITIZE=ON, where a memory fault or
# undefined behaviour is a report and a fatal end; works on any build.
#
#   starts_hunt.sh BIN [HEADLESS_STARTS [TERMINAL_STARTS [JOBS]]]
#
# HEADLESS_STARTS and TERMINAL_STARTS are per program (defaults 200 and 20,
# rounded up to a multiple of JOBS), JOBS the runs at a time, each on a PC
# of its own (default 4). A start is a
# finding when it ends by a signal it was not sent, with a sanitizer's
# report, with an uncaught exception, or hangs. The tally of exit statuses
# and each finding's log are kept in $HUNT_KEEP when it is set, else (when
# there are findings) in a new folder named at the end; the last line counts
# the starts and the findings. Exit status 1 when there is a finding.
#
# The suite runs a few starts of each program (e2e.starts_hunt); the hunt
# proper is long and run by hand, e.g. on a build-asan folder:
#   tests/e2e/starts_hunt.sh build-asan/bin 300 60 4
set -uo pipefail
bin=$(cd "$1" && pwd)
headless=${2:-200}
terminal=${3:-20}
jobs=${4:-4}
source "$(dirname "$0")/../support/judges.sh"
requireJudges tmux mformat mcopy mmd pgrep
programs=(utilmenu fmt360 autofmt fmtddhd dskcopy dskcomp fmtcopy showbpb showdbt qdir keyval vollabel
  eraseall bkhdisk bkdir bklarge rslarge filecm txtconv lptext lpany recedit)
work=$(mktemp -d)
keep=${HUNT_KEEP:-$work/keep}
mkdir -p "$keep"
export LANG=C.UTF-8
export ASAN_OPTIONS="detect_leaks=0:exitcode=86:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1"
cleanup() {
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
  for s in "$work"/socket-*; do [ -e "$s" ] && tmux -L "$(basename "$s")" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# Short scripts: nothing, the usual ends, a key or two, the drive bay, and
# media changes inside the script. IMG stands for a diskette of the PC.
scripts=("" "{Esc}" "{Esc}{Esc}" "{Enter}" "a" "b" "q" "n" "y{Esc}" "{F12}{Esc}" "{F12}x{Esc}{Esc}"
  "{insert A: IMG}{Esc}" "{eject A:}{Enter}{Esc}" "{Enter}{Enter}{Esc}" "{F1}{Esc}" "1{Esc}")

# PC n: its own folder; in its box a 360 KB diskette with a few files (in
# A:), a 1.2 MB one with a hundred files and a folder (in B:), a new
# diskette never formatted and a file of junk, for the inserts.
makePc() {
  local pc=$work/pc$1
  "$bin/zelut" init --pc "$pc" >/dev/null || return 1
  local box=$pc/diskettes
  mformat -C -f 360 -v one -i "$box/one.img" :: >/dev/null 2>&1
  for f in A.TXT B.DAT C.BIN; do printf 'one %s\n' "$f" | mcopy -i "$box/one.img" - "::$f"; done
  mformat -C -f 1200 -v two -i "$box/two.img" :: >/dev/null 2>&1
  mmd -i "$box/two.img" ::SUB
  for f in $(seq 100); do printf 'two %s\n' "$f" | mcopy -i "$box/two.img" - "::F$f.TXT"; done
  : >"$box/three.img"
  head -c 5000 /dev/urandom >"$box/four.img"
  "$bin/zelut" insert --pc "$pc" A: one.img >/dev/null
  "$bin/zelut" insert --pc "$pc" B: two.img >/dev/null
}

# The other shell: insert, eject and swap diskettes of PC n until killed;
# meanwhile files come and go in drive C's folder, an entry of the PC goes
# now and then, so that the next command mends it (a new file renamed over
# the name) while a program may be listing the folder, and now and then
# config.toml is for a moment one that no reader must crash on (a table
# header of a million dotted parts), which a program meets when it changes
# a diskette.
changeMedia() {
  local pc=$work/pc$1 images=(one.img two.img three.img four.img) i=0
  cp "$pc/config.toml" "$work/good$1.toml"
  while :; do
    if [ $((RANDOM % 20)) = 0 ]; then
      cp "$work/deep.toml" "$pc/config.toml.new" && mv "$pc/config.toml.new" "$pc/config.toml"
      sleep 0.$((RANDOM % 3))
      cp "$work/good$1.toml" "$pc/config.toml.new" && mv "$pc/config.toml.new" "$pc/config.toml"
    fi
    printf 'x' >"$pc/c/new file with a long name $((RANDOM % 20)).txt"
    rm -f "$pc/c/new file with a long name $((RANDOM % 20)).txt"
    [ $((RANDOM % 8)) = 0 ] && rm -f "$pc/c/${programs[$((RANDOM % ${#programs[@]}))]}"
    for drive in A: B:; do
      "$bin/zelut" insert --pc "$pc" "$drive" "${images[$((i % 4))]}" >/dev/null 2>&1
      i=$((i + 1))
      sleep 0.0$((RANDOM % 5))
      [ $((RANDOM % 4)) = 0 ] && "$bin/zelut" eject --pc "$pc" "$drive" >/dev/null 2>&1
    done
  done
}

# Whether a start that ended with `status` and wrote `log` is a finding.
finding() {
  local status=$1 log=$2
  grep -qE "AddressSanitizer|LeakSanitizer|runtime error:|terminate called|ended by signal" "$log" && return 0
  [ "$status" -ge 124 ] && [ "$status" != 143 ]  # 124: a hang (timeout); 143: sent SIGTERM
}

# Keeps the log of a finding: what ran (`kind`, `program`, `what`) and how it ended.
keepFinding() {
  local kind=$1 program=$2 what=$3 status=$4 log=$5
  local name="$keep/$kind-$program-$RANDOM$RANDOM.log"
  { echo "$kind start of $program ($what): status $status"; cat "$log"; } >"$name"
  echo "FINDING $kind $program ($what) status $status: $name"
}

# Headless starts of every program on PC n, `count` each, in turns.
headlessStarts() {
  local n=$1 count=$2 pc=$work/pc$1 log=$work/log$1 round program script status
  for round in $(seq "$count"); do
    for program in "${programs[@]}"; do
      script=${scripts[$((RANDOM % ${#scripts[@]}))]}
      script=${script//IMG/$pc/diskettes/three.img}
      timeout -k 5 60 "$bin/zelut" run --pc "$pc" --keys "$script" "$program" >"$log" 2>&1 </dev/null
      status=$?
      echo "headless $program $status" >>"$work/tally$n"
      finding "$status" "$log" && keepFinding headless "$program" "keys $script" "$status" "$log"
    done
  done
}

# Starts on a terminal: tmux runs `zelut run PROGRAM` in a pane of 80x25 (or
# another size, down to one cell, now and then; with one of several TERMs
# and locales); at once or after a moment the hunt presses a
# few keys (a drive letter, Enter, F12 for the drive bay) and resizes the
# window, then presses Esc a few times, and ends with SIGTERM a program
# still running 3 s later.
# Keys, each entry sent at once: a drive letter, Enter, the drive bay's
# insert and eject.
terminalKeys=(Escape a b c Enter Down Space y n F12 "F12 i Enter" "F12 i Down Enter Escape" "F12 x Escape")
pauses=(0 0 0.01 0.05 0.1 0.3)
terms=(tmux-256color screen screen-256color xterm xterm-256color vt100 linux)
colourterms=("" "" truecolor)
languages=(C.UTF-8 C.UTF-8 C)
widths=(1 2 5 10 40 79 80 81 132 200)
heights=(1 2 3 10 24 25 26 60)
terminalStarts() {
  local n=$1 count=$2 pc=$work/pc$1 socket=hunt-$$-$1 log=$work/tlog$1 round program status
  touch "$work/socket-$socket"
  for round in $(seq "$count"); do
    for program in "${programs[@]}"; do
      local width=80 height=25
      [ $((RANDOM % 3)) = 0 ] && width=${widths[$((RANDOM % ${#widths[@]}))]} &&
        height=${heights[$((RANDOM % ${#heights[@]}))]}
      rm -f "$work/status$n"
      tmux -L "$socket" -f /dev/null new-session -d -s hunt -x "$width" -y "$height" \
        "env ZELUT_PC=$pc ASAN_OPTIONS=$ASAN_OPTIONS TERM=${terms[$((RANDOM % ${#terms[@]}))]} \
        COLORTERM=${colourterms[$((RANDOM % 3))]} LANG=${languages[$((RANDOM % 3))]} \
        $bin/zelut run $program 2>$log; echo \$? >$work/status$n"
      for _ in $(seq $((1 + RANDOM % 4))); do
        sleep "${pauses[$((RANDOM % ${#pauses[@]}))]}"
        # shellcheck disable=SC2086 # an entry is several keys
        tmux -L "$socket" send-keys -t hunt ${terminalKeys[$((RANDOM % ${#terminalKeys[@]}))]} 2>/dev/null
        [ $((RANDOM % 3)) = 0 ] && tmux -L "$socket" resize-window -t hunt -x "${widths[$((RANDOM % ${#widths[@]}))]}" \
          -y "${heights[$((RANDOM % ${#heights[@]}))]}" 2>/dev/null
      done
      for _ in 1 2 3; do
        sleep 0.1
        tmux -L "$socket" send-keys -t hunt Escape 2>/dev/null
      done
      local waited=0
      while [ ! -s "$work/status$n" ] && [ $waited -lt 30 ]; do sleep 0.1; waited=$((waited + 1)); done
      if [ ! -s "$work/status$n" ]; then
        local shell
        shell=$(tmux -L "$socket" display-message -p -t hunt '#{pane_pid}' 2>/dev/null)
        for pid in $(pgrep -P "$shell"); do kill -TERM "$pid" 2>/dev/null; done
        waited=0
        while [ ! -s "$work/status$n" ] && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
      fi
      status=$(cat "$work/status$n" 2>/dev/null || echo 124)
      tmux -L "$socket" kill-server 2>/dev/null
      echo "terminal $program $status" >>"$work/tally$n"
      finding "$status" "$log" && keepFinding terminal "$program" "${width}x$height" "$status" "$log"
    done
  done
}

for n in $(seq "$jobs"); do makePc "$n" || { echo "cannot make PC $n"; exit 1; }; done
{
  printf '[a'
  head -c 999999 /dev/zero | tr '\0' '\n' | sed 's/^/.a/' | tr -d '\n'
  printf ']\n'
} >"$work/deep.toml"
changers=()
for n in $(seq "$jobs"); do
  changeMedia "$n" &
  changers+=($!)
done
workers=()
perJob=$(((headless + jobs - 1) / jobs))
terminalPerJob=$(((terminal + jobs - 1) / jobs))
for n in $(seq "$jobs"); do
  (headlessStarts "$n" "$perJob"; terminalStarts "$n" "$terminalPerJob") &
  workers+=($!)
done
wait "${workers[@]}"
kill "${changers[@]}" 2>/dev/null
wait 2>/dev/null
cat "$work"/tally* >"$keep/tally.txt"
echo "statuses by program and kind (starts):"
sort "$keep/tally.txt" | uniq -c | awk '{print "  " $2 " " $3 " status " $4 ": " $1}' >"$keep/summary.txt"
cat "$keep/summary.txt"
findings=$(find "$keep" -name '*.log' | wc -l)
if [ -z "${HUNT_KEEP:-}" ] && [ "$findings" != 0 ]; then
  kept=$(mktemp -d)
  cp -r "$keep"/. "$kept"
  keep=$kept
fi
echo "starts: $(wc -l <"$keep/tally.txt") ($(grep -c '^headless' "$keep/tally.txt") headless," \
  "$(grep -c '^terminal' "$keep/tally.txt") on a terminal); findings: $findings" \
  "$([ -n "${HUNT_KEEP:-}" ] || [ "$findings" != 0 ] && echo "(in $keep)")"
[ "$findings" = 0 ]
