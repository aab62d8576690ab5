#ifndef MOTIONCTL_KINEMATICS_JMCADVANCEMATH_TESTHOOKS_H
#define MOTIONCTL_KINEMATICS_JMCADVANCEMATH_TESTHOOKS_H

// Hooks of jmcadvancemath for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcadvancemath.h"

// Back to a fresh process: the speed windows open again at the next cycle.
void jmcSpeedWindowReset(void);

#endif
