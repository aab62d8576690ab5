#ifndef PLCSRV_FRAMEWORK_KELM_MATH_TESTHOOKS_H
#define PLCSRV_FRAMEWORK_KELM_MATH_TESTHOOKS_H

// Hooks of kelm_math for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "kelm_math.h"

// For tests only: the fill positions back at their start, and the count of
// heap blocks (pointer arrays and element blocks) matrixxe holds now.
void KelmMathResetFillForTest(void);
KELM_INT32 KelmMathLiveBlocksForTest(void);

#endif
