// The welding work of one 1 ms motion cycle: arc-off supervision, the arc
// weaving step with through-arc correction, the segment-welding step and the
// wire-search supervision, timed per cycle over whole 2 s arc motions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string.h>

#include "bench_support.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/jmcweldsegment.h"
#include "motionctl/welding/jmcweldweave.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

TRSF Pose(double x, double y, double z)
{
    TRSF t;
    zeroTrsf(&t);
    t.n.x = 1.0;
    t.o.y = -1.0;
    t.a.z = -1.0;  // torch pointing down
    t.p = {x, y, z};
    return t;
}

const unsigned long kCycles = 2000;

// The process functions take few arguments and find their settings in the globals mcb and mpb, so
// everything is filled in before the first cycle. Arc weaving and segment welding are both
// started, so that their steps run in the same cycle.
void BM_WeldingCycle(benchmark::State &state)
{
    const int dos[8] = {6, 9, 10, 11, 5, 7, 8, 1};
    for (int i = 0; i < 8; ++i) mcb.doConfig[i] = dos[i];
    mcb.diConfig[0] = 1;
    mcb.diConfig[1] = 2;
    // Sets bits 8 and 9 of the first input word and leaves the others clear. The value is
    // constant, so the supervision sees an established arc throughout.
    howInputBuf.pioInput[0] = 0x0300;  // arc done and welder ready
    mcb.exAxisComType = 1;
    mcb.weldReadyExtDiNum = -1;
    // A reference, so the lines below write straight into mcb; a copy would leave the weaving step
    // without these settings.
    WEAVE_PARA &w = mcb.weavePara;
    memset(&w, 0, sizeof w);
    w.weaveFrequency = 2;
    w.weaveRange = 2;
    w.weaveLeftStayTime = w.weaveRightStayTime = 50;
    mcb.weldControl.weaveStart = 1;
    // Must match kCycles: 2.0 s at 1 ms per cycle is 2000 cycles.
    mpb.finalTrjTime = JMC_TIMES{0.0, 2.0, 0.0};
    mcb.weldControl.segmentStart = 1;
    // A 10 welded stretch and a 5 gap make 15, so the 300 long line holds 20 such pairs.
    mcb.weldControl.segmentWeldDist = 10;
    mcb.weldControl.segmentNoWeldDist = 5;
    mcb.weldControl.segmentArcMaxTime = 200;
    ArcWeldTraceParam p = {};
    p.flag = 1;
    p.isleftright = 1;
    p.klr = 0.1;
    p.stepmaxlr = 0.2;
    p.summaxlr = 2;
    p.offsetType = 1;
    kxmcArcWeldTraceStartStop(p);
    const TRSF start = Pose(100, 0, 0), middle = Pose(0, 100, 0), end = Pose(-100, 0, 0);
    const TRSF lineEnd = Pose(300, 0, 0);
    uint16_t adc[4] = {1600, 0, 0, 0};
    BenchTimeCycles(state, kCycles, [&](unsigned long n) {
        arcOffProcess(howOutputBuf.pioOutput[0]);
        weldWireSearchProcess();
        const double a = M_PI * n / kCycles;
        // sim and out start as copies of the pose on the arc, so the value returned below is
        // defined even in a cycle where the weaving step leaves out untouched.
        TRSF cur = Pose(100 * std::cos(a), 100 * std::sin(a), 0), sim = cur, out = cur;
        // Only channel 0 varies, between 1620 and 1600 in halves of 250 cycles, one full swing per
        // period of the 2 Hz weave.
        adc[0] = (uint16_t)(1600 + (n % 500 < 250 ? 20 : 0));
        jmcWeaveArcCircleProcess(0, start, middle, end, cur, (long)n, adc, &sim, &out);
        // Uses a straight path of its own, separate from the weaving arc, and advances 0.15 per
        // cycle: at n = 1000 the pose is at x = 150, halfway to lineEnd.
        segmentWeldProcess(Pose(0, 0, 0), Pose(300.0 * n / kCycles, 0, 0), lineEnd);
        return out.p.x;
    });
}
BENCHMARK(BM_WeldingCycle);

}  // namespace
