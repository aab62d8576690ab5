// Cost of one 1 ms cycle of the welding torch motion: the linear and the arc
// weave step, the trochoid overlay and the seam-tracker step. Each call is
// timed on its own over whole motions (the first cycle of each motion plans
// it and logs); the counters give the percentiles per call.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench_support.h"
#include "basetools/systhread.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// The axes are written directly, with no angle conversion. Both o and a are negated because
// flipping a alone would give a mirrored, left-handed frame; this way n x o still equals a.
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

// Benchmarks vary only the type; the remaining settings are shared, so differences between their
// runs come from the weave shape. Fields not set here are zero.
WEAVE_PARA Weave(int type)
{
    WEAVE_PARA p = {};
    p.weaveType = static_cast<uint8_t>(type);
    p.weaveFrequency = 2;
    p.weaveRange = 2;
    p.weaveLeftStayTime = p.weaveRightStayTime = 50;
    p.weaveStationary = 1;
    p.weaveYawAngle = 10;
    return p;
}

const int kCycles = 2000;  // 2 s motions
// The middle 2.0 s is kCycles at 1 ms each. Change both together, or the cycle number and the
// planned duration no longer describe the same motion.
const JMC_TIMES kTimes = {0.0, 2.0, 0.0};

template <typename Step>
void TimeCycles(benchmark::State &state, Step step)
{
    BenchTimeCycles(state, kCycles, step);
}

void BM_LinearWeaveStep(benchmark::State &state)
{
    const WEAVE_PARA p = Weave(static_cast<int>(state.range(0)));
    const TRSF start = Pose(0, 0, 0), end = Pose(200, 0, 0);
    // Lives outside the lambda because the weave step keeps its state between cycles here; a fresh
    // one per call would start the weave again each time.
    WEAVE_STATUS status = {};
    TimeCycles(state, [&](unsigned long n) {
        // Moves the unweaved pose 0.1 per cycle along the line: n = 500 gives x = 50. The 200.0
        // makes the division a floating-point one; with integers x would advance in whole units.
        TRSF cur = Pose(200.0 * n / kCycles, 0, 0), out;
        return kxmcitWeaveSineComputeAccVelPosLIN(p, p, 0, start, end, cur, kTimes, n, &out, &status);
    });
}
BENCHMARK(BM_LinearWeaveStep)->Arg(0)->Arg(2)->Arg(4)->Arg(6);

void BM_ArcWeaveStep(benchmark::State &state)
{
    const WEAVE_PARA p = Weave(static_cast<int>(state.range(0)));
    const TRSF start = Pose(100, 0, 0), middle = Pose(0, 100, 0), end = Pose(-100, 0, 0);
    WEAVE_STATUS status = {};
    TimeCycles(state, [&](unsigned long n) {
        // The angle runs over half a turn, so the pose stays on the circle of radius 100 through
        // the three taught points: at n = 1000 it is a quarter turn and the pose is exactly over
        // middle, (0, 100).
        const double a = M_PI * n / kCycles;
        TRSF cur = Pose(100 * std::cos(a), 100 * std::sin(a), 0), out;
        return kxmcitWeaveSineComputeAccVelPosARC(p, start, middle, end, cur, kTimes, n, &out,
                                                  &status, 0);
    });
}
BENCHMARK(BM_ArcWeaveStep)->Arg(0)->Arg(5);

void BM_TrochoidStep(benchmark::State &state)
{
    const TrochoidParam p = {5.0, 2.0, 0.0, 3.0};
    TimeCycles(state, [&](unsigned long n) {
        TRSF cur = Pose(200.0 * n / kCycles, 0, 0), out;
        return kxmcHorizonTrochoidMotion(p, cur, n, kTimes, &out);
    });
}
BENCHMARK(BM_TrochoidStep);

void BM_SeamTrackerStep(benchmark::State &state)
{
    ArcWeldTraceParam p = {};
    p.flag = 1;
    p.isleftright = 1;
    p.klr = 0.1;
    p.stepmaxlr = 0.2;
    p.summaxlr = 2;
    p.isuplow = 1;
    p.kud = 0.05;
    p.stepmaxud = 0.2;
    p.summaxud = 2;
    p.offsetType = 1;
    // The tracker gets its gains and limits only through this call, as the step below takes none
    // of them, so it must precede the first cycle.
    kxmcArcWeldTraceStartStop(p);
    const TRSF frame = Pose(0, 0, 0);
    TimeCycles(state, [&](unsigned long n) {
        // A square wave in the welding current with a 500-cycle period, giving the tracker a
        // difference to work on: n = 600 falls in the first half and yields 202, n = 800 in the
        // second and yields 200.
        const double current = 200 + (std::fmod(n, 500.0) < 250 ? 2 : 0);
        TRSF cur = Pose(200.0 * n / kCycles, 0, 0), out;
        return kxmcArcWeldTraceCom(static_cast<int>(n), current, 500.0, 1, frame, cur, &out);
    });
}
BENCHMARK(BM_SeamTrackerStep);

}  // namespace
