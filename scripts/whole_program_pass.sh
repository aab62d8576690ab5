#!/usr/bin/env bash
# Runs every unit-test program of a build as one process, its cases first in
# their order and then shuffled twice over, each program in network and IPC
# namespaces of its own: a case that leans on what an earlier case left in a
# global record fails here, where CTest's one process per case hides it.
#   scripts/whole_program_pass.sh [--ordered-in CHECKED] [--shuffled] BUILD [SEED]
#   scripts/whole_program_pass.sh [--idle] --one PROGRAM
# Without SEED each run draws its shuffle seed (1 to 99999) and prints it, so
# that a new order dependence can show; a failed run is replayed by giving
# the printed seed.
# Programs run side by side, JOBS at a time (by default twice the cores: the
# programs mostly wait on their own time-outs and on the hand-overs between
# their threads, and use about a fifth of the CPUs at one a core); each
# one's output is kept in BUILD/whole-program/<program>.log. --shuffled
# leaves out the run in order (where a checked build has made it);
# --ordered-in CHECKED leaves it out for each program that the tests of the
# checked build folder CHECKED run whole, in order, as one test (the CI's
# address-checked build, whose stage has passed before the pass starts): the
# programs it runs in parts still run in order here.
# --one runs a single program once, its cases in order (CTest's test of it in
# the checked build), its log in the whole-program/ folder beside it (with
# GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX set, that part of its
# cases, in a log of the part). The cases listed in
# scripts/whole_program_known.txt are left out, each with its reason. --idle
# runs it at idle priority (the checked builds on few CPUs, where it runs
# beside port tests that need the CPU time it would take). Programs
# start largest first: the largest hold the most cases and take the longest.
# The exit status is 1 when any program failed.
set -uo pipefail
one="" passes=all seed="" idle=() pass_log="" ordered_in=""
if [ "${1:-}" = --ordered-in ]; then
  ordered_in=$(cd "${2:?checked build folder}" && pwd)
  shift 2
fi
if [ "${1:-}" = --idle ]; then
  idle=("$(cd "$(dirname "$0")" && pwd)/at_idle.sh")
  shift
fi
case "${1:-}" in
--one)
  one=$(cd "$(dirname "${2:?program}")" && pwd)/$(basename "$2")
  build=$(dirname "$one")
  passes=order
  ;;
--shuffled)
  passes=shuffled
  build=$(cd "${2:?build folder}" && pwd)
  seed=${3:-}
  ;;
*)
  build=$(cd "${1:?build folder}" && pwd)
  seed=${2:-}
  ;;
esac
if [ "$passes" != order ]; then
  [ -n "$seed" ] || seed=$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))
  echo "whole-program pass: shuffle seed $seed (replay: $0 $([ "$passes" = shuffled ] && echo "--shuffled ")$build $seed)"
fi
logs="$build/whole-program"
if [ -n "$one" ]; then
  mkdir -p "$logs"
else
  rm -rf "$logs" && mkdir -p "$logs"
fi
launcher=""
isolate="$build/isolated_run"
[ -x "$isolate" ] || isolate="$(dirname "$build")/isolated_run"
[ -x "$isolate" ] && "$isolate" --probe 2>/dev/null && launcher="$isolate"
known="$(cd "$(dirname "$0")" && pwd)/whole_program_known.txt"
export logs seed launcher known passes pass_log

run_one() {
  local prog=$1 name log
  name=$(basename "$prog")
  log="$logs/$name${GTEST_SHARD_INDEX:+.part$GTEST_SHARD_INDEX}${pass_log:+.$pass_log}.log"
  local left filter=()
  left=$(awk -v p="$name" '$1 == p { printf "%s%s", sep, $2; sep = ":" }' "$known")
  [ -n "$left" ] && filter=(--gtest_filter="-$left")
  : >"$log"
  if { [ "$passes" = shuffled ] || $launcher "$prog" --gtest_brief=1 "${filter[@]}" >>"$log" 2>&1; } &&
     { [ "$passes" = order ] || $launcher "$prog" --gtest_brief=1 "${filter[@]}" --gtest_shuffle --gtest_repeat=2 \
         --gtest_random_seed="$seed" >>"$log" 2>&1; }; then
    echo "whole program $name${pass_log:+ ($pass_log)}: passed"
  else
    echo "whole program $name${pass_log:+ ($pass_log)}: FAILED, log $log
$(grep -E '^\[  FAILED  \]|Failure$|Repeating all tests|random seed|ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer|SUMMARY: |runtime error' "$log" | head -20)"
    return 1
  fi
}
export -f run_one

if [ -n "$one" ]; then
  "${idle[@]}" bash -c 'run_one "$1"' _ "$one"
  exit
fi
. "$(dirname "$0")/side_by_side.sh"
JOBS=${JOBS:-$((2 * $(nproc)))}
mapfile -t programs < <(ls -Sd "$build"/*_tests "$build"/*/*_tests 2>/dev/null)
if [ "$passes" = all ]; then
  # The run in order and the shuffled runs of each program as jobs of their
  # own, side by side: run one after the other, the largest program's three
  # runs alone took the pass's last minutes on one CPU while the other
  # stood idle.
  JOBS=$(( (JOBS + 1) / 2 ))
  rc=0
  ordered=("${programs[@]}")
  if [ -n "$ordered_in" ]; then
    # The programs the checked build's tests run whole: each test's command
    # runs this script with --one on the program, and no shard of it.
    mapfile -t whole < <(cd "$ordered_in" && ctest --show-only=json-v1 | python3 -c '
import json, os, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    env = [e for p in test.get("properties", []) if p["name"] == "ENVIRONMENT" for e in p["value"]]
    if "--one" in command and not any(e.startswith("GTEST_TOTAL_SHARDS=") for e in env):
        print(os.path.basename(command[-1]))')
    if [ ${#whole[@]} -eq 0 ]; then
      echo "whole-program pass: no program runs whole in $ordered_in"
      exit 1
    fi
    ordered=()
    for prog in "${programs[@]}"; do
      printf '%s\n' "${whole[@]}" | grep -qxF "$(basename "$prog")" || ordered+=("$prog")
    done
    echo "whole-program pass: in order only the programs $ordered_in runs in parts:" \
      "$(printf '%s ' "${ordered[@]##*/}")"
  fi
  [ ${#ordered[@]} -eq 0 ] ||
    passes=order pass_log=order side_by_side run_one "unit-test programs in $build" "${ordered[@]}" &
  in_order=$!
  passes=shuffled pass_log=shuffled side_by_side run_one "unit-test programs in $build" "${programs[@]}" || rc=1
  wait "$in_order" || rc=1
  exit $rc
fi
side_by_side run_one "unit-test programs in $build" "${programs[@]}" || exit 1
