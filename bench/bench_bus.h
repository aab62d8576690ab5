#ifndef BENCH_BENCH_BUS_H
#define BENCH_BENCH_BUS_H
// The simulated bus stepped by hand in the benchmarks: one call is one 1 ms
// cycle on a wake time that advances without sleeping.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <time.h>

#include <filesystem>

#include "basetools/sharedword.h"
#include "basetools/tests/test_paths.h"
#include "bench/bench_root.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecrtsim.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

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

// The arm of the default configuration on the stepped bus: the bus up and
// exchanging process data, the motion blocks started on it and the drives
// enabled, as the controller starts; once per process. False when the arm
// did not come up enabled.
inline bool busArmUp()
{
    static int up = -1;
    if (up >= 0) return up == 1;
    up = 0;
    std::error_code ec;
    std::filesystem::copy(SourcePath("/config/root"), BenchRootDir(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    jecatSetWaitScale(0);
    ecrtSimReset();
    if (ec || jecatActiveMaster() != 0) return false;
    jecatCycleStart(&g_busWake, 0);
    for (int i = 0; i < 5003; ++i) busStep();
    jmcInitMotionStruct();
    jmcEnable();
    for (int c = 0; c < 2000 && mcb.enabled != 1; ++c) {
        busStep();
        jmctimeout();
    }
    jmcStart();
    up = mcb.enabled == 1 ? 1 : 0;
    return up == 1;
}

inline bool busArmIdle() { return mpb.state == TGEN_IDLE && jmcMqLength() == 0; }

// A move's target at the joints, with its Cartesian pose.
inline ROBPOS busPoseAt(const double *goal)
{
    JNTS j = {};
    for (int i = 0; i < 6; i++) j.v[i] = goal[i];
    return RobPosAt(j);
}

// The next of the moves between where the arm came up and a pose 10 degrees
// off on every joint, queued as a program's MoveJ or MoveL queues it; false
// when the move was refused.
inline bool busQueueNextMove(bool linear)
{
    static bool out = false;
    static double home[6];
    static bool homeKnown = false;
    if (!homeKnown) {
        for (int j = 0; j < 6; ++j) home[j] = how.ang[j];
        homeKnown = true;
    }
    out = !out;
    double goal[6];
    for (int j = 0; j < 6; ++j) goal[j] = home[j] + (out ? (j % 2 == 0 ? 10 : -10) : 0);
    const ROBPOS p = busPoseAt(goal);
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    if (linear) return jmcLin(0, 1, p, noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 2) == 0;
    return jmcPtp(0, 1, p, noAxes, dyn, ova, 0, 1) == 0;
}

// Cycles until the running move has ended, so that the next round, which
// may be an idle one, starts on a standing arm.
inline void busRunToIdle()
{
    for (int c = 0; c < 20000 && !busArmIdle(); ++c) {
        busStep();
        jmctimeout();
    }
}

// A fault word that stopped or would stop the arm; 0 when none is set, 1 for
// a stop asked for without one.
inline uint32_t busArmFaultWord()
{
    const uint32_t words[] = {mcb.servoError, mcb.softLimitError, mcb.collisionError, mcb.cmdPointError,
                              mcb.slaveNumError, mcb.ioError, mcb.fileError, mcb.paraError};
    for (uint32_t w : words)
        if ((w & 0x00FFFFFFu) != 0) return w;
    return SharedLoad(mcb.stopReq) != 0 ? 1 : 0;
}

// Marks the benchmark failed, with the word, where the arm was stopped.
inline void busSkipIfArmStopped(benchmark::State &state)
{
    if (const uint32_t w = busArmFaultWord()) {
        char text[64];
        snprintf(text, sizeof text, "the arm was stopped (fault word %#x)", (unsigned)w);
        state.SkipWithError(text);
    }
}

#endif
