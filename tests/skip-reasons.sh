#!/bin/sh
# Prints why each skipped test of the last ctest run in build folder $1 was skipped: the lines
# its output gave (GoogleTest's own lines left out). `make test` runs it after ctest, whose own
# list of tests that did not run names them without a reason.
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; next }
  /^Output:$/ { output = 1; getline; next }
  /^<end of output>$/ { output = 0; next }
  output {
    if ($0 !~ /^(\[|Running main\(\)|Note: Google Test filter|$)/ && $0 !~ /: Skipped$/) reason = reason "    " $0 "\n"
    next
  }
  /^Skip (regular expression|return code) found/ { skipped[++count] = "  " name "\n" reason }
  END {
    if (count) print "Why tests were skipped:"
    for (i = 1; i <= count; ++i) printf "%s", skipped[i]
  }
' "$log"
