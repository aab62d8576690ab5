#ifndef FORCECTL_TORQUE_KXMCDYNFILTER_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCDYNFILTER_TESTHOOKS_H

// Hooks of kxmcdynfilter for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmcdynfilter.h"

// For tests only: empties myfilter's histories, as at process start.
void kxmcMyFilterResetForTest(void);

#endif
