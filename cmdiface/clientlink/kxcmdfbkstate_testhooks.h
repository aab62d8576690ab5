#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKSTATE_TESTHOOKS_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKSTATE_TESTHOOKS_H

// Hooks of kxcmdfbkstate for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxcmdfbkstate.h"

// Forgets every frame, flag and record. For tests.
void AxleSensorResetForTest(void);

#endif
