#!/usr/bin/env python3
"""Runs the preprocessor of a build under memcheck, the one tool here that
sees reads of memory never written (the sanitizers do not).

  memcheck-preprocessor.py BUILD [--jobs N] [--keep DIR]

Two parts, both of the optimised build that ships: the preprocessor fuzz
target's corpus replay (fuzz/fuzz-preprocessor), which reads each input
the way the fuzzing engine does, and every end-to-end test that runs
pp-host, under a site configuration of the script's own whose pp-host is
a stand-in running the build's pp-host under memcheck, in a tree of its
own (BUILD/tests/tools/memcheck-work, removed at the end) so that the
build's test tree stays as it is.  Tests that measure the process itself say
`UNSUPPORTED: memcheck`.  Any report, a leak of memory no pointer reaches
among them, fails the run, as does a test that fails or a missing
valgrind.  The reports are printed, and kept in DIR with --keep.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

# The helper beside this script is imported without leaving its compiled
# form in the source tree.
sys.dont_write_bytecode = True
import pp_host_lit_tree

REPO = pp_host_lit_tree.REPO
# Memory still pointed to at exit is the program's to leave to the
# system; memory nothing points to is lost, and counts.
OPTIONS = ["-q", "--error-exitcode=99", "--leak-check=full",
           "--show-leak-kinds=definite,indirect",
           "--errors-for-leak-kinds=definite,indirect"]


def replay(valgrind, build, jobs, logs):
    """The fuzz target's corpus, split over JOBS processes.  Returns a
    complaint or None."""
    program = os.path.join(build, "fuzz", "fuzz-preprocessor")
    corpus = os.path.join(REPO, "fuzz", "corpus", "preprocessor")
    inputs = sorted(os.path.join(corpus, f) for f in os.listdir(corpus)
                    if not f.startswith("."))
    runs = []
    for i in range(jobs):
        share = inputs[i::jobs]
        if not share:
            continue
        # The reports go among the names of the inputs replayed, so that
        # each follows the name of the input that made it.
        out = open(os.path.join(logs, "replay-%d.out" % i), "w+")
        runs.append((out, subprocess.Popen([valgrind] + OPTIONS + [program] + share,
                                           stdout=out, stderr=subprocess.STDOUT)))
    complaint = None
    for out, run in runs:
        if run.wait() != 0:
            out.seek(0)
            sys.stdout.write(out.read())
            complaint = "the corpus replay failed (status %d)" % run.returncode
        out.close()
    return complaint


def lit_tests(valgrind, build, jobs, logs, work):
    """The lit tests that run pp-host, with the stand-in.  Returns a
    complaint or None."""
    # The stand-in leaves the exit status alone (a report in a run that is
    # to fail is found in its log) and notes where and how it ran; memcheck
    # keeps its process, so the two files share its number.
    memcheck = [valgrind] + [o for o in OPTIONS if not o.startswith("--error-exitcode")]
    stand_in = ('#!/bin/sh\n'
                'printf "cd %%s && pp-host" "$PWD" > %s/pp-host-$$.command\n'
                'printf " %%s" "$@" >> %s/pp-host-$$.command\n'
                'exec %s "$@"\n'
                % (shlex.quote(logs), shlex.quote(logs), shlex.join(
                    memcheck + ["--log-file=" + os.path.join(logs, "pp-host-%p.log"),
                                os.path.join(build, "tests", "tools", "pp-host")])))
    # The build's own site configuration, so that the tests see the build
    # as its own run of them does, with the feature that the tests which
    # measure the process itself are unsupported under.
    obj = pp_host_lit_tree.make_tree(
        work, lambda obj: pp_host_lit_tree.build_site(build, obj)
        + 'config.available_features.add("memcheck")\n', stand_in)
    tests = [os.path.join(obj, name) for name, _ in pp_host_lit_tree.pp_host_tests()]
    status = subprocess.run([sys.executable, pp_host_lit_tree.LIT, "-sv", "-j", str(jobs)] + sorted(tests)).returncode
    return status and "lit tests failed under memcheck"


def reports(logs):
    """Prints every log memcheck wrote something to; their count."""
    found = 0
    for name in sorted(os.listdir(logs)):
        path = os.path.join(logs, name)
        if name.endswith(".log") and os.path.getsize(path):
            found += 1
            with open(path[:-len(".log")] + ".command", errors="replace") as fh:
                command = fh.read()
            with open(path, errors="replace") as fh:
                sys.stdout.write("--- %s\n%s" % (command, fh.read()))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="an optimised build tree with tests (ci-release)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="keep the logs and stand-in in this new directory")
    opts = parser.parse_args()
    valgrind = shutil.which("valgrind")
    if not valgrind:
        print("memcheck-preprocessor.py: valgrind not found on PATH; this check "
              "needs it (install valgrind)", file=sys.stderr)
        return 1
    build = os.path.abspath(opts.build)
    # A fixed place, not a name made up afresh each run: the tests check
    # outputs that hold their own paths, and a pattern that matched some
    # random name would fail one run in many.
    work = opts.keep or os.path.join(build, "tests", "tools", "memcheck-work")
    if not opts.keep and os.path.exists(work):
        shutil.rmtree(work)
    logs = os.path.join(work, "logs")
    os.makedirs(logs)
    try:
        complaints = [replay(valgrind, build, opts.jobs, logs),
                      lit_tests(valgrind, build, opts.jobs, logs, work)]
        found = reports(logs)
        if found:
            complaints.append("memcheck reported errors in %d runs" % found)
    finally:
        if not opts.keep:
            shutil.rmtree(work)
    complaints = [c for c in complaints if c]
    for c in complaints:
        print("memcheck-preprocessor.py: " + c, file=sys.stderr)
    return 1 if complaints else 0


if __name__ == "__main__":
    sys.exit(main())
