# What the installation tests share: a work folder, failing in words, and
# what `zelut --help` says there is (its commands and every option of each).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/judges.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/judges.sh"

fail() { echo "FAIL: $*"; exit 1; }

# The commands `zelut --help` lists, one a line ("disk new" for disk's).
helpCommands() {
  local zelut=$1 command
  for command in $("$zelut" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }'); do
    if [ "$command" = disk ]; then
      "$zelut" disk --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print "disk " $1 }'
    else
      echo "$command"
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
