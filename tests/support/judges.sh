# What the shell-script tests share: the outside judges they need.

# Ends the script unless every program named is installed: with status 77,
# which the test runner counts as a skip, or as a failure when CI is set, so
# that a CI run never passes without its judges.
requireJudges() {
  local missing="" judge
  for judge in "$@"; do command -v "$judge" >/dev/null || missing="$missing $judge"; done
  [ -z "$missing" ] && return 0
  if [ -n "${CI:-}" ]; then
    echo "FAIL: judge missing:$missing"
    exit 1
  fi
  echo "SKIP: judge missing:$missing"
  exit 77
}
