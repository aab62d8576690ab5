#ifndef CMDIFACE_LUARUNTIME_KXCMDPUBLICFUNC_TESTHOOKS_H
#define CMDIFACE_LUARUNTIME_KXCMDPUBLICFUNC_TESTHOOKS_H

// Hooks of kxcmdpublicfunc for tests: production code does not call them.

#include <stdint.h>

// The program stop's requests raised without their lock, so far.
uint32_t jciStopRequestsRaisedUnlockedForTest(void);
// The holds of the lock that raised requests, so far, and the set the last
// of them raised: stop state 4, program 2, command line 1.
uint32_t jciStopRequestRaisingHoldsForTest(void);
uint8_t jciLastStopRequestSetForTest(void);

#endif
