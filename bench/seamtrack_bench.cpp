// Laser seam tracking in the 1 ms motion cycle: one tracking cycle (sensor
// reading at a 10 ms period, queueing, compensation and speed estimate) and
// the feature-point scan over 500 queued points and over a full ring.

#include <benchmark/benchmark.h>

#include <string.h>

#include "bench_support.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldposture.h"
#include "motionctl/welding/jmcweldseamread.h"
#include "motionctl/welding/jmcweldtrack.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

int SeamAhead(uint8_t, WELD_POS *out)
{
    *out = WELD_POS{1, 1.5f, 0, 100, 0, 0, 0};
    return 0;
}

TRSF Down(double x, double y, double z)
{
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, 0, 0, 180);
    t.p = VECT{x, y, z};
    return t;
}

void TrackingSetUp(int period)
{
    memset(&mcb.weldControl, 0, sizeof mcb.weldControl);
    WELD_CONTROL &w = mcb.weldControl;
    w.weldTrack = 1;
    w.laserSensorPeriod = period;
    w.posSensorMaxDiff = 4;
    w.posSensorSensitiveX = w.posSensorSensitiveY = w.posSensorSensitiveZ = 1;
    mpb.sysJntsNo = 6;
    mpb.toolNum = 0;
    mpb.posSensorCtl.posSensorInstall = 0;
    mpb.posSensorCtl.posSensorInEnd = Down(0, 40, -100);
    unitTrsf(&mpb.externalAxisInBase_RT);
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    memset(&t, 0, sizeof t);
    t.firstTrjTime = JMC_TIMES{0.05, 0, 0};
    t.firstTrjAcc.aPs = 1000;  // 50 mm/s
    t.lastTrsf = Down(0, 0, 0);
    t.startTrsf = t.lastTrsf;
    jmcWtqClear();
}

void BM_SeamTrackingCycle(benchmark::State &state)
{
    TrackingSetUp(10);
    jexhSetLaserSensor(SeamAhead, nullptr);
    const unsigned long kCycles = 20000;
    BenchTimeCycles(state, kCycles, [&](unsigned long n) {
        if (n == 0) TrackingSetUp(10);
        mpb.tC = Down(0, 0.05 * n, 0);  // 50 mm/s along y
        weldTrackProcess();
        TRSF out;
        weldTrackCompensation(mpb.tC, (int)n + 1, &out);
        weldTrackSpeedCalculate(out.p.x, out.p.y, out.p.z, &mpb.weldTrackSpeed);
        return out.p.y;
    });
    jexhSetLaserSensor(nullptr, nullptr);
    jmcWtqClear();
}
BENCHMARK(BM_SeamTrackingCycle);

// The scan a new segment of plate types 1 and 2 runs: every queued point is
// tested until the look-ahead runs past the tail.
void BM_FeaturePointScan(benchmark::State &state)
{
    const int points = (int)state.range(0);
    TrackingSetUp(10);
    for (int i = 0; i < points; ++i) {
        WELDTRACK_REQUEST wr;
        wr.weldGoalPos = Down(0, 0.5 * i, 0);
        jmcWtqAddToTail(wr);
    }
    int calls = 0;
    BenchTimeCycles(state, 1, [&](unsigned long) {
        uint8_t result = 0;
        int j = 0;
        while (result == 0) featurePointIdentify(++j, &result);
        calls = j;
        return j;
    });
    state.counters["identifications"] = calls;
    jmcWtqClear();
}
BENCHMARK(BM_FeaturePointScan)->Arg(500)->Arg(65535);

}  // namespace
