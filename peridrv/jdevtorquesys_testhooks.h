#ifndef PERIDRV_JDEVTORQUESYS_TESTHOOKS_H
#define PERIDRV_JDEVTORQUESYS_TESTHOOKS_H

// Hooks of jdevtorquesys for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jdevtorquesys.h"

// Sets the frame counter back to its start, 0.
void jdevTorqueSysCmdCounterResetForTest(void);

#endif
