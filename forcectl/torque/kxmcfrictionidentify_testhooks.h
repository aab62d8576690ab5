#ifndef FORCECTL_TORQUE_KXMCFRICTIONIDENTIFY_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCFRICTIONIDENTIFY_TESTHOOKS_H

// Hooks of kxmcfrictionidentify for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "kxmcfrictionidentify.h"

// For tests only: the sampler at the first rows and in the slow phase, as at
// process start.
void kxmcFrictionIdentifyResetForTest(void);

#endif
