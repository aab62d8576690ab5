#ifndef CMDIFACE_TASKMODULES_JTCWELDINGCONTROL_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCWELDINGCONTROL_TESTHOOKS_H

// Hooks of jtcweldingcontrol for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jtcweldingcontrol.h"

// Tests: the re-weld file number and the input edge memories back to their
// values at load (the task manager loads them once).
void jtcWeldingReWeldResetForTest(void);

#endif
