#ifndef FORCECTL_TORQUE_KXMCFRICTION_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCFRICTION_TESTHOOKS_H

// Hooks of kxmcfriction for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmcfriction.h"

// For tests only: the gain setter's next call is again the process's first.
void jmcFrictionGainResetForTest(void);

#endif
