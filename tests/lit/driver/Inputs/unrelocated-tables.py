"""Checks that the named data objects of a program lie in read-only data and
that no dynamic relocation falls inside any of them: a table that the
loader has to patch at start-up costs every run its page faults.

usage: unrelocated-tables.py PROGRAM SYMBOL..."""

import subprocess
import sys


def run_tool(name, args):
    """The output of the LLVM 14 tool NAME, under its versioned name when
    there is one."""
    for candidate in (name + '-14', name):
        try:
            return subprocess.run([candidate] + args, check=True,
                                  capture_output=True, text=True).stdout
        except FileNotFoundError:
            continue
    sys.exit('%s is not installed' % name)


def symbols(program):
    """Address, size and type letter of every defined symbol, by name."""
    found = {}
    out = run_tool('llvm-nm', ['-S', '--defined-only', program])
    for line in out.splitlines():
        words = line.split()
        if len(words) == 4:
            found[words[3]] = (int(words[0], 16), int(words[1], 16), words[2])
    return found


def relocated_addresses(program):
    out = run_tool('llvm-readelf', ['-r', program])
    addresses = []
    for line in out.splitlines():
        words = line.split()
        if len(words) >= 3 and words[2].startswith('R_'):
            addresses.append(int(words[0], 16))
    return addresses


def main():
    program, names = sys.argv[1], sys.argv[2:]
    table = symbols(program)
    relocations = relocated_addresses(program)
    failed = False
    for name in names:
        if name not in table:
            print('%s: no such object' % name)
            failed = True
            continue
        start, size, kind = table[name]
        inside = sum(1 for a in relocations if start <= a < start + size)
        if kind not in 'rR' or inside:
            print('%s: type %s, %d relocations' % (name, kind, inside))
            failed = True
        else:
            print('%s: read-only, unrelocated' % name)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
