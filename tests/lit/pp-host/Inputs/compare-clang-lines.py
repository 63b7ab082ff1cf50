"""Preprocesses a file with pp-host and with clang -E and checks that every
non-blank output line stands at the same source file and line in both,
with the same tokens.  The line markers and blank lines of each output give
the position; white space inside a line is not compared.

usage: compare-clang-lines.py PP-HOST CLANG FILE [PP-HOST-OPTION...]"""
import os
import re
import subprocess
import sys

MARKER = re.compile(r'# (\d+) "([^"]*)"')


def placed_lines(text):
    """(file, line, text) of each non-blank line outside the compiler's own
    pseudo-files."""
    name, line, result = None, 1, []
    for raw in text.splitlines():
        match = MARKER.match(raw)
        if match:
            line, name = int(match.group(1)), match.group(2)
            continue
        if raw.strip() and not name.startswith("<"):
            result.append((os.path.basename(name), line, " ".join(raw.split())))
        line += 1
    return result


def main():
    host, clang, source = sys.argv[1:4]
    ours = subprocess.run([host] + sys.argv[4:] + [source],
                          capture_output=True, text=True, check=True).stdout
    theirs = subprocess.run([clang, "-E", "-undef", "-nostdinc", source],
                            capture_output=True, text=True, check=True).stdout
    a, b = placed_lines(ours), placed_lines(theirs)
    differ = 0
    for i in range(max(len(a), len(b))):
        left = a[i] if i < len(a) else None
        right = b[i] if i < len(b) else None
        if left != right:
            differ += 1
            print("differ: ours %s, clang %s" % (left, right))
    print("%d lines, %d differ" % (max(len(a), len(b)), differ))


main()
