#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR) under a prefix that is
# not the one configured, stripped (--strip, as the README installs): the
# installed zelut and its programs find each other and the default PC's
# files where they were put, and the binaries carry no debug information.
set -euo pipefail
build=$1
version=$2
# shellcheck source=tests/install/installlib.sh
source "$(dirname "$0")/installlib.sh"
# shellcheck source=tests/install/installed.sh
source "$(dirname "$0")/installed.sh"

DESTDIR=$work/stage cmake --install "$build" --prefix /opt/zelut-test --strip >/dev/null
prefix=$work/stage/opt/zelut-test
for file in bin/zelut libexec/zelut/utilmenu share/zelut/pc/config.toml share/zelut/pc/zelut.mnu \
  share/zelut/pc/zelut.tbl share/man/man1/zelut.1.gz share/bash-completion/completions/zelut \
  share/doc/zelut/copyright share/doc/zelut/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
if command -v readelf >/dev/null; then
  for binary in bin/zelut libexec/zelut/zelut-lpt; do
    ! readelf -S -W "$prefix/$binary" | grep -qE '\.debug_' || fail "$binary carries debug information"
  done
fi
# A default PC of the administrator's own: new PCs take the installed files.
echo "# the site's own default" >>"$prefix/share/zelut/pc/config.toml"
checkInstalled "$prefix" "$version"
# Without its files the installation says so, and makes no PC.
mv "$prefix/share/zelut" "$prefix/share/zelut.away"
status=0
"$prefix/bin/zelut" init --pc "$work/nopc" 2>"$work/errors" || status=$?
[ "$status" = 1 ] || fail "zelut init without the default PC's files ended with $status"
grep -qF "the default PC's files are missing" "$work/errors" || fail "no words for the missing files: $(cat "$work/errors")"
[ ! -e "$work/nopc/config.toml" ] || fail "a PC was made without the default files"
echo "cmake --install: all checks passed"
