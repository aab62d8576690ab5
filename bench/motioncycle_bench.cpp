// Time of one full motion cycle (all six phases), stepped in lock-step with
// the simulated bus: an idle arm, and an arm servicing a joint move. Each
// cycle is timed on its own; the counters give the median, the 99th
// percentile and the worst cycle in microseconds.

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

// The simulated bus up and exchanging process data, the motion blocks
// started on it; once per process.
void startArm()
{
    static bool started = false;
    if (started) return;
    started = true;
    jecatSetWaitScale(0);
    ecrtSimReset();
    if (jecatActiveMaster() != 0) return;
    jecatCycleStart(&g_busWake, 0);
    for (int i = 0; i < 5003; ++i) busStep();
    jmcInitMotionStruct();
}

void startBlocks(bool moving)
{
    jmcmcbinit(&mcb);
    mcb.fileError = kxCtlFileOK;
    mpb.sysJntsNo = 6;
    mpb.posCmdDoneRange = POSCMDDONEVALUE;
    mpb.state = moving ? TGEN_SERVICE : TGEN_IDLE;
    mpb.interMode = moving ? JOINT : 0;
    mpb.cycle = moving ? 1 : 0;
    for (int j = 0; j < 6; ++j) {
        jlc.encResolution[j] = 1 << 17;
        jlc.gearRatio[j] = 100;
        mpb.jointVelFFRatio[j] = 1;
        mpb.jointAccFFRatio[j] = 1;
        mpb.jointDynFFRatio[j] = 1;
        mpb.defaultJointAccel.v[j] = 1000;
        mpb.defaultJointVel.v[j] = 180;
        mpb.jCvel.v[j] = moving ? 0.03 : 0;
        mpb.jCacc.v[j] = moving ? 0.00001 : 0;
    }
}

void runCycles(benchmark::State &state, bool moving, bool supervised = false)
{
    startArm();
    startBlocks(moving);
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
    for (auto _ : state) {
        state.PauseTiming();
        busStep();
        if (moving) {
            // What the set-point solving leaves for the next cycle.
            for (int j = 0; j < 6; ++j) how.encSet[j] += 30;
        }
        state.ResumeTiming();
        const auto from = std::chrono::steady_clock::now();
        jmctimeout();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    SysThreadMarkRealtime(0);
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
