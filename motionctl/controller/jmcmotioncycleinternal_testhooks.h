#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONCYCLEINTERNAL_TESTHOOKS_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONCYCLEINTERNAL_TESTHOOKS_H

// Hooks of jmcmotioncycleinternal for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jmcmotioncycleinternal.h"

// Back to the state of a fresh process: the gripper wait, the once-only log
// latches of the drive errors, the first-cycle flag of the external axes, the
// speed windows, the joint command's delay line, the conveyor's sampler and
// sensor level, the safety-signal handlers' previous levels and the drive
// and bus checks' counters.
void jmcCycleStateReset(void);
void jmcKinStateReset(void);

void jmcInputStateReset(void);

// The motion thread runs no cycle for ms from its next cycle on, then makes
// the missed ones up: 0 once the hold began, -1 when it did not begin
// within two seconds.
int jmcMotionHoldForTest(int ms);

#endif
