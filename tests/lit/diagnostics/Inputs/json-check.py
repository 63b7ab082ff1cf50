"""Reads a JSON diagnostics document, checks that it parses and that every
object has its members in the fixed order, and prints each report on a line
of its own (children indented) for FileCheck."""
import json
import sys

REPORT = ["kind", "message", "option", "option_url", "children",
          "column-origin", "locations", "fixits", "metadata", "path",
          "escape-source"]
POSITION = ["file", "line", "display-column", "byte-column", "column"]
LOCATION = ["caret", "start", "finish", "label"]
FIXIT = ["start", "next", "string"]


class Obj(list):
    """An object's members, in document order."""


def fail(message):
    sys.exit("json-check: " + message)


def check_order(pairs, order, what):
    if not isinstance(pairs, Obj):
        fail("%s is not an object" % what)
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        fail("repeated member in %s: %s" % (what, keys))
    known = [k for k in order if k in keys]
    if keys != known:
        fail("%s members out of order: %s" % (what, keys))


def check_position(position):
    check_order(position, POSITION, "position")
    for key in POSITION[1:]:
        if key not in dict(position):
            fail("position without %s" % key)


def check_report(report, top):
    check_order(report, REPORT, "report")
    members = dict(report)
    for key in ("kind", "message", "locations", "escape-source"):
        if key not in members:
            fail("report without %s" % key)
    if top != ("children" in members and "column-origin" in members):
        fail("children and column-origin belong to top-level reports only")
    for location in members["locations"]:
        check_order(location, LOCATION, "location")
        for key, value in location:
            if key != "label":
                check_position(value)
    for fixit in members.get("fixits", []):
        check_order(fixit, FIXIT, "fix-it")
        check_position(dict(fixit)["start"])
        check_position(dict(fixit)["next"])
    for child in members.get("children", []):
        check_report(child, False)


def show(report, indent):
    members = dict(report)
    children = members.pop("children", [])
    print(indent + json.dumps(dict((k, as_plain(v)) for k, v in members.items())))
    for child in children:
        show(child, indent + "  ")


def as_plain(value):
    if isinstance(value, Obj):
        return dict((k, as_plain(v)) for k, v in value)
    if isinstance(value, list):
        return [as_plain(v) for v in value]
    return value


def main():
    text = open(sys.argv[1], encoding="utf-8").read() if len(sys.argv) > 1 \
        else sys.stdin.read()
    if not text.endswith("\n") or text.endswith("\n\n"):
        fail("the document must end in exactly one newline")
    document = json.loads(text, object_pairs_hook=Obj)
    if not isinstance(document, list) or isinstance(document, Obj):
        fail("the document is not an array")
    for report in document:
        check_report(report, True)
    print("reports: %d" % len(document))
    for report in document:
        show(report, "")


main()
