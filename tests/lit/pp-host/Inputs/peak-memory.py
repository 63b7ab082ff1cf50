"""Runs a command and says whether its peak memory stayed within a limit:
peak-memory.py MIB COMMAND...  The command's exit status is passed on, so
that a test can expect it to fail and still check the line printed."""
import resource
import subprocess
import sys

limit = int(sys.argv[1])
status = subprocess.run(sys.argv[2:]).returncode
# The command is the only child waited for, so the children's peak is its.
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
if peak <= limit:
    print("peak memory within %d MiB" % limit)
else:
    print("peak memory %d MiB, above %d MiB" % (peak, limit))
sys.exit(status if status >= 0 else 128 - status)
