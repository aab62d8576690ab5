#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, or
# those named on the command line instead (tools only some targets need).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
want() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" || missing+=("$1")
}
if [ $# -gt 0 ]; then
  for pkg in "$@"; do want "$pkg"; done
else
  while read -r pkg; do
    pkg=${pkg%%#*}; pkg=$(echo "$pkg" | tr -d '[:space:]')
    [ -n "$pkg" ] || continue
    want "$pkg"
  done < "$here/packages.txt"
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
$sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
