#ifndef FORCECTL_FORCESENSOR_TESTS_FRESH_FORCE_BLOCKS_H
#define FORCECTL_FORCESENSOR_TESTS_FRESH_FORCE_BLOCKS_H

// The statics of the force-control blocks live for the process and are never
// reset by the controller: the gain adaptation's ceiling and window, the last
// contact angle and the low-pass histories. Each case starts them as a fresh
// process has them, so that no case sees what an earlier one left.

#include <string.h>

#include "forcectl/forcesensor/kxmcforceblocks.h"
#include "forcectl/forcesensor/kxmcforceblocks_testhooks.h"
#include "forcectl/forcesensor/kxmcsignalfilter.h"

inline void FreshForceBlocks()
{
    kxmcForceBlocksResetForTest();
    for (int number : {5, 7, 8}) memset(kxmcSignalFilterHistory(number), 0, sizeof(filter));
}

#endif
