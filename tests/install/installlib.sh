# What the installation tests share: a work folder, failing in words, and
# what `zelut --help` says there is (its commands and every option of each).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/judges.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/judges.sh"

fail() { echo "FAIL: $*"; exit 1; }

# The commands `zelut --help` lists, one a line, and those of each command
# that has commands of its own ("disk new" for disk's), at any depth.
helpCommands() {
  local zelut=$1 command
  shift
  # shellcheck disable=SC2068
  for command in $("$zelut" $@ --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }'); do
    # shellcheck disable=SC2068
    if "$zelut" $@ "$command" --help | grep -q '^Commands:'; then
      # shellcheck disable=SC2068
      helpCommands "$zelut" $@ "$command"
    else
      echo "$* $command" | sed 's/^ //'
    fi
  done
}

# The long options of `zelut [COMMAND] --help`, one a line.
helpOptions() {
  local zelut=$1
  shift
  # shellcheck disable=SC2068
  "$zelut" $@ --help | sed -n '/^Options:/,/^$/p' | grep -oE -- '--[a-z][a-z-]*' | sort -u
}

# The programs `zelut programs` lists, one a line: NAME|CODE|WHAT IT DOES
# (CODE empty for the launcher).
programsTable() {
  "$1" programs | awk 'NR > 1 {
    name = substr($0, 1, 10); code = substr($0, 11, 6); gsub(/ +$/, "", name); gsub(/ +$/, "", code)
    print name "|" code "|" substr($0, 17) }'
}
