#ifndef FORCECTL_TORQUE_KXMCVIBRATEABATE_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCVIBRATEABATE_TESTHOOKS_H

// Hooks of kxmcvibrateabate for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "kxmcvibrateabate.h"

// For tests: the next call starts the filter from zero again.
void kxmcVibrateAbateResetForTest(void);

#endif
