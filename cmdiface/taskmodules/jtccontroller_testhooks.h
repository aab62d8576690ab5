#ifndef CMDIFACE_TASKMODULES_JTCCONTROLLER_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCCONTROLLER_TESTHOOKS_H

// Hooks of jtccontroller for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jtccontroller.h"

// Forgets every detector level, so the next pass samples afresh (tests).
void jtcFuncDIResetForTest(void);

// The drag button's settings and memory, the edge memories and the pending
// mode input back to their values at load (tests).
void jtcControllerResetForTest(void);

#endif
