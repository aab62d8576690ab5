#ifndef ECATHAL_JHALGRIPPER_TESTHOOKS_H
#define ECATHAL_JHALGRIPPER_TESTHOOKS_H

// Hooks of jhalgripper for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jhalgripper.h"

// Back to process start for the protocol's memories (counters, keys, done
// detection), gControl, gStatus and gPreStatus included. Tests only.
void kxHalGripperStateReset(void);

#endif
