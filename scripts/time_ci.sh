#!/usr/bin/env bash
# Times CI's run (.ci/run) as a new two-core machine makes it: a fresh clone of
# the committed tree, pinned to two CPUs, with the compiler cache off.
#   scripts/time_ci.sh [--cpus LIST] [--warm] [--keep] [--dir DIR] [REV]
# --cpus: the CPUs to pin the run to (taskset's list, "0,1" by default);
# --warm: with the compiler cache on (a second run after a first shows the
# warm figure); --dir: the folder to clone into (a new temporary one by
# default), removed after the run unless --keep; REV: the commit to clone
# (HEAD by default). The run's output goes to DIR.log; at the end each stage
# is printed with its seconds (after each build folder's compile and link
# time by target, scripts/ninja_times.py), then the total and the run's exit
# status, which is this script's.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cpus=0,1 warm="" keep="" dir="" rev=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
  --cpus) cpus=${2:?CPU list}; shift 2 ;;
  --warm) warm=1; shift ;;
  --keep) keep=1; shift ;;
  --dir) dir=${2:?folder}; shift 2 ;;
  -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
  -*) echo "unknown option $1" >&2; exit 2 ;;
  *) rev=$1; shift ;;
  esac
done
[ -n "$dir" ] || dir=$(mktemp -d /tmp/ci-time.XXXXXX)
[ ! -e "$dir" ] || [ -z "$(ls -A "$dir")" ] || { echo "$dir is not empty" >&2; exit 2; }
log=$dir.log
commit=$(git -C "$here" rev-parse --verify "$rev^{commit}") || exit 2
git clone -q --no-checkout "$here" "$dir" && git -C "$dir" checkout -q "$commit" || exit 2
cache="compiler cache off"
env_cache=(CCACHE_DISABLE=1)
if [ -n "$warm" ]; then
  cache="compiler cache on"
  env_cache=()
fi
echo "timing .ci/run of $(git -C "$dir" log -1 --format='%h %s' | cut -c1-70)"
echo "in $dir on CPUs $cpus, $cache; output in $log"
start=$SECONDS
(cd "$dir" && env "${env_cache[@]}" CI=true taskset -c "$cpus" bash .ci/run </dev/null) >"$log" 2>&1
rc=$?
total=$((SECONDS - start))
# The build folders' compile and link time by target, then the stages.
for b in build build-sanitize build-tsan build-fuzz; do
  [ -f "$dir/$b/.ninja_log" ] && python3 "$here/scripts/ninja_times.py" --top 5 "$dir/$b"
done
grep -E "^ci stage '" "$log"
echo "total $total s ($((total / 60)) min $((total % 60)) s), exit status $rc"
echo "rc=$rc total=$total" >>"$log"
[ -n "$keep" ] || rm -rf "$dir"
exit $rc
