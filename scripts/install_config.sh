#!/usr/bin/env bash
# Installs the default configuration of the simulated arm into a root
# directory without overwriting files already there (used by `make run` and by
# the end-to-end test).
set -euo pipefail
root=${1:?usage: install_config.sh ROOT}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root"
if [ -d "$here/config/root" ]; then
  cp -rn "$here/config/root/." "$root/"
fi
# The folders that uploads and programs are written into.
mkdir -p "$root/usr/local/etc/web/file/user" "$root/usr/local/etc/controller/lua/traj" "$root/tmp"
