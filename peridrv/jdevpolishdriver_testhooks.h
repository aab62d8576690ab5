#ifndef PERIDRV_JDEVPOLISHDRIVER_TESTHOOKS_H
#define PERIDRV_JDEVPOLISHDRIVER_TESTHOOKS_H

// Hooks of jdevpolishdriver for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jdevpolishdriver.h"

// Back to the start-up blocks and settings, for tests (driver unloaded).
void PolishDriverResetForTest(void);

#endif
