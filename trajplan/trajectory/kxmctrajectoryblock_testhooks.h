#ifndef TRAJPLAN_TRAJECTORY_KXMCTRAJECTORYBLOCK_TESTHOOKS_H
#define TRAJPLAN_TRAJECTORY_KXMCTRAJECTORYBLOCK_TESTHOOKS_H

// Hooks of kxmctrajectoryblock for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "kxmctrajectoryblock.h"

// Forgets the recorded edges, the beams' angle, the last tilt and TCP.
void kxmcTcpCalibResetForTest(void);

#endif
