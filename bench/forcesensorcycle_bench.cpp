// Input-phase force work of one motion cycle: the sensor processing (zero,
// payload, tool frame), the armed collision guard, and the dynamic payload
// identification during hand guiding with a sample and a five-point least
// squares in every cycle (its densest setting).

#include <benchmark/benchmark.h>

#include <math.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "forcectl/forcesensor/kxmcforcecollision.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcloadidentify.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void BM_ForceSensorInputPhase(benchmark::State &state)
{
    std::memset(&mcb, 0, sizeof mcb);
    std::memset(&mpb, 0, sizeof mpb);
    jmcmcbinit(&mcb);
    mcb.robotType = 102;
    mcb.fsCompanyID = 18;
    mcb.robotInstallYangle = 20;
    FORCE_CONTROL &fc = mcb.forceControl;
    fc.forceSensorAct = 1;
    fc.forceSensorRcs = 2;
    fc.forceSensorCoord = FORCESENSOR_COORD{0, 0, 40, 0, 0, 90};
    fc.forceSensorZeroFlag = 1;
    fc.collisionFlag = 1;
    for (uint8_t &s : fc.collisionSelect) s = 1;
    fc.collisionMax = fc.collisionMin = FORCESENSOR_DATA{500, 500, 500, 50, 50, 50};
    mpb.forceSensorLoadWeight = 1.5;
    mpb.forceSensorLoadCoord = VECT{5, -3, 60};
    unitTrsf(&mpb.tC);
    rpyToTrsf(&mpb.tC, 30, -20, 10);
    unitTrsf(&mpb.TOOL);
    mpb.TOOL.p = VECT{0, 0, 120};
    const double joints[6] = {15, -60, 75, -95, -80, 40};
    for (int i = 0; i < 6; ++i) mpb.j6.v[i] = joints[i];
    mcb.loadIdentifyDyn.loadIdentifyDynCtl = 1;
    mcb.loadIdentifyDyn.loadIdentifyDynTime = 5;  // a sample every cycle
    mpb.state = TGEN_DRAG;

    std::vector<double> micros;
    micros.reserve(1 << 20);
    int32_t words[6] = {120, -45, 310, 12, -7, 3};
    int n = 0;
    for (auto _ : state) {
        // The payload's weight turning through the sensor axes as in a drag.
        const double turn = 0.05 * (n++ & 127);
        words[0] = (int32_t)(150 * cos(turn));
        words[1] = (int32_t)(150 * sin(turn));
        words[3] = (int32_t)(-90 * sin(turn));
        words[4] = (int32_t)(90 * cos(turn));
        const auto from = std::chrono::steady_clock::now();
        forceSensorDataProcess(words);
        collisionControl();
        kxmcLoadIdentifyDynControl();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count());
        mpb.j6.v[4] = joints[4] + 0.01 * (n & 255);
    }
    BenchReportPercentiles(state, micros);
}
BENCHMARK(BM_ForceSensorInputPhase);

}  // namespace
