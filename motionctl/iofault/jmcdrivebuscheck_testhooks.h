#ifndef MOTIONCTL_IOFAULT_JMCDRIVEBUSCHECK_TESTHOOKS_H
#define MOTIONCTL_IOFAULT_JMCDRIVEBUSCHECK_TESTHOOKS_H

// Hooks of the drive and bus checks for tests, benchmarks and fuzz
// programs: production code does not call them.

#include "jmcsupervision.h"

// The checks' counters (live-slave count, slave conditions, external axes
// off line) and once-only record flags as in a fresh process. The robot-type
// check, made once a process, stays as it is.
void driveBusCheckStateReset(void);

#endif
