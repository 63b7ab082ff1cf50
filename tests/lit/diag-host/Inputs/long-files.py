"""Writes a script whose files, one after another, reach the last documented
line and column, or checks a JSON document of that script's reports: each
message names the position its location must expand to.

Usage: long-files.py script FILE...   or   long-files.py check DOCUMENT"""
import json
import sys

# Lines around those where a layout with too many bits a line ran out.
POINTS = [(1, 1), (24577, 2047), (30000, 100), (32769, 5), (65535, 2047)]


def script(files):
    for name in files:
        print("source " + name)
        for line, column in POINTS:
            print('error %d:%d "%s %d:%d"' % (line, column, name, line, column))
        print('error 65535:1-65535:2047 "%s 65535:1-65535:2047"' % name)


def check(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    wrong = 0
    for report in document:
        location = report["locations"][0]
        caret = location["caret"]
        got = "%s %d:%d" % (caret.get("file"), caret["line"], caret["column"])
        if "finish" in location:
            finish = location["finish"]
            got += "-%d:%d" % (finish["line"], finish["column"])
        if got != report["message"]:
            wrong += 1
            print("wrong: %s at %s" % (report["message"], got))
    print("reports: %d, wrong: %d" % (len(document), wrong))


if sys.argv[1] == "script":
    script(sys.argv[2:])
else:
    check(sys.argv[2])
