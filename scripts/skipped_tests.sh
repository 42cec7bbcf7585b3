#!/usr/bin/env bash
# skipped_tests.sh BUILD_DIR: how many tests the last ctest run in BUILD_DIR skipped, and why, from its log.
# A test skips where the machine cannot stage what it needs (a mount, another user); its reason is the line
# after GoogleTest's "file:line: Skipped". Prints "N skipped" and then one indented line per test.
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || { echo "no test log in $1"; exit 0; }
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3 }
  /: Skipped$/ {
    if ((getline reason) <= 0 || reason ~ /^\[  SKIPPED \]/) reason = "no reason given"
    reasons[name] = reason
  }
  END {
    count = 0
    for (n in reasons) count++
    print count " skipped"
    for (n in reasons) print "    " n ": " reasons[n]
  }
' "$log"
