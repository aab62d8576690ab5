// Time of one full motion cycle (all six phases), stepped in lock-step with
// the simulated bus, on the arm of the default configuration with its drives
// enabled: standing, and running joint moves one after the other with
// feed-forward on. Each cycle is timed on its own; the counters give the
// median, the 99th percentile and the worst cycle in microseconds.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bench_bus.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "basetools/systhread.h"
#include "ecrtsim.h"
#include "forcectl/torque/kxmccollision.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void runCycles(benchmark::State &state, bool moving, bool supervised = false)
{
    if (!busArmUp()) {
        state.SkipWithError("the arm did not come up enabled");
        return;
    }
    // Feed-forward of velocity, acceleration and the dynamics model on (the
    // default configuration leaves it off).
    for (int j = 0; j < 6; ++j) mpb.jointVelFFRatio[j] = mpb.jointAccFFRatio[j] = mpb.jointDynFFRatio[j] = 1;
    const uint8_t safetyStopEnable = mcb.safetyPara.safetyStopEnable;
    const uint8_t jogCycleFlag = mcb.jogControl.jogCycleFlag;
    if (supervised) {
        // The collision supervision examines every cycle, as in a jog cycle
        // with the safety stop of the drives on.
        mcb.safetyPara.safetyStopEnable = 1;
        mcb.jogControl.jogCycleFlag = 1;
        mpb.collisionErrorTime = 10;
        for (int j = 0; j < 6; ++j) mpb.collisionLevel[j] = 100;  // examined, never tripping
    }
    SysThreadMarkRealtime(1);  // as the motion thread: log lines never wait for the writer
    std::vector<double> micros;
    micros.reserve(1 << 20);
    long moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        busStep();
        if (moving && busArmIdle()) {
            moves += busQueueNextMove(false) ? 1 : 0;
        }
        state.ResumeTiming();
        const auto from = std::chrono::steady_clock::now();
        jmctimeout();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    busRunToIdle();
    SysThreadMarkRealtime(0);
    mcb.safetyPara.safetyStopEnable = safetyStopEnable;
    mcb.jogControl.jogCycleFlag = jogCycleFlag;
    if (const uint32_t w = busArmFaultWord()) {
        char text[64];
        snprintf(text, sizeof text, "the arm was stopped (fault word %#x)", (unsigned)w);
        state.SkipWithError(text);
    }
    if (moving) state.counters["moves"] = moves;
    if (supervised) state.counters["collision_ring_rows"] = saveMsgCount;
    BenchReportPercentiles(state, micros);
}

void BM_MotionCycleIdle(benchmark::State &state) { runCycles(state, false); }
void BM_MotionCycleJointMove(benchmark::State &state) { runCycles(state, true); }
void BM_MotionCycleCollisionSupervised(benchmark::State &state) { runCycles(state, true, true); }

BENCHMARK(BM_MotionCycleIdle)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionCycleJointMove)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionCycleCollisionSupervised)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
