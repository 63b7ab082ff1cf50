# Runs one spec case: the line "CASE NAME: BODY" of a test file becomes the
# body of a ".zz:" compiler entry in a specs file, and the driver expands
# it with -### for the input x.zz.  <NL> and <TAB> in a body stand for a
# newline and a tab, <ENTRY> for the empty line before a further entry.
# Prints the command lines and reports, without the set-up noise of -###,
# and then the exit status.
#
# usage: spec-case.py DRIVER TESTFILE NAME [DRIVER-ARGUMENTS...]
import os
import subprocess
import sys
import tempfile

driver, test_file, name = sys.argv[1:4]
extra = sys.argv[4:]
body = None
with open(test_file) as f:
    for line in f:
        marker = "CASE " + name + ": "
        at = line.find(marker)
        if at >= 0:
            body = line[at + len(marker):].rstrip("\n")
            break
if body is None:
    sys.exit("no case " + name)
body = (body.replace("<NL>", "\n").replace("<TAB>", "\t")
        .replace("<ENTRY>", "\n\n"))

work = tempfile.mkdtemp(prefix="spec-case-")
specs = os.path.join(work, "case.specs")
with open(specs, "w") as f:
    f.write(".zz:\n" + body + "\n\n")
env = dict(os.environ)
env["TMPDIR"] = work
args = [driver, "-###", "-specs=" + specs] + extra
if "--no-input" not in extra:
    args += ["-c", "x.zz"]
else:
    args.remove("--no-input")
run = subprocess.run(args, cwd=work, env=env, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, universal_newlines=True)
response_files = []
for line in run.stdout.splitlines():
    if line.startswith(("Using built-in specs.", "Reading specs from",
                        "WEAVER_", "COMPILER_PATH=", "LIBRARY_PATH=")):
        continue
    print(line.replace(work, "WORK"))
    response_files += [w.strip('"')[1:] for w in line.split()
                       if w.strip('"').startswith("@")]
print("status", run.returncode)
# Response files that survive the run (-save-temps keeps them), one word
# a line.
for name in response_files:
    path = os.path.join(work, name)
    if os.path.exists(path):
        with open(path) as f:
            print("file", name.replace(work, "WORK") + ":",
                  " ".join(f.read().split("\n")).strip())
