#ifndef FORCECTL_FORCESENSOR_KXMCFORCEBLOCKS_TESTHOOKS_H
#define FORCECTL_FORCESENSOR_KXMCFORCEBLOCKS_TESTHOOKS_H

// Hooks of kxmcforceblocks for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxmcforceblocks.h"

// For tests only: the shared gain ceiling, the force window sum and count.
void kxmcPIDAdjustStateForTest(double *pmax, double *sumFe, int *findex);

// For tests only: the adaptation and the last estimated angle as at process start.
void kxmcForceBlocksResetForTest(void);

#endif
