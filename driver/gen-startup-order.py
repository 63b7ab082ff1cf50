#!/usr/bin/env python3
"""Writes the functions and data objects a driver touches in typical short
runs, one symbol a line, for the link to place side by side: a run then
pages in a small stretch of the program file instead of most of it.

Usage: driver/gen-startup-order.py DRIVER > driver/startup-order.txt

Run it on an optimised driver and commit the result whenever the start-up
path changes much; names that no longer exist are ignored by the link.
Needs valgrind (its lackey tool traces every instruction and data access)
and llvm-nm and llvm-readelf."""

import bisect
import os
import subprocess
import sys
import tempfile

RUNS = [
    "-### -c small.c",
    "-### small.c",
    "--version",
    "-### -c -o small.o -O2 -g -Wall -Wextra -std=c11 -fPIC -MD -MF small.d"
    " -MT small.o -MP -pipe -I include -iquote src -isystem third -DNDEBUG"
    " -UDEBUG -Werror=format-security -Wformat=2 -Wshadow"
    " -Wno-unused-parameter -fno-strict-aliasing -fstack-protector-strong"
    " -fvisibility=hidden -ffunction-sections -fdiagnostics-color=never"
    " -fmessage-length=0 -ffile-prefix-map=/src=. -march=armv8-a"
    " -mbranch-protection=standard -D_FORTIFY_SOURCE=2 small.c",
]


def entry_point(driver):
    out = subprocess.run(["llvm-readelf", "-h", driver], capture_output=True,
                         text=True, check=True).stdout
    for line in out.splitlines():
        if "Entry point address:" in line:
            return int(line.split()[-1], 16)
    sys.exit("no entry point in " + driver)


def symbols(driver):
    """(start, size, name, is_code) of every sized symbol, by address."""
    out = subprocess.run(["llvm-nm", "-S", "--defined-only", driver],
                         capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) != 4:
            continue
        start, size, kind, name = fields
        found.append((int(start, 16), max(int(size, 16), 1), name,
                      kind in "tTwW"))
    found.sort()
    return found


def touched(driver, work):
    """Program-relative addresses of the instructions and data the runs
    touch.  The first instruction traced is the entry point, which gives
    where the position-independent program was loaded."""
    entry = entry_point(driver)
    addresses = set()
    for number, args in enumerate(RUNS):
        log = os.path.join(work, "run%d.log" % number)
        subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes",
                        "--log-file=" + log, driver] + args.split(),
                       cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        base = None
        with open(log) as trace:
            for line in trace:
                fields = line.split()
                if len(fields) != 2 or fields[0] not in ("I", "L", "S", "M"):
                    continue
                address = int(fields[1].split(",")[0], 16)
                if base is None:
                    if fields[0] != "I":
                        continue
                    base = address - entry
                addresses.add(address - base)
    return addresses


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    driver = os.path.abspath(sys.argv[1])
    table = symbols(driver)
    starts = [entry[0] for entry in table]
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "small.c"), "w") as source:
            source.write("int main (void) { return 0; }\n")
        addresses = touched(driver, work)
    code, data = set(), set()
    for address in addresses:
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < table[i][0] + table[i][1]:
            (code if table[i][3] else data).add(table[i][2])
    for name in sorted(code) + sorted(data - code):
        print(name)


if __name__ == "__main__":
    main()
