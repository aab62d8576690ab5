#ifndef CMDIFACE_TASKMODULES_JTCBTNBOX_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCBTNBOX_TESTHOOKS_H

// Hooks of jtcbtnbox for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "jtcbtnbox.h"

// Back to the values at load (tests).
void jtcBtnBoxResetForTest(void);

#endif
