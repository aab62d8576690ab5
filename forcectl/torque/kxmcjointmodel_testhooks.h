#ifndef FORCECTL_TORQUE_KXMCJOINTMODEL_TESTHOOKS_H
#define FORCECTL_TORQUE_KXMCJOINTMODEL_TESTHOOKS_H

// Hooks of kxmcjointmodel for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmcjointmodel.h"

// For tests only: no joint chosen yet, as at process start.
void kxmcJointModelResetForTest(void);

#endif
