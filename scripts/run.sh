#!/usr/bin/env bash
# Starts robotctl on the simulated arm, with the default configuration
# installed under $ROBOT_ROOT.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
root=${ROBOT_ROOT:?}
if [ ! -x "$build/robotctl" ]; then
  echo "robotctl is not built yet: nothing to run" >&2
  exit 1
fi
"$here/scripts/install_config.sh" "$root"
echo "robotctl: root directory $root"
# The start-up pauses wait for hardware boot; the simulation needs a tenth.
exec env ROBOT_ROOT="$root" ROBOT_START_WAIT_SCALE="${ROBOT_START_WAIT_SCALE:-0.1}" \
  ROBOT_HAL_WAIT_SCALE="${ROBOT_HAL_WAIT_SCALE:-0.1}" "$build/robotctl"
