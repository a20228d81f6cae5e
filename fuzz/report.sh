#!/bin/sh
# Tells in one line what a libFuzzer run did, from its log: executions, the
# coverage it started and ended with, the new inputs it kept, the crashes
# (crash, leak, timeout and out-of-memory inputs written) and where the log
# is. When the run failed (STATUS not 0) the end of the log follows.
# Usage: fuzz/report.sh LOG STATUS   (exits with STATUS)
set -eu
log=$1
status=$2
awk -v logfile="$log" '
  function field(line, name,    rest) {  # the number after "name " in line
    rest = substr(line, index(line, name) + length(name))
    sub(/^[ \t]+/, "", rest)
    sub(/[^0-9].*$/, "", rest)
    return rest
  }
  /^stat::number_of_executed_units:/ { executions = $2 }
  /^stat::new_units_added:/ { added = $2 }
  /^Done [0-9]+ runs in [0-9]+ second/ { seconds = $5 }
  /^#[0-9]+[ \t]+INITED .*cov: / { first = field($0, "cov:") }
  /^#[0-9]+[ \t].*cov: / { last = field($0, "cov:") }
  /Test unit written to .*(crash|leak|timeout|oom)-/ { crashes++; unit = $NF }
  END {
    line = "fuzz: " (executions == "" ? "?" : executions) " executions"
    if (seconds != "") line = line " in " seconds " s"
    if (first != "" && last != "") line = line ", coverage " first " -> " last " (+" (last - first) ")"
    else line = line ", coverage unknown"
    line = line ", " (added == "" ? "?" : added) " new inputs"
    if (crashes == 0) line = line ", no crash"
    else line = line ", " crashes (crashes == 1 ? " crash" : " crashes") " (" unit ")"
    print line "; log: " logfile
  }' "$log"
if [ "$status" -ne 0 ]; then
  echo "fuzz: FAILED with status $status; the end of the log:"
  tail -n 40 "$log"
fi
exit "$status"
