#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKCNDE_TESTHOOKS_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKCNDE_TESTHOOKS_H

// Hooks of kxcmdfbkcnde for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "kxcmdfbkcnde.h"

// Back to the initial state: stopped, no configurations, period 10000 ms.
void cndeReset(void);

#endif
