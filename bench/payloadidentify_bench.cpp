// One step of the payload identification per call while an identification
// runs through its phases (mass windows on lines 3 and 6, centre windows on
// line 9, friction on), and with none running. Each call is timed on its
// own; the counters give the median, the 99th percentile and the worst call
// in microseconds.

#include <benchmark/benchmark.h>
#include <string.h>

#include "bench_support.h"
#include "ecathal_types.h"
#include "forcectl/torque/kxmcpayload.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void startBlocks(void)
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    mcb.robotType = 102;
    mcb.fricCompensationFlag = 1;
    mpb.sysJntsNo = 6;
    mpb.state = TGEN_SERVICE;
    mpb.moterRatedTorque_60 = 0.637f;
    mpb.moterRatedTorque_80 = 2.39f;
    for (int j = 0; j < 6; ++j) {
        mpb.j6.v[j] = 10 + 15 * j;
        mpb.jCvel.v[j] = 0.03;
        how.currentFeedback[j] = (int16_t)(70 + 10 * j);
    }
}

void BM_LoadIdentifyRunning(benchmark::State &state)
{
    startBlocks();
    jmcLoadIdentifyStartEnd(1);
    BenchTimeCycles(state, 30000, [](unsigned long n) {
        if (n == 0) jmcLoadIdentifyStartEnd(1);
        mpb.currentLine = n < 10000 ? 3 : n < 20000 ? 6 : 9;
        mpb.j6.v[5] = (double)(n % 360);
        return kxmcLoadIdentifyControl();
    });
}

void BM_LoadIdentifyIdle(benchmark::State &state)
{
    startBlocks();
    jmcLoadIdentifyStartEnd(0);
    BenchTimeCycles(state, 30000, [](unsigned long) { return kxmcLoadIdentifyControl(); });
}

BENCHMARK(BM_LoadIdentifyRunning)->Iterations(90000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadIdentifyIdle)->Iterations(90000)->Unit(benchmark::kMicrosecond);

}  // namespace
