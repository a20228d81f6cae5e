# What the guest of floppy_guest.sh does with its drives, run by its /init
# (busybox sh) after /params.sh set typeKey (h or d, fmtddhd's type key),
# driveKind ("1.2M" or "360K"), fixedMinor (the minor of the fixed-format
# node of the diskette's shape) and clock. Each step says "guest: ..." on
# the console for the host to judge, and shows the final screen.

zelut init --pc /tmp/pc >/dev/null
sed -i "s/^\([AB]\) = \"1.2M\"/\1 = \"$driveKind\"/" /tmp/pc/config.toml
zelut insert --pc /tmp/pc A: /dev/fd0 && zelut insert --pc /tmp/pc B: /dev/fd1 && echo "guest: inserted"

run() { # NAME KEYS PROGRAM [ZELUT RUN OPTIONS...]
  name=$1 keys=$2 program=$3
  shift 3
  zelut run --pc /tmp/pc --clock "$clock" "$@" --keys "$keys" --screen "/tmp/$name" "$program"
  echo "guest: $name status $?"
  cat "/tmp/$name"
}

# The format of A: runs while another PC tries to take the drive it holds.
zelut init --pc /tmp/pc2 >/dev/null
zelut run --pc /tmp/pc --clock "$clock" --keys "a${typeKey}s{Esc}" fmtddhd >/dev/null 2>&1 &
format=$!
held=no
for _ in $(seq 500); do
  [ -d "/proc/$format" ] && ! grep -q "^State:.*Z" "/proc/$format/status" || break
  zelut insert --pc /tmp/pc2 A: /dev/fd0 2>/tmp/held || grep -q "in use by the PC in /tmp/pc," /tmp/held || continue
  held=yes
  break
done
wait "$format"
echo "guest: format status $?"
echo "guest: held $held"

run copy "ba{Enter}n" dskcopy
run protected "b${typeKey}s" fmtddhd

# The copy read back through a node of the diskette's fixed format, the
# source through a drive the PC write-protects.
mknod /dev/fixed b 2 "$fixedMinor"
run compare "{Enter}" dskcomp --drive A=/dev/fixed --drive B=/dev/fd1:ro
grep -q " \* successful disk compare" /tmp/compare && echo "guest: compared alike"
