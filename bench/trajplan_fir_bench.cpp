// Cost of planning a moving-average (FIR) time-optimal move and of one
// interpolation step, for joint, linear and arc moves.

#include <benchmark/benchmark.h>

#include "bench/scratch_root.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Starts from an identity rotation, lets rpyToTrsf set the turn from rz alone, and writes the
// position last so that neither earlier call can change it.
TRSF Pose(double x, double y, double z, double rz)
{
    TRSF t;
    zeroTrsf(&t);
    t.n.x = t.o.y = t.a.z = 1.0;
    rpyToTrsf(&t, rz, 0, 0);
    t.p = {x, y, z};
    return t;
}

void CartesianOn()
{
    float acc[2] = {1000, 1e5f}, jerk[2] = {900, 9e4f};
    kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
}

// The start call sits inside the loop, so each timed iteration covers switching the joint filter
// on as well as planning the move. The closing init call comes after the loop and stays out of the
// figure.
void BM_JointPlan(benchmark::State &state)
{
    UseScratchRoot();
    double q0[6] = {0, 10, 20, 0, 0, 0}, q1[6] = {60, -20, 45, 10, 30, 90};
    double vel[6] = {150, 150, 150, 200, 200, 200};
    unsigned long count = 0;
    for (auto _ : state) {
        kxmcPtpFIRPlanningStartEnd(1, 300.0f);
        benchmark::DoNotOptimize(kxmcFIROptimalParameter(q0, q1, vel, &count));
    }
    kxmcInitFIROptimalPlanning();
}
BENCHMARK(BM_JointPlan);

// The move is planned once before the loop, so the time is that of interpolation alone. With a
// count of 500, num runs from 0 to 499 and then returns to 0, so cycle 500 is never asked for.
void BM_JointStep(benchmark::State &state)
{
    UseScratchRoot();
    double q0[6] = {0, 10, 20, 0, 0, 0}, q1[6] = {60, -20, 45, 10, 30, 90};
    double vel[6] = {150, 150, 150, 200, 200, 200}, c[6];
    unsigned long count = 0;
    kxmcPtpFIRPlanningStartEnd(1, 300.0f);
    kxmcFIROptimalParameter(q0, q1, vel, &count);
    int num = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxmcFIROptimalInterpolation(num, c));
        // Stay inside the move: its last cycle would reset the planner.
        if (++num >= static_cast<int>(count)) num = 0;
    }
    kxmcInitFIROptimalPlanning();
}
BENCHMARK(BM_JointStep);

// CartesianOn runs once ahead of the loop, unlike the start call of the joint plan, so this figure
// holds the planning call alone. The path is about 255 long (200, 150 and -50 along the axes) and
// turns by 30.
void BM_LinearPlan(benchmark::State &state)
{
    UseScratchRoot();
    CartesianOn();
    const TRSF P0 = Pose(400, 0, 300, 0), P1 = Pose(600, 150, 250, 30);
    float maxVEL[2] = {250, 90};
    unsigned long count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kxmcFIRCarteLinPlanning(P0, P1, maxVEL, &count));
    kxmcInitFIROptimalPlanning();
}
BENCHMARK(BM_LinearPlan);

void BM_LinearStep(benchmark::State &state)
{
    UseScratchRoot();
    CartesianOn();
    float maxVEL[2] = {250, 90};
    unsigned long count = 0;
    kxmcFIRCarteLinPlanning(Pose(400, 0, 300, 0), Pose(600, 150, 250, 30), maxVEL, &count);
    TRSF c;
    int num = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxmcFIRCarteLinInterpolation(num, &c));
        // The test is > here, not >= as in the joint step, so cycle count itself is also
        // interpolated: a count of 500 gives 501 calls, 0 to 500, before num wraps.
        if (++num > static_cast<int>(count)) num = 0;
    }
    kxmcInitFIROptimalPlanning();
}
BENCHMARK(BM_LinearStep);

void BM_ArcPlan(benchmark::State &state)
{
    UseScratchRoot();
    CartesianOn();
    // The three points lie on a half circle of radius 100 about (400, 0) at height 300, an arc of
    // about 314, with rz growing evenly from 0 through 15 to 30.
    const TRSF A0 = Pose(500, 0, 300, 0), A1 = Pose(400, 100, 300, 15), A2 = Pose(300, 0, 300, 30);
    float maxVEL[2] = {250, 90};
    unsigned long count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kxmcFIRCarteArcTrajectorOptimalPlanning(A0, A1, A2, maxVEL, &count));
    }
    kxmcInitFIROptimalPlanning();
}
BENCHMARK(BM_ArcPlan);

void BM_ArcStep(benchmark::State &state)
{
    UseScratchRoot();
    CartesianOn();
    float maxVEL[2] = {250, 90};
    unsigned long count = 0;
    kxmcFIRCarteArcTrajectorOptimalPlanning(Pose(500, 0, 300, 0), Pose(400, 100, 300, 15),
                                            Pose(300, 0, 300, 30), maxVEL, &count);
    TRSF c;
    // From cycle 2 on: the first two cycles also log the pose.
    int num = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxmcFIRCarteArcInterpolation(num, &c));
        // Wraps to 2 rather than 0, which keeps the logging cycles out of every lap and not just
        // the first one.
        if (++num > static_cast<int>(count)) num = 2;
    }
    kxmcInitFIROptimalPlanning();
}
BENCHMARK(BM_ArcStep);

}  // namespace
