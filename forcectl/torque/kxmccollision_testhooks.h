#ifndef FORCECTL_TORQUE_KXMCCOLLISION_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCCOLLISION_TESTHOOKS_H

// Hooks of kxmccollision for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmccollision.h"

// Clears the supervision's own state (windows, counts, hold-off, ring) as at
// start-up; for tests and benchmarks that run many arms in one process.
void kxmcCollisionSupervisionReset(void);

// Clears the recorder, replay and delay positions as at start-up.
void kxmcTorqueRecordStateReset(void);

#endif
