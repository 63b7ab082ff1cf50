#!/bin/sh
# Runs every fuzz target (or the ones named) for SECONDS each, or until it
# has made RUNS executions when that comes first, JOBS at a time, and
# prints the executions and findings of each.  Build first:
#   cmake --preset fuzz && cmake --build --preset fuzz
# Usage: fuzz/run-fuzz.sh [-j JOBS] [-b BUILD_DIR] [-r RUNS] SECONDS
#                         [TARGET...]
# Each target works in BUILD_DIR/fuzz/work/TARGET: corpus/ gathers the
# inputs it found, findings/ the inputs that failed; the seed corpus in
# the source tree is only read.
set -eu

jobs=3
build=
runs=-1
while [ $# -gt 0 ]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    -r) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [-j JOBS] [-b BUILD_DIR] [-r RUNS] SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

source_dir=$(cd "$(dirname "$0")" && pwd)
[ -n "$build" ] || build=$source_dir/../build/fuzz
build=$(cd "$build" && pwd)
if [ $# -eq 0 ]; then
  set -- $(ls "$source_dir/corpus")
fi

run_one() {
  target=$1
  program=$build/fuzz/fuzz-$target
  work=$build/fuzz/work/$target
  mkdir -p "$work/corpus" "$work/findings"
  if [ ! -x "$program" ]; then
    echo "$target: $program is not built" > "$work/log"
    return
  fi
  # The regular-expression matcher backtracks through nested repetitions,
  # exponential by design: its timeouts are kept as findings but do not
  # end the run.  The preprocessor bounds its own exponential shapes (an
  # expansion budget, a shallow traditional-mode recursion and few
  # inclusions), so it runs in process with a short timeout, and every
  # timeout or running out of memory is a finding that ends the run.  For
  # its speed: a small quarantine, so that freed memory is reused while
  # still warm; fewer features counted as rare, whose bookkeeping costs
  # more than an execution touching some 25,000 features does; and less
  # mutation energy for the inputs that run slower than the corpus's
  # average, which otherwise take most of the time of a grown corpus
  # (there about three times the executions a second; every input is
  # still run and mutated, only less often).
  extra=
  timeout=25
  sanitizer=detect_leaks=0
  case $target in
    regex) extra="-fork=1 -ignore_timeouts=1" ;;
    preprocessor)
      extra="-entropic_feature_frequency_threshold=16"
      extra="$extra -entropic_scale_per_exec_time=1"
      timeout=2
      sanitizer=$sanitizer:quarantine_size_mb=16 ;;
  esac
  # Standard input is closed to the targets, and their own output (the
  # specs target echoes every command and message) is dropped; the
  # engine's messages and the sanitizers' reports still reach the log.
  ASAN_OPTIONS=$sanitizer "$program" -max_total_time="$seconds" \
    -runs="$runs" -timeout=$timeout -rss_limit_mb=2048 -close_fd_mask=3 \
    $extra -artifact_prefix="$work/findings/" "$work/corpus" \
    "$source_dir/corpus/$target" < /dev/null > "$work/log" 2>&1 || true
}

report() {
  target=$1
  work=$build/fuzz/work/$target
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
  # In fork mode the engine's own totals read '#N: cov: ...'; the jobs'
  # lines beside them count only the job.
  if [ -z "$runs" ]; then
    runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$work/log" | tail -n 1)
  fi
  if [ -z "$runs" ]; then
    runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$work/log" | tail -n 1)
  fi
  findings=$(ls "$work/findings" | wc -l)
  # By kind: crash, leak, oom, timeout, slow-unit.
  kinds=$(ls "$work/findings" | sed 's/-[0-9a-f]*$//' | sort | uniq -c |
          awk '{printf " %s %s", $2, $1}')
  printf '%-18s executions %12s  findings %3s%s\n' "$target" "${runs:-0}" \
    "$findings" "$kinds"
  for f in "$work/findings"/*; do
    [ -e "$f" ] && echo "    $f"
  done
  return 0
}

running=0
for target in "$@"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait
for target in "$@"; do
  report "$target"
done
