#ifndef MOTIONCTL_PLANNING_JMCCONVEYOR_TESTHOOKS_H
#define MOTIONCTL_PLANNING_JMCCONVEYOR_TESTHOOKS_H

// Hooks of jmcconveyor for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcconveyor.h"

// Back to a fresh process: the belt-speed sampler starts anew, the object
// sensor counts as low and the catch point has failed no iteration.
void conveyorCycleStateReset(void);

#endif
