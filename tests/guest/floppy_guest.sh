#!/usr/bin/env bash
# Real diskette drives through Linux's floppy driver, in a QEMU guest:
# Debian's kernel with its floppy module and an initramfs of busybox and our
# zelut boot with two 5 1/4-inch drives on image files, the second one
# write-protected. Inside (guest_work.sh), the diskettes go into A: and B:
# with `zelut insert`, fmtddhd formats the one in /dev/fd0 (which another PC
# finds held meanwhile), dskcopy copies the one in /dev/fd1 onto it, a
# format of /dev/fd1 fails as on a write-protected diskette, and dskcomp
# finds the copy, read through a node of its fixed format, like its source.
# On the host, fsck.fat and mtools judge the images, and the same work on
# raw images must give the same system area and files (the emulated
# controller fills formatted sectors with zeros, where a raw image holds the
# fill byte). The cases run side by side, a guest each.
#
# Usage: floppy_guest.sh BIN_DIR [CASE...]; a case is "hd" (1.2 MB media
# in 1.2 MB drives) or "dd" (360 KB media in drives set to the 360 KB kind,
# 250 kbps: QEMU's 720 KB 5 1/4-inch medium, whose first half holds the
# diskette, as the driver reads cylinder c from the image's cylinder c). The
# other 360 KB path, double-stepping at 300 kbps in a 1.2 MB drive, cannot
# run here: the driver's first command at 300 kbps never ends on QEMU's
# controller (see the README).
# Skips (status 77) without QEMU, the kernel package or busybox-static, and
# fails instead under CI.
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(hd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/judges.sh
source "$here/../support/judges.sh"

skip() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $*"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

requireJudges fsck.fat mdir mcopy cpio gzip strip cmp
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 missing (Debian package qemu-system-x86)"
kernel=$(find /boot -maxdepth 1 -name 'vmlinuz-*' 2>/dev/null | sort -V | tail -n 1)
[ -n "$kernel" ] || skip "no kernel in /boot (Debian package linux-image-amd64)"
release=${kernel#/boot/vmlinuz-}
module=$(find "/lib/modules/$release" -name 'floppy.ko*' 2>/dev/null | head -n 1)
[ -n "$module" ] || skip "no floppy module for kernel $release (Debian package linux-image-amd64)"
busybox=$(command -v busybox || true)
[ -n "$busybox" ] && ! ldd "$busybox" >/dev/null 2>&1 ||
  skip "no static busybox (Debian package busybox-static)"
[ -r "$kernel" ] || skip "$kernel cannot be read"

work=$(mktemp -d)
trap '[ -n "${ZELUT_GUEST_KEEP:-}" ] || rm -rf "$work"' EXIT
clock="2001-02-03 04:05:06"

# The initramfs: busybox, the module (decompressed here where Debian
# compressed it), zelut stripped, its default PC's files, and /init.
root="$work/root"
mkdir -p "$root"/{bin,lib,proc,sys,dev,tmp,zelut/bin,zelut/share}
cp "$busybox" "$root/bin/busybox"
case "$module" in
  *.xz) xz -dc "$module" >"$root/lib/floppy.ko" ;;
  *.zst) zstd -qdc "$module" >"$root/lib/floppy.ko" ;;
  *.gz) gzip -dc "$module" >"$root/lib/floppy.ko" ;;
  *) cp "$module" "$root/lib/floppy.ko" ;;
esac
strip -s -o "$root/zelut/bin/zelut" "$bin/zelut"
cp -r "$bin/../share/zelut" "$root/zelut/share/"
cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /lib/floppy.ko
for _ in $(seq 50); do [ -b /dev/fd1 ] && break; sleep 0.1; done
export PATH=/bin:/zelut/bin TERM=vt100 LANG=C.UTF-8
. /params.sh
. /work.sh
echo "guest: done"
sync
poweroff -f
EOF
chmod +x "$root/init"

# Runs `zelut run` on the host on raw images, as the guest runs it on drives.
hostRun() { # PC SCRIPT PROGRAM DRIVES...
  local pc=$1 keys=$2 program=$3
  shift 3
  local args=()
  for drive in "$@"; do args+=(--drive "$drive"); done
  "$bin/zelut" run --pc "$pc" --clock "$clock" "${args[@]}" --keys "$keys" --screen "$pc.screen" "$program" || true
}

# The diskette with files that is copied: made by our format on a raw image,
# its files put on by mtools.
makeSource() { # DIR TYPEKEY
  : >"$1/source.img"
  hostRun "$1/hostpc" "a$2s{Esc}" fmtddhd "A=$1/source.img"
  head -c 20000 /dev/urandom >"$1/RANDOM.BIN"
  printf 'a text file\r\n' >"$1/READ.ME"
  mcopy -i "$1/source.img" "$1/RANDOM.BIN" "$1/READ.ME" :: || fail "mcopy onto the source"
}

# The same of two images, byte for byte but where the first holds zeros and
# the second the fill byte F6h (cmp -l shows octal 366): a formatted sector
# nothing wrote since.
sameButFill() { # GUEST RAW
  { cmp -l "$1" "$2" || true; } | awk '$2 != 0 || $3 != 366 { bad = 1 } END { exit bad }'
}

# The judges of one image: fsck.fat finds nothing but the label our formats
# leave in the root directory alone, and mtools reads the files of the
# source.
judge() { # DIR IMAGE WHAT
  fsck.fat -n "$2" >"$1/fsck.out" 2>&1 || true
  if grep -vE "^fsck\.fat |^Leaving filesystem unchanged\.|: [0-9]+ files, |^Volume label '.*' stored in root \
directory and label '' stored in boot sector and different\.|^  Auto-copying volume label|^$" "$1/fsck.out"; then
    fail "$3: fsck.fat finds faults"
  fi
  [ "$(mdir -i "$2" -a :: | grep -v '^ Volume')" = "$(mdir -i "$1/source.img" -a :: | grep -v '^ Volume')" ] ||
    fail "$3: mdir lists other files than on the source"
  local file
  for file in RANDOM.BIN READ.ME; do
    mcopy -n -i "$2" "::$file" "$1/out.$file" && cmp -s "$1/out.$file" "$1/$file" ||
      fail "$3: $file differs from the file put on the source"
  done
}

# Fails unless the guest said "guest: LINE".
guestSaid() { # DIR LINE WHAT
  grep -q "guest: $2" "$1/console.log" && return 0
  cat "$1/console.log"
  fail "$3"
}

runCase() { # CASE
  local name=$1 dir="$work/$1" typeKey size imageBytes driveKind fixedMinor
  case "$name" in
    hd) typeKey=h size=1228800 imageBytes=1228800 driveKind=1.2M fixedMinor=8 ;;  # fd0h1200
    dd) typeKey=d size=368640 imageBytes=737280 driveKind=360K fixedMinor=4 ;;    # fd0d360
    *) fail "no case $name" ;;
  esac
  mkdir -p "$dir"
  makeSource "$dir" "$typeKey"
  cp "$dir/source.img" "$dir/fd1.img"
  truncate -s "$imageBytes" "$dir/fd1.img"
  head -c "$imageBytes" /dev/zero >"$dir/fd0.img"
  # The same work on raw images: a format of A:, a copy from B: onto it.
  : >"$dir/raw0.img"
  cp "$dir/source.img" "$dir/raw1.img"
  hostRun "$dir/hostpc" "a${typeKey}s{Esc}" fmtddhd "A=$dir/raw0.img"
  hostRun "$dir/hostpc" "ba{Enter}n" dskcopy "A=$dir/raw0.img" "B=$dir/raw1.img"

  cp -a "$root" "$dir/root"
  cp "$here/guest_work.sh" "$dir/root/work.sh"
  printf 'typeKey=%s driveKind=%s fixedMinor=%s clock="%s"\n' "$typeKey" "$driveKind" "$fixedMinor" "$clock" \
    >"$dir/root/params.sh"
  (cd "$dir/root" && find . | cpio -o -H newc --quiet | gzip -1) >"$dir/initrd.gz"
  local drives=() unit protect
  for unit in 0 1; do
    protect=""
    [ "$unit" = 0 ] || protect=",readonly=on"
    drives+=(-drive "if=none,id=f$unit,format=raw,file=$dir/fd$unit.img$protect"
      -device "floppy,drive=f$unit,unit=$unit,drive-type=120")
  done
  local started=$SECONDS
  timeout 90 qemu-system-x86_64 -accel tcg -m 256 -nographic -no-reboot -net none -kernel "$kernel" \
    -initrd "$dir/initrd.gz" -append "console=ttyS0 quiet panic=-1" "${drives[@]}" </dev/null \
    >"$dir/console.log" 2>&1 || true
  echo "$name: the guest ran $((SECONDS - started)) s"
  truncate -s "$size" "$dir/fd0.img" "$dir/fd1.img"
  guestSaid "$dir" "done" "$name: the guest did not finish its work"
  guestSaid "$dir" "inserted" "$name: zelut insert refused the drives"
  guestSaid "$dir" "format status 0" "$name: fmtddhd on /dev/fd0 failed"
  guestSaid "$dir" "held yes" "$name: another PC could take /dev/fd0 while fmtddhd formatted it"
  guestSaid "$dir" "copy status 0" "$name: dskcopy from /dev/fd1 to /dev/fd0 failed"
  guestSaid "$dir" "protected status 3" "$name: fmtddhd on the write-protected /dev/fd1 did not wait at its error"
  grep -q "error(s) while formatting" "$dir/console.log" ||
    fail "$name: fmtddhd showed no format error on the write-protected /dev/fd1"
  guestSaid "$dir" "compare status 3" "$name: dskcomp through the fixed-format node did not ask for more"
  guestSaid "$dir" "compared alike" "$name: dskcomp through the fixed-format node found the copy unlike its source"
  judge "$dir" "$dir/raw0.img" "$name: the raw copy"
  judge "$dir" "$dir/fd0.img" "$name: the copy through the driver"
  cmp -s "$dir/fd1.img" "$dir/source.img" || fail "$name: the write-protected source changed"
  local system
  system=$(((1 + 2 * $(od -An -tu2 -j22 -N2 "$dir/raw0.img") + $(od -An -tu2 -j17 -N2 "$dir/raw0.img") / 16) * 512))
  cmp -s -n "$system" "$dir/fd0.img" "$dir/raw0.img" ||
    fail "$name: the system area differs from the same work on a raw image"
  sameButFill "$dir/fd0.img" "$dir/raw0.img" || {
    cmp -l "$dir/fd0.img" "$dir/raw0.img" | head -n 5
    fail "$name: the diskette differs from the same work on a raw image beyond the fill of formatted sectors"
  }
  echo "$name: passed"
}

pids=()
for name in "${cases[@]}"; do
  runCase "$name" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
