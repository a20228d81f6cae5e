# Checks an installation whose prefix is $1 (zelut in bin, the programs in
# libexec/zelut, the default PC's files in share/zelut/pc): zelut's
# version, the programs' names as links to zelut, a headless keyval and the launcher starting keyval, on a new PC
# made from the installed files. Sourced by the installation tests, after
# installlib.sh (which sets `work`).
# shellcheck disable=SC2154
checkInstalled() {
  local prefix=$1 pc=$work/pc-$RANDOM
  local zelut=$prefix/bin/zelut
  [ -x "$prefix/libexec/zelut/keyval" ] || fail "no $prefix/libexec/zelut/keyval"
  # One executable: each program's name is a link to zelut.
  local program
  for program in utilmenu keyval fmt360 recedit; do
    [ "$(readlink -f "$prefix/libexec/zelut/$program")" = "$(readlink -f "$zelut")" ] ||
      fail "libexec/zelut/$program is not zelut: $(ls -l "$prefix/libexec/zelut/$program")"
  done
  [ ! -e "$prefix/bin/keyval" ] || fail "the programs are in bin"
  version=$("$zelut" --version)
  [ "$version" = "zelut $2" ] || fail "zelut --version says '$version'"
  local status=0
  "$zelut" run --pc "$pc" --clock "2001-02-03 04:05:06" --keys 'A' --screen "$work/screen" keyval 2>"$work/errors" ||
    status=$?
  [ "$status" = 3 ] || fail "keyval ended with $status, not 3 (its script ran out): $(cat "$work/errors")"
  grep -qF "the hex value of the key pressed was   :  41" "$work/screen" || fail "keyval's screen: $(cat "$work/screen")"
  cmp -s "$pc/config.toml" "$prefix/share/zelut/pc/config.toml" || fail "the new PC's config.toml is not the installed one"
  cmp -s "$pc/c/zelut.tbl" "$prefix/share/zelut/pc/zelut.tbl" || fail "the new PC's zelut.tbl is not the installed one"
  [ ! -e "$pc/c/keyval" ] || fail "an entry on drive C: $(cat "$pc/c/keyval")"
  # The launcher starts keyval built in, with no file on drive C.
  "$zelut" run --pc "$pc" --keys '{Enter}10{Enter}B' --screen "$work/screen" utilmenu 2>"$work/errors" || true
  grep -qF "the hex value of the key pressed was   :  42" "$work/screen" ||
    fail "utilmenu did not start keyval: $(cat "$work/errors" "$work/screen")"
}
