#!/usr/bin/env bash
# Runs every fuzz program of a fuzz build for a bounded time each:
#   scripts/fuzz.sh BUILD SECONDS
# Each program starts from its seeds in fuzz/corpus/<name>/ (with the
# dictionary fuzz/<name>.dict where there is one) and keeps what it
# finds in BUILD/corpus/<name>/; a crashing input lands in BUILD/artifacts/.
# The programs run side by side, JOBS at a time (the cores by default), each
# in network and IPC namespaces of its own where the kernel grants them, as
# some open sockets and queues.
# One line per program tells its runs; the exit status is 1 when any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?fuzz build folder}
seconds=${2:-60}
mkdir -p "$build/artifacts" "$build/logs"
# Absolute, for the programs that run their inputs in a working folder of their own.
build=$(cd "$build" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
launcher=""
[ -x "$build/isolated_run" ] && "$build/isolated_run" --probe 2>/dev/null && launcher="$build/isolated_run"
export here build seconds launcher

fuzz_one() {
  local prog=$1 name log rc runs cov
  name=$(basename "$prog"); name=${name#fuzz_}
  mkdir -p "$build/corpus/$name"
  log="$build/logs/$name.log"
  local dict=()
  [ -f "$here/fuzz/$name.dict" ] && dict=(-dict="$here/fuzz/$name.dict")
  # The programs' own printing is closed off; libFuzzer and the sanitizers
  # keep a copy of the error stream for their reports. An input counts as
  # hanging after 30 s: the calibration targets take seconds per input on a
  # loaded machine (each input ends in a leak scan of the whole heap).
  $launcher "$prog" -max_total_time="$seconds" -timeout=30 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${dict[@]}" \
    "$build/corpus/$name" "$here/fuzz/corpus/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs in ${seconds} s, ${cov:-cov: ?}, no crash"
  else
    echo "fuzz $name: FAILED (exit $rc), log $log
$(grep -E 'ERROR|SUMMARY|check failed|runtime error|Test unit written' "$log" | head -20)"
    return 1
  fi
}
export -f fuzz_one

. "$here/scripts/side_by_side.sh"
side_by_side fuzz_one "fuzz programs in $build" "$build"/fuzz_* || exit 1
