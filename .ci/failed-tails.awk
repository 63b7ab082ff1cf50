# Prints the last KEEP lines each failed test wrote, from a ctest
# LastTest.log: a CI page keeps only the end of what a run printed, where
# ctest leaves its list of failed names but not what they said.
/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); n = 0; inside = 0; next }
/^Output:$/ { inside = 1; getline; next }
/^<end of output>$/ { inside = 0; next }
inside { lines[n++] = $0; next }
/^Test Failed/ || /^Test Not Run/ || (/^Test/ && /Timeout/) {
  print "=== the last lines of " name ":"
  for (i = (n > keep ? n - keep : 0); i < n; i++) print lines[i]
}
