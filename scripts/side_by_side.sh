# Sourced by the scripts that run a build's programs side by side.
# side_by_side FUNCTION WHAT PROGRAM...: runs the exported shell function once
# for each PROGRAM that is an executable file, JOBS at a time (the cores by
# default); returns 1 when there was none ("no WHAT") or any run failed.
side_by_side() {
  local fn=$1 what=$2 prog
  shift 2
  local programs=()
  for prog in "$@"; do
    [ -f "$prog" ] && [ -x "$prog" ] && programs+=("$prog")
  done
  if [ ${#programs[@]} -eq 0 ]; then
    echo "no $what"
    return 1
  fi
  printf '%s\n' "${programs[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} bash -c "$fn \"\$1\"" _ {}
}
