#!/usr/bin/env python3
"""Checks the function, file and line of every frame that trace-host
printed, up to and including main, against llvm-symbolizer-14 --inlining at
the same offset of the unchanged program.  Consecutive lines with one pc
are the inlined calls at that pc, innermost first, as the symbolizer lists
them.

usage: check-lines.py PROGRAM OUTPUT
Prints one line per pc: "agrees: FUNCTION..." or what differs.
"""
import json
import subprocess
import sys


def frames(path):
    """(offset, [(function, file, line)]) per pc, in order."""
    groups = []
    with open(path) as f:
        for text in f:
            fields = text.split()
            if len(fields) != 4 or not fields[1].startswith("+0x"):
                continue
            where, _, line = fields[3].rpartition(":")
            frame = (fields[2], where, int(line))
            if groups and groups[-1][0] == fields[1][1:]:
                groups[-1][1].append(frame)
            else:
                groups.append((fields[1][1:], [frame]))
            if fields[2] == "main":
                break
    return groups


def symbolize(program, offset):
    out = subprocess.run(
        ["llvm-symbolizer-14", "--obj=" + program, "--functions=linkage",
         "--inlining", "--output-style=JSON", offset],
        check=True, capture_output=True, text=True).stdout
    return [(s["FunctionName"], s["FileName"], s["Line"])
            for s in json.loads(out)[0]["Symbol"]]


def main():
    program, output = sys.argv[1], sys.argv[2]
    groups = frames(output)
    status = 0 if groups and groups[-1][1][-1][0] == "main" else 1
    if status:
        print("no frame reaches main")
    for offset, printed in groups:
        expected = symbolize(program, offset)
        if printed == expected:
            print("agrees: " + " ".join(f[0] for f in printed))
        else:
            print("at %s printed %s, symbolizer says %s"
                  % (offset, printed, expected))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
