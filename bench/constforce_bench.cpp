// One cycle of constant-force control: active on all six axes with the
// contact re-targeting, position adaptation, the z error filter, learning
// and the offsets in the sensor frame (three transform products); and the
// inactive gate every other road of the set-point solver passes through.

#include <benchmark/benchmark.h>

#include <math.h>

#include <cstring>

#include "bench_support.h"
#include "forcectl/forcesensor/kxmcconstforce.h"
#include "forcectl/forcesensor/kxmcconstforcecycle.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void setUp(void)
{
    std::memset(&mcb, 0, sizeof mcb);
    std::memset(&mpb, 0, sizeof mpb);
    jmcmcbinit(&mcb);
    mcb.forceControl.forceSensorAct = 1;
    unitTrsf(&mpb.tC);
    unitTrsf(&mpb.TOOL);
    mpb.TOOL.p = VECT{0, 0, 120};
    rpyToTrsf(&mpb.posSensorCtlList[0].posSensorInEnd, 90, 0, 0);
    mpb.posSensorCtlList[0].posSensorInEnd.p = VECT{0, 0, 40};
}

TRSF planned(void)
{
    TRSF t;
    rpyToTrsf(&t, 30, -20, 170);
    t.p = VECT{400, -50, 300};
    return t;
}

void BM_ConstForceActive(benchmark::State &state)
{
    setUp();
    FORCE_CONTROL &fc = mcb.forceControl;
    fc.forceSensorRcs = 0;
    const uint8_t all[6] = {1, 1, 1, 1, 1, 1};
    auto start = [&] {
        jmcConstForceStartStop(1, 0, all, FORCESENSOR_DATA{5, 5, -20, 0, 0, 0}, 0.005, 0.0001, 0.001, 0.01, 0, 0,
                               1, 1, 1e9, 1e9, 80, 1, 1, 0);
    };
    start();
    const TRSF before = planned();
    TRSF after;
    unsigned long n = 0;
    BenchTimeCycles(state, 11000, [&](unsigned long k) {
        if (k == 0 && n++ > 0) start();  // a fresh learning run before the memory ends
        const double t = 0.01 * (double)k;
        mpb.forceRCS = FORCESENSOR_DATA{5 + sin(t), 5 - cos(t), -20 + 8 * sin(0.3 * t), 0.2 * cos(t), 0.1 * sin(t),
                                        0.05};
        fc.forceOriginEnd = FORCESENSOR_DATA{0, 0, 0, 0.3 + 0.1 * sin(t), 0.2, 0.05};
        return constForceControl(before, &after);
    });
    // Still running: no cycle tripped or ran inactive.
    state.counters["running"] = fc.constForceFlag;
    benchmark::DoNotOptimize(after);
}
BENCHMARK(BM_ConstForceActive);

void BM_ConstForceInactiveGate(benchmark::State &state)
{
    setUp();
    const TRSF before = planned();
    TRSF after;
    for (auto _ : state) {
        benchmark::DoNotOptimize(constForceControl(before, &after));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConstForceInactiveGate);

}  // namespace
