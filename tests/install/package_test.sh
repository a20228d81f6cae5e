#!/usr/bin/env bash
# The Debian package: CPack builds it (at most SIZE_LIMIT_KB installed,
# 12 MB by default; "none" for a sanitized build, whose executable carries
# the sanitizers' run time), dpkg -i installs it, the installed
# zelut runs (its version, a headless keyval, the launcher), man renders its
# page, and dpkg -r removes every file. It needs root (or sudo without a
# password) and a machine without zelut installed; else it is skipped, and
# under CI it fails.
set -euo pipefail
build=$1
version=$2
size_limit_kb=${3:-12288}
# shellcheck source=tests/install/installlib.sh
source "$(dirname "$0")/installlib.sh"
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"
requireJudges cpack dpkg dpkg-deb dpkg-shlibdeps man

skip() {
  if [ -n "${CI:-}" ]; then fail "$*"; fi
  echo "SKIP: $*"
  exit 77
}
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  skip "installing the package needs root or sudo without a password"
fi
dpkg-query -W -f='${Status}' zelut 2>/dev/null | grep -q "ok installed" &&
  skip "zelut is installed on this machine already; the test would replace and remove it"

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$work/package/zelut_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb: $(ls "$work/package")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -qF "console-data" || fail "the package does not depend on the screen's font: '$depends'"
# One executable and the programs' names as links: a few MB, counted once.
size=$(dpkg-deb -f "$deb" Installed-Size)
if [ "$size_limit_kb" != none ] && [ "$size" -gt "$size_limit_kb" ]; then
  fail "the package says it takes $size KB installed, more than $size_limit_kb KB"
fi

installed=""
removeInstalled() { [ -z "$installed" ] || "${sudo[@]}" dpkg -r zelut >/dev/null 2>&1 || true; }
trap 'removeInstalled; rm -rf "$work"' EXIT
"${sudo[@]}" dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
installed=yes
[ "$(command -v zelut)" = /usr/bin/zelut ] || fail "zelut is not /usr/bin/zelut on the PATH"
HOME=$work/home checkInstalled /usr "$version"
man --warnings -l /usr/share/man/man1/zelut.1.gz 2>"$work/warnings" >/dev/null || fail "man cannot render the page"
[ -s "$work/warnings" ] && fail "man warns: $(cat "$work/warnings")"
[ "$(man -w zelut)" = /usr/share/man/man1/zelut.1.gz ] || fail "man zelut does not find the page"

"${sudo[@]}" dpkg -r zelut >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
installed=""
dpkg-query -W -f='${Status}' zelut 2>/dev/null | grep -q "ok installed" && fail "zelut is still installed"
for path in /usr/bin/zelut /usr/libexec/zelut /usr/share/zelut /usr/share/man/man1/zelut.1.gz \
  /usr/share/bash-completion/completions/zelut; do
  [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done
echo "Debian package: all checks passed"
