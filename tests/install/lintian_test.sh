#!/usr/bin/env bash
# The Debian package as Debian's own checker judges it: CPack builds it
# from BUILD, and lintian finds no error and no warning but those kept
# below; the only tags overridden are those of lintian-overrides. Its
# binaries carry no debug information; its copyright file is the MIT
# licence in the machine-readable format, and its changelog names the
# maintainer that the build was given (ZELUT_PACKAGE_MAINTAINER, a line
# "Name <address>"; anything else is refused when the build is configured).
# No root needed; without lintian it is skipped, and under CI it fails.
set -euo pipefail
build=$1
version=$2
source_dir=$3
# shellcheck source=tests/install/installlib.sh
source "$(dirname "$0")/installlib.sh"
requireJudges cpack cmake lintian dpkg dpkg-deb dpkg-shlibdeps readelf gzip

# Warnings kept, with the reason:
#  shared-library-lacks-prerequisites: zelut is a static position-
#   independent executable, which lintian takes for a shared library
#   without the libraries it needs; it needs none.
kept_warnings="shared-library-lacks-prerequisites"
# Overrides (pc/debian/lintian-overrides): the libraries the static
# executable carries.
allowed_overrides="embedded-library"

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$work/package/zelut_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb: $(ls "$work/package")"

lintian --fail-on none --show-overrides --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian did not run: $(cat "$work/lintian.log")"
while read -r kind tag; do
  case $kind in
  E:) fail "lintian: error $tag: $(cat "$work/lintian.log")" ;;
  W:) [[ " $kept_warnings " == *" $tag "* ]] || fail "lintian: warning $tag: $(cat "$work/lintian.log")" ;;
  O:) [[ " $allowed_overrides " == *" $tag "* ]] || fail "lintian: an override of $tag nobody allowed" ;;
  esac
done < <(awk '$1 ~ /^[EWO]:$/ { print $1, $3 }' "$work/lintian.log")

# The installed files, as dpkg puts them down.
dpkg-deb -x "$deb" "$work/tree"
for binary in "$work/tree/usr/bin/zelut" "$work/tree/usr/libexec/zelut/zelut-lpt"; do
  [ -f "$binary" ] || fail "no $binary in the package"
  sections=$(readelf -S -W "$binary" | grep -oE '\.(debug_[a-z_]+|symtab)' | sort -u | tr '\n' ' ' || true)
  [ -z "$sections" ] || fail "${binary#"$work/tree"} carries debug information or symbols: $sections"
done
copyright=$work/tree/usr/share/doc/zelut/copyright
head -n 1 "$copyright" | grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx "License: Expat" "$copyright" || fail "the copyright file does not give the MIT (Expat) licence"
# The licence's words are those of LICENSE, line breaks aside.
words() { tr -s ' \n.' '  ' | sed 's/^ *//; s/ *$//'; }
grant=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | words)
[[ "$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +3 | words)" == *"$grant"* ]] ||
  fail "the copyright file's licence is not LICENSE's"
depends=$(dpkg-deb -f "$deb" Depends)
[[ ", $depends," == *", console-data,"* ]] || fail "the package does not depend on the screen's font: '$depends'"

# The maintainer is the builder's, in the control file and the changelog.
maintainer="Jane Doe <jane@doe.example.net>"
cmake -S "$source_dir" -B "$work/other" -G Ninja -DZELUT_TESTS=OFF "-DZELUT_PACKAGE_MAINTAINER=$maintainer" \
  >"$work/cmake.log" 2>&1 || fail "configuring with a maintainer: $(cat "$work/cmake.log")"
cmake --build "$work/other" --target zelut_package_documents >"$work/cmake.log" 2>&1 ||
  fail "the package's documents: $(cat "$work/cmake.log")"
grep -qF "set(CPACK_DEBIAN_PACKAGE_MAINTAINER \"$maintainer\")" "$work/other/CPackConfig.cmake" ||
  fail "the package's Maintainer is not $maintainer"
gzip -dc "$work/other/pc/changelog.gz" | grep -qxF " -- $maintainer  Sun, 03 Jan 2027 12:00:00 +0000" ||
  fail "the changelog does not name $maintainer: $(gzip -dc "$work/other/pc/changelog.gz")"
for bad in "nobody" "A <a@localhost>" $'A <a@b.org>\nX-Injected: yes'; do
  rm -rf "$work/bad"
  if cmake -S "$source_dir" -B "$work/bad" -G Ninja -DZELUT_TESTS=OFF "-DZELUT_PACKAGE_MAINTAINER=$bad" \
    >"$work/cmake.log" 2>&1; then
    fail "a maintainer '$bad' is taken"
  fi
  grep -qF "ZELUT_PACKAGE_MAINTAINER must be" "$work/cmake.log" || fail "'$bad' refused without words: $(cat "$work/cmake.log")"
done
echo "lintian: all checks passed"
