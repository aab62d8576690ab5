#ifndef PERIDRV_JDEVUDPDRIVER_TESTHOOKS_H
#define PERIDRV_JDEVUDPDRIVER_TESTHOOKS_H

// Hooks of jdevudpdriver for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jdevudpdriver.h"

// Tests: settings, link state and record back to their start values.
void jdevUDPDriverReset(void);

#endif
