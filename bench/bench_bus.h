#ifndef BENCH_BENCH_BUS_H
#define BENCH_BENCH_BUS_H
// The simulated bus stepped by hand in the benchmarks: one call is one 1 ms
// cycle on a wake time that advances without sleeping.

#include <time.h>

#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/jhalintf.h"
#include "forcectl/torque/tests/rated_torques.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

inline struct timespec g_busWake = {};

inline void busStep()
{
    g_busWake.tv_nsec += 1000000;
    if (g_busWake.tv_nsec >= 1000000000) {
        g_busWake.tv_nsec -= 1000000000;
        ++g_busWake.tv_sec;
    }
    jecatCycleRun(&g_busWake);
}

// What the controller's start-up leaves on fresh motion blocks, so that no
// check stops the arm in its first cycle: the motors' rated torques (the
// torque words divide by them), every drive on the bus counted, both
// safety-stop inputs closed, the drives enabled and their request served,
// and the cycle's own state (speed windows, delay lines) as a fresh
// process has it, not as a round before left it.
inline void busArmReady()
{
    jmcCycleStateReset();
    InstallDefaultRatedTorques();
    int alive = 0;
    kxHalGetNumbAliveSlave(&alive);
    mpb.slaveNum = alive;
    howInputBuf.toolBoxInput[0] = 0x3;
    for (int j = 0; j < 6; ++j) how.statusWord[j] = 0x27;
    mcb.enableReqBuff = 2;
}

#endif
