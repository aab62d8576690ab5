#ifndef FORCECTL_TORQUE_KXMCTORQUECONTROL_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCTORQUECONTROL_TESTHOOKS_H

// Hooks of kxmctorquecontrol for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "kxmctorquecontrol.h"

// For tests only: the cycle's once-per-process flags, hand-guiding lock
// controllers and over-speed count as at process start.
void kxmcTorqueControlResetForTest(void);

#endif
