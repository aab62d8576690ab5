#ifndef MOTIONCTL_KINEMATICS_JMCEXAXISBLOCK_TESTHOOKS_H
#define MOTIONCTL_KINEMATICS_JMCEXAXISBLOCK_TESTHOOKS_H

// Hooks of jmcexaxisblock for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcexaxisblock.h"

// Forgets the speed calculators, the homing counter and the braking state.
void exAxisMotionStateReset(void);

#endif
