#!/bin/sh
# fuzz/report.sh on libFuzzer logs: a finished run is one line and no
# dictionary; a crash, or any failed run, keeps its status and shows the
# end of its log.
# Usage: report_test.sh REPORT_SCRIPT
set -eu
report=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/out"; exit 1; }

status=0
sh "$report" "$here/done.log" 0 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a finished run ended with status $status"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "a finished run is not one line"
grep -qxF "fuzz: 6091 executions in 6 s, coverage 831 -> 946 (+115), 251 new inputs, no crash; log: $here/done.log" \
  "$work/out" || fail "the summary of a finished run"

status=0
sh "$report" "$here/crash.log" 1 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a crash ended with status $status"
head -n 1 "$work/out" | grep -qF "fuzz: 2 executions, coverage unknown, 0 new inputs, 1 crash (/tmp/cc-crash-aea2e3923af219a8956f626558ef32f30a914ebc); log: $here/crash.log" ||
  fail "the summary of a crash"
grep -qF "fuzz: FAILED with status 1" "$work/out" || fail "no failure line"
grep -qF "SUMMARY: AddressSanitizer: SEGV" "$work/out" || fail "the log's end is not shown"

# A run that died without a word (the fuzzer missing, killed) fails too.
: >"$work/empty.log"
status=0
sh "$report" "$work/empty.log" 137 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 137 ] || fail "a killed run ended with status $status"
grep -qF "fuzz: ? executions, coverage unknown, ? new inputs, no crash; log: $work/empty.log" "$work/out" ||
  fail "the summary of a run without a log"
echo "fuzz report: all checks passed"
