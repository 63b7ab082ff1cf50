#!/usr/bin/env python3
"""Byte-for-byte comparison of two pp-host builds.

  compare-pp-host.py --base OLD --new NEW [--base-arg=ARG] [--new-arg=ARG]
                     [--jobs N] [--log DIR] [--build DIR] [--timeout S]
                     [--max-files N] SOURCE...

Every command runs under both builds in fifteen variants (as given; at
each tracking level with --tokens, -P, -dM and with warnings on), and the
exit status, standard output and error and output files must match (the
files of -o, -MF, -MD, -MMD and -fdeps-file=, and a JSON or SARIF document
written to a file).  SOURCE: lit (the pp-host commands of tests/lit),
bench (bench_preprocess's inputs, from the --build tree),
headers:DIR[:DIR...] (each *.h on its own,
at most --max-files of them) or list:FILE (lines of a directory and the
arguments, separated by tabs).  --base-arg and --new-arg (each may be
given again) put words before every command of one side: with the same
program on both sides, --new-arg=--no-skipped-line-scan compares the scan
of skipped lines with the lexer.  A diff-* or timeout-* directory in the log
keeps both outputs and the command of each mismatch.  Exit status 0 when
all matched, 1 otherwise, 2 for a bad command line.
"""
import argparse
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The memcheck check builds the same kind of lit tree; the helper that
# builds it lives beside that script.  The source tree stays unwritten.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(REPO, "tests", "tools"))
import pp_host_lit_tree
# The shell sets the 4 GiB cap on address space: a hook in the child would
# not be safe beside the worker threads.  So sanitized builds cannot run.
# Output files are capped at 1 GiB (in the shell's 512-byte blocks): an
# input built to exhaust the expansion budget can print tens of gigabytes
# before it stops, and a run over the cap ends the same way in both builds.
LIMITED = ["/bin/sh", "-c",
           'ulimit -v %d && ulimit -f %d && exec "$0" "$@"'
           % (4 << 20, 2 << 20)]
OUTPUT_OPTIONS = ("-o", "-MF", "-MD", "-MMD")
# A JSON or SARIF document written to a file: BASE and this suffix.
DOCUMENT_SUFFIXES = {"json-file": ".tav.json", "sarif-file": ".sarif"}

# The target macros that bench/preprocess.cc gives pp-host; the C library's
# headers want them.
PREDEFINES = ["-D__x86_64__=1", "-D__GNUC__=4", "-D__GNUC_MINOR__=2",
              "-D__CHAR_BIT__=8", "-D__SIZEOF_LONG__=8",
              "-D__SIZEOF_POINTER__=8", "-D__LP64__=1", "-D_LP64=1",
              "-D__linux__=1", "-D__SIZE_TYPE__=long unsigned int",
              "-D__WCHAR_TYPE__=int", "-D__PTRDIFF_TYPE__=long int"]


def system_dirs():
    resource_dir = subprocess.run(["clang", "-print-resource-dir"], text=True,
                                  capture_output=True).stdout.strip()
    return ["-isystem", resource_dir + "/include", "-isystem", "/usr/include",
            "-isystem", "/usr/include/x86_64-linux-gnu"]


def output_files(args):
    files = []
    for i, arg in enumerate(args):
        if arg in OUTPUT_OPTIONS and i + 1 < len(args):
            files.append(args[i + 1])
        elif arg.startswith("-fdeps-file="):
            files.append(arg[len("-fdeps-file="):])
        elif arg.startswith(("-o", "-MF")) and arg not in OUTPUT_OPTIONS:
            files.append(arg[3 if arg.startswith("-MF") else 2:])
    # BASE is -dumpbase's, else the input's path (given last); a build that
    # chose another base than the other writes another file, so both are
    # looked at.
    suffixes = [DOCUMENT_SUFFIXES[a.partition("=")[2]] for a in args
                if a.startswith("-fdiagnostics-format=")
                and a.partition("=")[2] in DOCUMENT_SUFFIXES]
    if suffixes:
        bases = [args[i + 1] for i, a in enumerate(args[:-1])
                 if a == "-dumpbase"] + args[-1:]
        files += [b + s for b in bases for s in suffixes]
    return [f for f in dict.fromkeys(files) if f != "-"]


def variants(args):
    if "--convert" in args:
        return [args]
    result = [args]
    for level in ("0", "1", "2"):
        flag = "-ftrack-macro-expansion=" + level
        if level != "2":
            result.append(args + [flag])
        if "-traditional-cpp" not in args and "--tokens" not in args:
            result.append(["--tokens"] + args + [flag])
        result.append(args + ["-P", flag])
        result.append(args + ["-dM", flag])
        result.append(args + ["-pedantic", "-Wall", "-Wundef",
                              "-Wunused-macros", "-Wcomment", flag])
    return result


def digest(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as fh:
        return hashlib.file_digest(fh, "md5").hexdigest()


def snapshot(paths):
    """The output files as they were, for every run (and the stand-in's
    real one) to start from: a test may look at what a failure left."""
    saved = {}
    for p in paths:
        if os.path.isfile(p):
            with open(p, "rb") as fh:
                saved[p] = fh.read()
        elif not os.path.exists(p):
            saved[p] = None
    return saved


def restore(saved):
    for p, data in saved.items():
        if data is not None:
            with open(p, "wb") as fh:
                fh.write(data)
        elif os.path.isfile(p):
            os.remove(p)


def run(command, args, cwd, stdin, paths, timeout, keep):
    """Status and digests of one run of COMMAND (the program and its words
    before ARGS), whose streams and output files stay under the prefix
    KEEP."""
    env = dict(os.environ)
    env.setdefault("SOURCE_DATE_EPOCH", "1700000000")
    with open(keep + ".out", "wb") as out, open(keep + ".err", "wb") as err:
        try:
            status = subprocess.run(LIMITED + command + args, cwd=cwd,
                                    input=stdin, stdout=out, stderr=err,
                                    env=env, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            status = "timeout"
    result = [status, digest(keep + ".out"), digest(keep + ".err")]
    for i, p in enumerate(paths):
        result.append(digest(p))
        if os.path.isfile(p):
            shutil.copyfile(p, "%s.file%d" % (keep, i))
    return result


def compare(base, new, log, timeout, cwd, args, stdin=b""):
    paths = [os.path.join(cwd, f) for f in output_files(args)]
    saved = snapshot(paths)
    work = tempfile.mkdtemp(prefix="run-", dir=log)
    for v in variants(args):
        results = []
        for tag, command in (("base", base), ("new", new)):
            restore(saved)
            results.append(run(command, v, cwd, stdin, paths, timeout,
                               os.path.join(work, tag)))
        a, b = results
        verdict = ("TIMEOUT" if "timeout" in (a[0], b[0])
                   else "same" if a == b else "DIFF")
        line = "%s\t%s/%s\t%s\t%s" % (verdict, a[0], b[0], cwd, shlex.join(v))
        # One write to a file opened for appending: lit's workers share it.
        fd = os.open(os.path.join(log, "runs"), os.O_WRONLY | os.O_APPEND)
        os.write(fd, line.replace("\n", "\\n").encode(errors="surrogateescape")
                 + b"\n")
        os.close(fd)
        if verdict != "same":
            kept = tempfile.mkdtemp(prefix=verdict.lower() + "-", dir=log)
            with open(os.path.join(kept, "command"), "w") as fh:
                fh.write("cd %s\n%s\nbase: %s\nnew: %s\n"
                         % (shlex.quote(cwd), shlex.join(v), shlex.join(base),
                            shlex.join(new)))
            with open(os.path.join(kept, "results"), "w") as fh:
                fh.write("base %r\nnew  %r\nfiles %r\n" % (a, b, paths))
        for name in os.listdir(work):
            if verdict == "same":
                os.remove(os.path.join(work, name))
            else:
                os.rename(os.path.join(work, name), os.path.join(kept, name))
    os.rmdir(work)
    restore(saved)


def stand_in(base, new, log, timeout, args):
    """pp-host under lit: compare the command, then run NEW for real.  BASE
    and NEW are commands as shell words."""
    base, new = shlex.split(base), shlex.split(new)
    stdin = b"" if sys.stdin.isatty() else sys.stdin.buffer.read()
    compare(base, new, log, int(timeout), os.getcwd(), args, stdin)
    return subprocess.run(new + args, input=stdin).returncode


def lit_source(opts, log):
    """Runs the lit tests that use pp-host under a site configuration of
    the script's own, whose tools directory holds the stand-in, so that
    nothing in a build tree changes.  Returns a complaint or None."""
    stand_in = '#!/bin/sh\nexec %s "$@"\n' % shlex.join(
        [sys.executable, os.path.abspath(__file__), "--stand-in",
         shlex.join(opts.base), shlex.join(opts.new), log, str(opts.timeout)])
    # A release tree has no generated site configuration.
    obj = pp_host_lit_tree.make_tree(
        log, lambda obj: pp_host_lit_tree.template_site(opts.build, obj), stand_in)
    # A release tree has no diag-host, which one test runs beside pp-host.
    diag_host = os.path.join(opts.build, "tests", "tools", "diag-host")
    tests = []
    for name, text in pp_host_lit_tree.pp_host_tests():
        if "%diag-host" in text and not os.path.exists(diag_host):
            print("lit: %s skipped: no %s" % (name, diag_host))
        else:
            tests.append(os.path.join(obj, name))
    with open(os.path.join(log, "lit.log"), "w") as out:
        status = subprocess.run([sys.executable, pp_host_lit_tree.LIT, "-v",
                                 "-j", str(opts.jobs)] + tests,
                                stdout=out, stderr=out).returncode
    return status and "lit failed under the stand-in, see %s/lit.log" % log


def bench_commands(opts, log):
    directory = os.path.join(log, "inputs")
    os.makedirs(directory)
    subprocess.run([os.path.join(opts.build, "bench", "bench_preprocess"), "1",
                    directory], check=True, stdout=subprocess.DEVNULL)
    # bench/preprocess.cc's flags but its -P, which a variant adds, so that
    # as given they run in the default mode.  An input it gains later gets
    # its suffix's language and nothing more.
    special = {"libc.c": ("c", system_dirs()),
               "metaprogramming.c": ("c++", ["-std=c++20"])}
    commands = []
    for f in sorted(os.listdir(directory)):
        if f.endswith((".c", ".cc")):
            language, extra = special.get(f, ("c++" if f.endswith(".cc") else "c", []))
            commands.append((directory, ["-x", language] + PREDEFINES + extra + [f]))
    return commands


def header_commands(opts, roots, log):
    files = sorted({os.path.join(d, f) for root in roots
                    for d, _, names in os.walk(root)
                    for f in names if f.endswith(".h")})
    if opts.max_files and len(files) > opts.max_files:
        files = [files[i * len(files) // opts.max_files]
                 for i in range(opts.max_files)]
    # The roots as -I: a system header's reports would not be shown.
    includes = [a for r in roots for a in ("-I", r)] + system_dirs()
    return [(log, ["-x", "c"] + PREDEFINES + includes + [f]) for f in files]


def list_commands(path):
    with open(path) as fh:
        rows = [line.rstrip("\n").split("\t") for line in fh if line.strip()]
    return [(row[0], row[1:]) for row in rows]


def main():
    if len(sys.argv) > 5 and sys.argv[1] == "--stand-in":
        return stand_in(*sys.argv[2:6], sys.argv[6:])
    parser = argparse.ArgumentParser(
        description="Compare two pp-host builds byte for byte.")
    parser.add_argument("--base", required=True, help="the old pp-host")
    parser.add_argument("--new", required=True, help="the new pp-host")
    parser.add_argument("--base-arg", action="append", default=[],
                        help="a word before every command of the old pp-host")
    parser.add_argument("--new-arg", action="append", default=[],
                        help="a word before every command of the new pp-host")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--log", help="directory for the runs and mismatches")
    parser.add_argument("--build", default=os.path.join(REPO, "build", "release"),
                        help="the tree whose bench_preprocess writes the inputs")
    parser.add_argument("--timeout", type=int, default=300,
                        help="seconds a run may take (default %(default)s)")
    parser.add_argument("--max-files", type=int, default=0,
                        help="at most this many headers per headers: source")
    parser.add_argument("sources", nargs="+", metavar="SOURCE")
    opts = parser.parse_intermixed_args()
    opts.build = os.path.abspath(opts.build)
    bench = os.path.join(opts.build, "bench", "bench_preprocess")
    for source in opts.sources:
        kind, _, rest = source.partition(":")
        wanted = {"lit": [], "bench": [(os.path.isfile, bench)],
                  "headers": [(os.path.isdir, d) for d in rest.split(":")],
                  "list": [(os.path.isfile, rest)]}.get(kind)
        if wanted is None or (kind in ("lit", "bench")) != (source == kind):
            parser.error("unknown source %r" % source)
        for exists, path in wanted:
            if not exists(path):
                parser.error("%s: %r not found" % (source, path))
    for name in ("base", "new"):
        path = os.path.abspath(getattr(opts, name))
        if not os.access(path, os.X_OK) or os.path.isdir(path):
            parser.error("--%s %s is not a program" % (name, path))
        setattr(opts, name, [path] + getattr(opts, name + "_arg"))
    root = os.path.abspath(opts.log or tempfile.mkdtemp(prefix="compare-pp-host-"))
    failed = False
    for n, source in enumerate(opts.sources):
        kind, _, rest = source.partition(":")
        log = os.path.join(root, "%d-%s" % (n + 1, kind))
        os.makedirs(log)
        open(os.path.join(log, "runs"), "w").close()
        complaint, commands = None, []
        if kind == "lit":
            complaint = lit_source(opts, log)
        elif kind == "bench":
            commands = bench_commands(opts, log)
        elif kind == "headers":
            commands = header_commands(opts, rest.split(":"), log)
        else:
            commands = list_commands(rest)
        with ThreadPoolExecutor(opts.jobs) as pool:
            list(pool.map(lambda c: compare(opts.base, opts.new, log,
                                            opts.timeout, *c), commands))
        with open(os.path.join(log, "runs")) as fh:
            verdicts = [line.split("\t", 1)[0] for line in fh]
        print("%s: %d runs, %d differences, %d timeouts"
              % (source, len(verdicts), verdicts.count("DIFF"),
                 verdicts.count("TIMEOUT")), flush=True)
        complaint = complaint or (not verdicts and "nothing was compared")
        if complaint:
            print("%s: %s" % (source, complaint), flush=True)
        failed |= bool(complaint) or verdicts.count("same") != len(verdicts)
    print("log: %s" % root)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
