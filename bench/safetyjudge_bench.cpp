// The output-phase judges with both interference zones and all eight safety
// planes on and none violated: the judges alone, and the whole motion cycle
// of a moving arm with these settings. Counters give the median, the 99th
// percentile and the worst call in microseconds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "basetools/systhread.h"
#include "bench_support.h"
#include "bench_bus.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecrtsim.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcinterfere.h"
#include "motionctl/iofault/jmcsafetyplane.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

TRSF at(double x, double y, double z)
{
    TRSF t;
    unitTrsf(&t);
    t.p = VECT{x, y, z};
    return t;
}

// Both zones on around poses the arm is far from, eight planes 2 m off.
void safetySettings()
{
    const uint8_t enable[6] = {1, 1, 1, 1, 1, 1};
    const double lo[6] = {100, 100, 100, 100, 100, 100}, hi[6] = {110, 110, 110, 110, 110, 110};
    jmcSetJointInterferePara(0, 0, enable, lo, hi);
    jmcJointInterfereOnOff(1);
    jmcCubeInterfereCalibration_onePoint({3000, 3000, 3000}, {10, 10, 10});
    jmcCubeInterfereOnOff(1);
    jmcSetInterfereStop(1);
    for (uint8_t i = 0; i < 8; i++) {
        const double z = -2000.0 - i;
        TRSF pts[4] = {at(0, 0, z), at(100, 0, z), at(0, 100, z), at(0, 0, 0)};
        jmcSolveSafetyPlane(i, pts);
        jmcSetSafetyPlanePara(i, 10);
        jmcSafetyPlaneOnOff(i, 1);
    }
}

void BM_SafetyJudgesNoneViolated(benchmark::State &state)
{
    if (!busArmUp()) {
        state.SkipWithError("the arm did not come up enabled");
        return;
    }
    safetySettings();
    // The check below is of what these judges find, not of a stop asked for
    // before this round.
    jmcStart();
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        atInterfereJudge();
        atSafetyPlaneJudge();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    if (mcb.stopReq != 0 || mpb.interfereJointCubeFlag != 0) state.SkipWithError("a judge found a violation");
    BenchReportPercentiles(state, micros);
}

void BM_MotionCycleMovingWithSafetyOn(benchmark::State &state)
{
    if (!busArmUp()) {
        state.SkipWithError("the arm did not come up enabled");
        return;
    }
    safetySettings();
    SysThreadMarkRealtime(1);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    long moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        busStep();
        if (busArmIdle()) {
            moves += busQueueNextMove(true) ? 1 : 0;
        }
        state.ResumeTiming();
        const auto from = std::chrono::steady_clock::now();
        jmctimeout();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    busRunToIdle();
    SysThreadMarkRealtime(0);
    if (const uint32_t w = busArmFaultWord()) {
        char text[64];
        snprintf(text, sizeof text, "the arm was stopped (fault word %#x)", (unsigned)w);
        state.SkipWithError(text);
    }
    state.counters["moves"] = moves;
    BenchReportPercentiles(state, micros);
}

BENCHMARK(BM_SafetyJudgesNoneViolated)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionCycleMovingWithSafetyOn)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
