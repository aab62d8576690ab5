// Cost of one 1 ms cycle of the special Cartesian motions: the movement
// primitive step, the line-circle blend path step, the focus-tracing step
// and each force-guided step. Each call is timed on its own; the counters
// give the percentiles per call (the target: under 10 us at the 99th).

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_support.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// The third angle stays at 180, so poses made here differ only in position and rz. Callers that
// leave rz out get 0.
TRSF Pose(double x, double y, double z, double rz = 0)
{
    TRSF t;
    zeroTrsf(&t);
    rpyToTrsf(&t, rz, 0, 180);
    t.p = {x, y, z};
    return t;
}

// The empty initialiser zeroes every other limit, so the planners called with this value receive a
// speed limit and nothing else.
JMC_LIMITS_CART Limits(double vmax)
{
    JMC_LIMITS_CART l = {};
    l.maxVel = vmax;
    return l;
}

void BM_DmpStep(benchmark::State &state)
{
    double s;
    JMC_TIMES t = {};
    // Has to run before the cycles are set up: s has no value until then, and t is still zero,
    // which would make the cycle count 0.
    kxmcDMPmotion(Limits(1000), &s, &t);
    const TRSF start = Pose(400, 0, 300), goal = Pose(450, -20, 320);
    // Turns seconds into 1 ms cycles and drops the fraction: a tNgt of 1.2345 s gives 1234 cycles.
    BenchTimeCycles(state, static_cast<unsigned long>(t.tNgt * 1000), [&](unsigned long n) {
        TRSF out;
        return kxmcDMPmotionvelacc(s, t, goal, start, n, &out);
    });
}
BENCHMARK(BM_DmpStep);

void BM_LineCircleStep(benchmark::State &state)
{
    // The middle segment of a four-point path with 10 mm blends.
    const TRSF pts[4] = {Pose(0, 0, 0), Pose(100, 0, 0, 30), Pose(100, 100, 0, 60),
                         Pose(200, 100, 50, 90)};
    Circlelin path;
    kxmcinitcirclelin(&path);
    JMC_TIMES t = {};
    int flagr = 0;
    // The planning call follows each added point, because it works on the path built so far. The
    // timed step then uses what the fourth pass leaves in path and t.
    for (const TRSF &p : pts) {
        kxmcaddpointcirclelin(&path, p, 10);
        kxmccomcirclelinmotion(&path, Limits(100), 1, &t, &flagr);
    }
    // Rounds the whole duration up to full cycles and takes one off: 1.2345 s is 1234.5 cycles,
    // rounded up to 1235, so endnum is 1234. The step below is given n + 1, so its numbering
    // starts at 1 and not at 0.
    const unsigned long endnum = static_cast<unsigned long>(std::ceil((t.tCrs + t.tNgt + t.tPs) * 1000) - 1);
    BenchTimeCycles(state, endnum, [&](unsigned long n) {
        TRSF out;
        return kxmccomcirclelinmotionvelacc(path, t, n + 1, 100, &out);
    });
}
BENCHMARK(BM_LineCircleStep);

void BM_FocusTraceStep(benchmark::State &state)
{
    AutoTraceParam param;
    // param is set up once and handed to every step by pointer, so whatever the step stores there
    // carries over to the next cycle. Initialising it inside the lambda would lose that and add to
    // the measured time.
    kxmcAutoFocusTraceInit(&param);
    AutoTraceCoeff coeff = {};
    coeff.Kp = 50;
    const VECT focus = {500, 0, 0};
    BenchTimeCycles(state, 5000, [&](unsigned long n) {
        // The traced pose moves 0.02 along x per cycle, from 400 to almost 500 over the 5000
        // cycles, ending level with the focus in x while y stays at 50 and z at 300.
        TRSF out;
        return kxmcAutoFocusTraceBlock(focus, coeff, &param, Pose(400 + 0.02 * n, 50, 300), &out);
    });
}
BENCHMARK(BM_FocusTraceStep);

// One constant reading shared by the force-guided steps below. It does not react to the motion, so
// each cycle of a benchmark sees the same load.
const SEARCH_FORCESENSOR_DATA kWrench = {1, 2, 3, 0.1, 0.2, 0.3};

void BM_SpiralSearchStep(benchmark::State &state)
{
    const SPRL_SRCH p = {0, 2, 0.5, 10000, 10};
    const TRSF start = Pose(400, 0, 300);
    // No planning call precedes this step, which is why it gets zeroed times instead of a filled
    // t.
    BenchTimeCycles(state, 10000, [&](unsigned long n) {
        TRSF out;
        int flag;
        return kxmcSpiralSearchvelacc(JMC_TIMES{}, kWrench, p, start, n, &out, &flag);
    });
}
BENCHMARK(BM_SpiralSearchStep);

void BM_RotationalInsertionStep(benchmark::State &state)
{
    const ROT_INSRT p = {1, 20, 5, 10, 2, 1, 0};
    const TRSF start = Pose(400, 0, 300, 20);
    JMC_TIMES t;
    // Fills t, which is uninitialised until here, so it must come before the cycles that read it.
    kxmcRotationalInsertion(p, start, &t);
    // Repeats the orientation of start as angles, in the reverse order of the rpyToTrsf arguments
    // in Pose: 180, 0, then rz. If the 20 in start changes, the last value here has to follow.
    const VECT ref = {180, 0, 20};
    BenchTimeCycles(state, 1600, [&](unsigned long n) {
        TRSF out;
        int flag;
        return kxmcRotationalInsertionvelacc(t, ref, kWrench, p, start, static_cast<int>(n), &out,
                                             &flag);
    });
}
BENCHMARK(BM_RotationalInsertionStep);

void BM_LinearInsertionStep(benchmark::State &state)
{
    const LIN_INSRT p = {0, 8, 5, 0, 10, 1};
    const TRSF start = Pose(400, 0, 300);
    JMC_TIMES t;
    kxmcLinearInsertion(p, start, &t);
    BenchTimeCycles(state, 3600, [&](unsigned long n) {
        TRSF out;
        int flag;
        return kxmcLinearInsertionvelacc(t, kWrench, p, start, static_cast<int>(n), &out, &flag);
    });
}
BENCHMARK(BM_LinearInsertionStep);

void BM_FindSurfaceStep(benchmark::State &state)
{
    const FIND_SURFACE_PARA p = {0, 1, 1, 5, 0, 20, 8};
    const TRSF start = Pose(400, 0, 300);
    JMC_TIMES t;
    kxmcFindSurface(p, start, &t);
    // Kept outside the lambda so that it lasts through all cycles: the step receives the same
    // object each time and can build on what earlier cycles left in it.
    CAL_CENTER_PARA collection = {};
    BenchTimeCycles(state, 5600, [&](unsigned long n) {
        TRSF out;
        int flag;
        return kxmcFindSurfacevelacc(t, kWrench, p, start, static_cast<int>(n), &out, &flag,
                                     &collection);
    });
}
BENCHMARK(BM_FindSurfaceStep);

}  // namespace
