#!/usr/bin/env python3
"""Checks the function names that trace-host printed against the ones
llvm-symbolizer gives for the same offsets in the unchanged program.

usage: check-symbols.py PROGRAM OUTPUT NAME...
Each NAME must appear on a frame line of OUTPUT, and the symbolizer must
name the same function at that line's offset.
"""
import subprocess
import sys


def frames(path):
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 4 and fields[1].startswith("+0x"):
                yield fields[2], fields[1][1:]


def symbolize(program, offset):
    out = subprocess.run(
        ["llvm-symbolizer-14", "--obj=" + program, "--functions=linkage",
         "--no-inlines", offset],
        check=True, capture_output=True, text=True).stdout
    return out.splitlines()[0]


def main():
    program, output, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    printed = dict(frames(output))
    status = 0
    for name in names:
        if name not in printed:
            print("missing frame: " + name)
            status = 1
            continue
        expected = symbolize(program, printed[name])
        if expected != name:
            print("%s at %s: symbolizer says %s" % (name, printed[name], expected))
            status = 1
        else:
            print("agrees: " + name)
    return status


if __name__ == "__main__":
    sys.exit(main())
