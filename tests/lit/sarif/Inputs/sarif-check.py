"""Reads a SARIF log, checks that it is one JSON document without repeated
members, that it validates against the published SARIF 2.1.0 schema and
that every "uri" is a well-formed URI reference, and prints it for
FileCheck: the log's and the run's member names, then one line per member
of the run, with each artifact and each member of each result on a line of
its own (related locations and thread-flow locations one a line).

Usage: sarif-check.py LOG [DIR]; the "file://" URI of the directory DIR
(percent-encoded here independently of the program) prints as <PWD>/."""
import json
import os
import re
import sys
import urllib.parse

import jsonschema

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "sarif-schema-2.1.0.json")
# RFC 3986 URI-reference characters, with every '%' starting an escape.
URI_REFERENCE = re.compile(r"^([A-Za-z0-9\-._~!$&'()*+,;=:@/?#\[\]]|%[0-9A-F]{2})*$")


def fail(message):
    sys.exit("sarif-check: " + message)


def pairs_to_dict(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        fail("repeated member: %s" % keys)
    return dict(pairs)


def check_uris(value):
    if isinstance(value, dict):
        uri = value.get("uri")
        if uri is not None and not URI_REFERENCE.match(uri):
            fail("not a URI reference: %r" % uri)
        if "uriBaseId" in value and ":" in uri.split("/")[0]:
            fail("relative URI reads as a scheme: %r" % uri)
        for member in value.values():
            check_uris(member)
    elif isinstance(value, list):
        for element in value:
            check_uris(element)


def compact(value):
    return json.dumps(value, ensure_ascii=False)


def show_result(result):
    print("result:")
    for key, value in result.items():
        if key == "relatedLocations":
            for location in value:
                print("  relatedLocation: " + compact(location))
        elif key == "codeFlows":
            for flow in value:
                for thread in flow["threadFlows"]:
                    print("  threadFlow: " + compact(thread["id"]))
                    for location in thread["locations"]:
                        print("    " + compact(location))
        else:
            print("  %s: %s" % (key, compact(value)))


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    log = json.loads(text, object_pairs_hook=pairs_to_dict)
    with open(SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(log), key=lambda e: list(e.path))
    for error in errors:
        print("schema: %s at %s" % (error.message, list(error.path)))
    if errors:
        fail("the log does not validate")
    check_uris(log)

    if len(sys.argv) > 2:
        pwd = "file://" + urllib.parse.quote(sys.argv[2].rstrip("/"),
                                             safe="/-._~!$&'()*+,;=:@") + "/"
        text = text.replace(pwd, "<PWD>/")
        log = json.loads(text)
    print("log: " + " ".join(log))
    run, = log["runs"]
    print("run: " + " ".join(run))
    for key, value in run.items():
        if key == "artifacts":
            for artifact in value:
                print("artifact: " + compact(artifact))
        elif key == "results":
            for result in value:
                show_result(result)
        else:
            print("%s: %s" % (key, compact(value)))


main()
