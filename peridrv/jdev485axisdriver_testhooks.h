#ifndef PERIDRV_JDEV485AXISDRIVER_TESTHOOKS_H
#define PERIDRV_JDEV485AXISDRIVER_TESTHOOKS_H

// Hooks of jdev485axisdriver for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jdev485axisdriver.h"

// Tests: the module back to its start values (settings, mailbox, counters).
void jdevAuxServoModuleReset(void);

#endif
