"""A lit tree of its own in which the end-to-end tests of pp-host run with a
stand-in pp-host, for the scripts that watch each run of it (the memcheck
check, the comparison of two builds).

lit.cfg.py finds pp-host beside the tree, in ../tools, and the tools that
the tests run bare (`not`) in the tree's own tools directory.  So a new
tree, not the build's, holds the stand-in, and a build tree stays as it is
while the tests run.

    obj = make_tree(work, lambda obj: template_site(build, obj), script)
    tests = [os.path.join(obj, name) for name, _ in pp_host_tests()]
"""
import os
import re

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUITE = os.path.join(REPO, "tests", "lit")
LIT = "/usr/lib/llvm-14/build/utils/lit/lit.py"
LLVM_BIN = "/usr/lib/llvm-14/bin"


def build_site(build, obj):
    """BUILD's generated site configuration, but for the tree at OBJ: every
    other setting stays as that build's tests see it."""
    with open(os.path.join(build, "tests", "lit", "lit.site.cfg.py")) as fh:
        return re.sub(r"(?m)^config\.tav_obj_root = .*$",
                      lambda _: "config.tav_obj_root = %r" % obj, fh.read())


def template_site(build, obj):
    """The site template filled for the tree at OBJ from BUILD's programs,
    for a tree such as a release build's that has no generated one.  The
    settings that only the configuring run knows are left empty."""
    values = {"CMAKE_BINARY_DIR": build, "CMAKE_COMMAND": "cmake",
              "TAV_FILECHECK": os.path.join(LLVM_BIN, "FileCheck"),
              "CMAKE_CURRENT_SOURCE_DIR": SUITE, "CMAKE_CURRENT_BINARY_DIR": obj}
    with open(os.path.join(SUITE, "lit.site.cfg.py.in")) as fh:
        return re.sub(r"@(\w+)@", lambda m: values.get(m[1], ""), fh.read())


def make_tree(work, site, stand_in):
    """Lays the tree out under WORK/suite, with the site configuration
    SITE(obj) and STAND_IN, a script's text, as its pp-host.  Returns obj,
    the directory the tests are named in for lit."""
    obj, tools = os.path.join(work, "suite", "lit"), os.path.join(work, "suite", "tools")
    os.makedirs(os.path.join(obj, "tools"))
    os.makedirs(tools)
    os.symlink(os.path.join(LLVM_BIN, "not"), os.path.join(obj, "tools", "not"))
    with open(os.path.join(obj, "lit.site.cfg.py"), "w") as fh:
        fh.write(site(obj))
    with open(os.path.join(tools, "pp-host"), "w") as fh:
        fh.write(stand_in)
    os.chmod(os.path.join(tools, "pp-host"), 0o755)
    return obj


def pp_host_tests():
    """(name under tests/lit, text) of each test that runs pp-host, in the
    order of the walk (a caller that reports on them reports in that
    order).  Inputs directories are left out as lit.cfg.py's excludes
    leave them out: what they hold is the tests' data."""
    tests = []
    for d, dirs, files in os.walk(SUITE):
        dirs[:] = [x for x in dirs if x != "Inputs"]
        for f in sorted(f for f in files if f.endswith(".test")):
            with open(os.path.join(d, f), errors="replace") as fh:
                text = fh.read()
            if "%pp-host" in text:
                tests.append((os.path.relpath(os.path.join(d, f), SUITE), text))
    return tests
