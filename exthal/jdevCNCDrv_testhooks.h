#ifndef EXTHAL_JDEVCNCDRV_TESTHOOKS_H
#define EXTHAL_JDEVCNCDRV_TESTHOOKS_H

// Hooks of jdevCNCDrv for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "jdevCNCDrv.h"

// Back to the start-up state, for tests.
void CncLinkResetForTest(void);

#endif
