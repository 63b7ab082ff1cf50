#!/usr/bin/env python3
"""Instruction counts and processor time of two pp-host builds on real code.

  instructions-pp-host.py --base OLD --new NEW [--inputs DIR] [--pairs N]
                          [--jobs N] [--only NAME,...]

Each input runs under callgrind once per build (instruction counts do not
move with the machine's load, so they tell a change of a few per cent that
times hide); with --pairs N it also runs N alternating pairs of the two
builds pinned to one processor and gives the median processor time of each.
The inputs are real code: the C library's headers, Python.h, headers of the
LLVM ADT and Support libraries (C++20, the C++ library's own headers as
empty stand-ins), every header of a libc++ tree if one is installed, and,
from --inputs (default ../shared/real-inputs beside the repository), the
single-header collection's C and C++ tests, the metaprogramming library's
sequence test and one `#if 0` group around eight copies of three of its
headers.  An input whose files are missing is skipped with a note.
Prints one row per input: counts of OLD and NEW and NEW/OLD.
"""
import argparse
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LLVM_INCLUDE = "/usr/lib/llvm-14/include"
# Names the C++ library's headers go by: the LLVM headers include them, and
# they stand in as empty files so that only the headers measured are read.
CXX_LIBRARY_NAMES = re.compile(r"#\s*include\s*<([a-z_]+)>", re.M)


def clang_macros(language, standard, work):
    """clang's predefined macros as a file, as compare.sh gives both of its
    preprocessors, less those that ask about features."""
    text = subprocess.run(["clang", "-dM", "-E", "-x", language, "-std=" + standard,
                           "/dev/null"], capture_output=True, text=True,
                          check=True).stdout
    kept = [l for l in text.splitlines(True)
            if not re.search(r"__has|__building|__STDC", l)]
    path = os.path.join(work, "macros-%s-%s.h" % (language, standard))
    with open(path, "w") as fh:
        fh.writelines(kept)
        fh.write("#define __building_module(x) 0\n")
    return path


def system_flags():
    resource = subprocess.run(["clang", "-print-resource-dir"], capture_output=True,
                              text=True, check=True).stdout.strip()
    return ["-nostdinc", "-isystem", resource + "/include", "-isystem",
            "/usr/local/include", "-isystem", "/usr/include/x86_64-linux-gnu",
            "-isystem", "/usr/include"]


def c_library_headers(limit=80):
    """The first LIMIT of /usr/include's own headers that clang reads alone
    without an error, so that the input is the same on every run here."""
    found = []
    for path in sorted(glob.glob("/usr/include/*.h")):
        probe = subprocess.run(["clang", "-E", "-x", "c", "-std=gnu17", "-o", "/dev/null",
                                path], capture_output=True)
        if probe.returncode == 0:
            found.append(os.path.basename(path))
        if len(found) == limit:
            break
    return found


def write(work, name, lines):
    path = os.path.join(work, name)
    with open(path, "w") as fh:
        fh.write("".join(l + "\n" for l in lines))
    return path


def cxx_stand_ins(work, headers):
    stub = os.path.join(work, "stub")
    os.makedirs(stub, exist_ok=True)
    for h in headers:
        with open(h, errors="replace") as fh:
            for name in CXX_LIBRARY_NAMES.findall(fh.read()):
                open(os.path.join(stub, name), "a").close()
    for name in ("cstdio", "cstdlib", "cstring", "iostream"):
        open(os.path.join(stub, name), "a").close()
    return stub


def inputs(opts, work):
    """(name, directory, arguments) of every input whose files are here."""
    sys_flags = system_flags()
    c_macros = clang_macros("c", "gnu17", work)
    real = opts.inputs
    found = []
    headers = c_library_headers()
    main = write(work, "libc.c", ["#include <%s>" % h for h in headers])
    found.append(("C library headers (%d)" % len(headers), work,
                  ["-x", "c", "-std=zil17", "-undef"] + sys_flags + ["-include", c_macros, main]))
    python = sorted(glob.glob("/usr/include/python3*/Python.h"))
    if python:
        found.append(("Python.h", work, ["-x", "c", "-std=zil17", "-undef"] + sys_flags
                      + ["-include", c_macros, "-I", os.path.dirname(python[-1]), python[-1]]))
    else:
        print("note: no Python.h here", file=sys.stderr)
    llvm = sorted(glob.glob(LLVM_INCLUDE + "/llvm/ADT/*.h"))[:20] \
        + sorted(glob.glob(LLVM_INCLUDE + "/llvm/Support/*.h"))[:20]
    if llvm:
        stub = cxx_stand_ins(work, glob.glob(LLVM_INCLUDE + "/llvm/**/*.h", recursive=True)
                             + glob.glob(LLVM_INCLUDE + "/llvm/**/*.def", recursive=True))
        cxx20 = clang_macros("c++", "c++20", work)
        main = write(work, "llvm.cc", ["#include \"%s\"" % h for h in llvm])
        found.append(("LLVM ADT and Support (%d)" % len(llvm), work,
                      ["-x", "c++", "-std=c++20", "-undef"] + sys_flags
                      + ["-isystem", stub, "-include", cxx20, "-I", LLVM_INCLUDE, main]))
    else:
        print("note: no LLVM headers here", file=sys.stderr)
    libcxx = [d for d in glob.glob("/usr/lib/llvm-*/include/c++/v1") + ["/usr/include/c++/v1"]
              if os.path.isfile(os.path.join(d, "__config"))]
    if libcxx:
        names = sorted(f for f in os.listdir(libcxx[0])
                       if "." not in f and os.path.isfile(os.path.join(libcxx[0], f)))
        main = write(work, "libcxx.cc", ["#include <%s>" % n for n in names])
        found.append(("libc++ headers (%d)" % len(names), work,
                      ["-x", "c++", "-std=c++20", "-undef"] + ["-nostdinc", "-isystem", libcxx[0]]
                      + sys_flags[1:] + ["-include", clang_macros("c++", "c++20", work), main]))
    else:
        print("note: no libc++ headers here", file=sys.stderr)
    stb, boost = os.path.join(real, "stb"), os.path.join(real, "boost-preprocessor")
    if os.path.isdir(stb):
        cxx17 = clang_macros("c++", "c++17", work)
        stub = cxx_stand_ins(work, [])
        found.append(("stb-c", stb, ["-x", "c", "-std=zil17", "-P", "-undef"] + sys_flags
                      + ["-include", c_macros, "-I", ".", "-I", "tests",
                         "tests/test_c_compilation.c"]))
        found.append(("stb-cpp", stb, ["-x", "c++", "-std=c++17", "-P", "-undef"] + sys_flags
                      + ["-isystem", stub, "-include", cxx17, "-I", ".", "-I", "tests",
                         "tests/test_cpp_compilation.cpp"]))
        skipped = ["#if 0"]
        for _ in range(8):
            for h in ("stb_image_resize2.h", "stb_image.h", "stb_truetype.h"):
                with open(os.path.join(stb, h), errors="surrogateescape") as fh:
                    skipped.append(fh.read().rstrip("\n"))
        skipped += ["#endif", "int x;"]
        found.append(("skipping", work, ["-P", write(work, "skip.c", skipped)]))
    else:
        print("note: no %s" % stb, file=sys.stderr)
    if os.path.isdir(boost):
        stub = cxx_stand_ins(work, [])
        found.append(("boost-seq", boost, ["-x", "c++", "-std=c++20", "-P", "-undef"] + sys_flags
                      + ["-isystem", stub, "-include", clang_macros("c++", "c++20", work),
                         "-I", "include", "-I", "test", "test/seq.cpp"]))
    else:
        print("note: no %s" % boost, file=sys.stderr)
    return found


def instructions(program, directory, args):
    with tempfile.NamedTemporaryFile(prefix="callgrind-") as out:
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name,
                              program, "-o", "/dev/null"] + args, cwd=directory,
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise SystemExit("%s failed in %s: %s\n%s" % (program, directory, " ".join(args),
                                                           run.stderr[-2000:]))
        for line in open(out.name):
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise SystemExit("no totals from callgrind")


def processor_time(program, directory, args, core):
    def child():
        os.sched_setaffinity(0, {core})
    start = time.perf_counter()
    process = subprocess.Popen([program, "-o", "/dev/null"] + args, cwd=directory,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=child)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise SystemExit("%s failed in %s" % (program, directory))
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--base", required=True, help="the old pp-host")
    parser.add_argument("--new", required=True, help="the new pp-host")
    parser.add_argument("--inputs", default=os.path.join(os.path.dirname(REPO), "shared",
                                                         "real-inputs"))
    parser.add_argument("--pairs", type=int, default=0,
                        help="alternating timed pairs per input (default none)")
    parser.add_argument("--core", type=int, default=2, help="the processor pairs run on")
    parser.add_argument("--jobs", type=int, default=4, help="callgrind runs at once")
    parser.add_argument("--only", help="comma-separated prefixes of input names")
    opts = parser.parse_args()
    for name in ("base", "new"):
        path = os.path.abspath(getattr(opts, name))
        if not os.access(path, os.X_OK) or os.path.isdir(path):
            parser.error("--%s %s is not a program" % (name, path))
        setattr(opts, name, path)
    with tempfile.TemporaryDirectory(prefix="instructions-pp-host-") as work:
        chosen = inputs(opts, work)
        if opts.only:
            chosen = [i for i in chosen
                      if any(i[0].startswith(p) for p in opts.only.split(","))]
        jobs = [(i, p) for i in chosen for p in (opts.base, opts.new)]
        with ThreadPoolExecutor(opts.jobs) as pool:
            counts = list(pool.map(lambda j: instructions(j[1], j[0][1], j[0][2]), jobs))
        print("%-28s %16s %16s %7s" % ("input", "old", "new", "new/old")
              + ("  %8s %8s %7s" % ("old s", "new s", "new/old") if opts.pairs else ""))
        for k, (name, directory, args) in enumerate(chosen):
            old, new = counts[2 * k], counts[2 * k + 1]
            row = "%-28s %16d %16d %7.4f" % (name, old, new, new / old)
            if opts.pairs:
                times = {opts.base: [], opts.new: []}
                for _ in range(opts.pairs):
                    for program in (opts.base, opts.new):
                        times[program].append(processor_time(program, directory, args,
                                                             opts.core))
                a, b = (statistics.median(times[p]) for p in (opts.base, opts.new))
                row += "  %8.4f %8.4f %7.3f" % (a, b, b / a)
            print(row, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
