#!/usr/bin/env python3
"""Demangles every defined dynamic C++ symbol of the given shared libraries
with demangle-host and with llvm-cxxfilt, and fails on any difference that
no entry of the allowlist explains.

usage: differential.py HOST NM CXXFILT ALLOWLIST LIBRARY...
"""
import importlib.util
import subprocess
import sys


def symbols(nm, libraries):
    out = subprocess.run([nm, "-D", "--defined-only"] + libraries,
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[2].startswith("_Z"):
            # Drop the symbol version ("@@LLVM_14"); it is not mangled text.
            names.add(fields[2].split("@", 1)[0])
    return sorted(names)


def demangle(command, names):
    text = "".join(name + "\n" for name in names)
    out = subprocess.run(command, input=text, check=True, capture_output=True,
                         text=True).stdout
    lines = out.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != len(names):
        sys.exit("%s gave %d lines for %d names" % (command[0], len(lines),
                                                     len(names)))
    return lines


def load_allowlist(path):
    spec = importlib.util.spec_from_file_location("allowlist", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    host, nm, cxxfilt, allowlist_path = sys.argv[1:5]
    libraries = sys.argv[5:]
    allowlist = load_allowlist(allowlist_path)
    names = symbols(nm, libraries)
    ours = demangle([host], names)
    theirs = demangle([cxxfilt], names)
    used = {}
    unexplained = []
    for name, a, b in zip(names, ours, theirs):
        if a == b:
            continue
        rules = allowlist.explain(name, a, b)
        if rules is None:
            unexplained.append((name, a, b))
            continue
        for rule in rules:
            used[rule] = used.get(rule, 0) + 1
    print("%d symbols, %d differ" % (len(names),
                                     len(names) - sum(a == b for a, b in
                                                      zip(ours, theirs))))
    for rule in sorted(used):
        print("  %-28s %6d" % (rule, used[rule]))
    for name, a, b in unexplained[:20]:
        print("UNEXPLAINED %s\n  ours:   %s\n  theirs: %s" % (name, a, b))
    if unexplained:
        print("%d unexplained differences" % len(unexplained))
        return 1
    print("every difference is explained")
    return 0


if __name__ == "__main__":
    sys.exit(main())
