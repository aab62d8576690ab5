#!/usr/bin/env bash
# Runs a command at idle priority, so that it takes only the CPU time that
# other work leaves: the scheduler's idle class where it is granted, and
# nice 19 in any case (all that is left where the idle class is refused).
#   scripts/at_idle.sh COMMAND [ARG...]
if chrt --idle 0 true 2>/dev/null; then
  exec chrt --idle 0 nice -n 19 "$@"
fi
exec nice -n 19 "$@"
