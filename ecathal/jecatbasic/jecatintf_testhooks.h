#ifndef ECATHAL_JECATBASIC_JECATINTF_TESTHOOKS_H
#define ECATHAL_JECATBASIC_JECATINTF_TESTHOOKS_H

// Hooks of jecatintf for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "jecatintf.h"

// Back to process start for the debounce memories (counters, remembered
// words and codes) and the staged target positions (all 0). Tests only.
void jecatAccessorStateReset(void);

#endif
