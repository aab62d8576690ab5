#ifndef FORCECTL_CLOSEDFORM_JMCFORCEBLOCK_TESTHOOKS_H
#define FORCECTL_CLOSEDFORM_JMCFORCEBLOCK_TESTHOOKS_H

// Hooks of jmcforceblock for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcforceblock.h"

// Tests: back to the state of a freshly loaded library (zero estimate, no
// episode open).
void kxmcMomentumObserverResetForTest(void);

#endif
