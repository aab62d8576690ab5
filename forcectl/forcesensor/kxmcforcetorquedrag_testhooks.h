#ifndef FORCECTL_FORCESENSOR_KXMCFORCETORQUEDRAG_TESTHOOKS_H
#define FORCECTL_FORCESENSOR_KXMCFORCETORQUEDRAG_TESTHOOKS_H

// Hooks of kxmcforcetorquedrag for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "kxmcforcetorquedrag.h"

// For tests only: the drag's filter history.
filter *kxmcForceAndTorqueDragFilterForTest(void);

#endif
