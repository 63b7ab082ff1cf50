#!/bin/sh
# Writes the functions a driver runs in typical short runs, one name a line,
# for the link to place side by side: a run then pages in a few dozen
# kilobytes of program text instead of touching most of the file.  Needs
# valgrind; run it on an optimised driver and commit the result whenever the
# start-up path changes much (names that no longer exist are ignored).
# Usage: driver/gen-startup-order.sh DRIVER > driver/startup-order.txt
set -eu
driver=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo 'int main (void) { return 0; }' > small.c
n=0
for args in "-### -c small.c" "-### small.c" "--version" \
  "-### -c -o small.o -O2 -g -Wall -Wextra -std=c11 -fPIC -MD -MF small.d -MT small.o -MP -pipe -I include -iquote src -isystem third -DNDEBUG -UDEBUG -Werror=format-security -Wformat=2 -Wshadow -Wno-unused-parameter -fno-strict-aliasing -fstack-protector-strong -fvisibility=hidden -ffunction-sections -fdiagnostics-color=never -fmessage-length=0 -ffile-prefix-map=/src=. -march=armv8-a -mbranch-protection=standard -D_FORTIFY_SOURCE=2 small.c"
do
  n=$((n + 1))
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/run$n.out" "$driver" $args > /dev/null 2>&1 || true
done
# Callgrind names a function in full the first time it is written.
sed -n -E "s/^c?fn=\([0-9]+\) //p" "$work"/run*.out \
  | sed -E "s/'[0-9]+$//" | grep -v -E '^0x|^\(below main\)' | LC_ALL=C sort -u
