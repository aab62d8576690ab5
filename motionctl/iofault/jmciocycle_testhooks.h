#ifndef MOTIONCTL_IOFAULT_JMCIOCYCLE_TESTHOOKS_H
#define MOTIONCTL_IOFAULT_JMCIOCYCLE_TESTHOOKS_H

// Hooks of jmciocycle for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "jmciocycle.h"

// The safety inputs as before the first call: a fresh process's state.
void sgsSafetyStatusReset(void);

// Back to the start of a fresh process: every debounced input accepted at 0
// with its counter clear, as the cleared input buffers read.
void inputBufferStateReset(void);

#endif
