# Runs a driver twice with the same arguments: once with -### and once for
# real with the stand-in programs logging what they were started with.
# Prints the commands of the real run with temporary names replaced by
# TMP1, TMP2 ... (extensions kept), then whether the two runs agree word
# for word, then what the real run left in TMPDIR and its exit status.
#
# usage: same-commands.py LOG DRIVER [ARGUMENTS...]
import os
import re
import subprocess
import sys

log, driver = sys.argv[1:3]
arguments = sys.argv[3:]
tmpdir = os.environ["TMPDIR"].rstrip("/")
temp_name = re.compile(re.escape(tmpdir) + r"/+cc[A-Za-z0-9]{6}")


def unquote_echoed_line(line):
    """Words of a command as -### writes them."""
    words, i = [], 0
    while i < len(line):
        if line[i] == " ":
            i += 1
            continue
        word = ""
        if line[i] == '"':
            i += 1
            while line[i] != '"':
                if line[i] == "\\":
                    i += 1
                word += line[i]
                i += 1
            i += 1
        else:
            while i < len(line) and line[i] != " ":
                word += line[i]
                i += 1
        words.append(word)
    return words


def normalise(commands):
    names = {}

    def rename(match):
        return names.setdefault(match.group(0), "TMP%d" % (len(names) + 1))

    return [[temp_name.sub(rename, w) for w in words] for words in commands]


echoed = subprocess.run([driver, "-###"] + arguments, stderr=subprocess.PIPE,
                        universal_newlines=True)
planned = []
for line in echoed.stderr.splitlines():
    if line.startswith(" "):
        words = unquote_echoed_line(line)
        words[0] = os.path.basename(words[0])
        planned.append(words)

if os.path.exists(log):
    os.unlink(log)
env = dict(os.environ, STANDIN_LOG=log)
ran = subprocess.run([driver] + arguments, env=env)
done = []
if os.path.exists(log):
    with open(log) as f:
        done = [line.rstrip("\n").split(" ") for line in f]

planned, done = normalise(planned), normalise(done)
for words in done:
    print(" ".join(words))
if planned == done:
    print("same %d commands" % len(done))
else:
    print("DIFFERENT")
    for words in planned:
        print("planned: " + " ".join(words))
print("left in TMPDIR: %s" % " ".join(sorted(os.listdir(tmpdir))))
print("status %d" % ran.returncode)
