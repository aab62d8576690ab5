#ifndef CMDIFACE_TASKMODULES_JTCDEVICE_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCDEVICE_TESTHOOKS_H

// Hooks of jtcdevice for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "jtcdevice.h"

// Back to the values at load (tests).
void jtcDeviceResetForTest(void);

#endif
