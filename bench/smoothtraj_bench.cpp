// Cost of planning and sampling seven-segment moves.

#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include "jubosmoothtrajectory.h"

namespace {

// The memset zeroes whatever JNTS holds beyond the six joints. The memcpy moves 48 raw bytes, so
// it is right only while JNTS::v holds at least six doubles.
JNTS Joints(double a, double b, double c, double d, double e, double f)
{
    JNTS j;
    memset(&j, 0, sizeof j);
    const double v[6] = {a, b, c, d, e, f};
    memcpy(j.v, v, sizeof v);
    return j;
}

// Limits rise with the joint index so that the joints differ: index 0 gets 120 and 500, index 5
// gets 170 and 750.
JMC_LIMITS_JNTS Limits()
{
    JMC_LIMITS_JNTS l;
    for (int j = 0; j < 6; ++j) {
        l.maxVel.v[j] = 120.0 + 10.0 * j;
        l.maxAcc.v[j] = 500.0 + 50.0 * j;
    }
    return l;
}

// The turn is in radians about z; n, o and a stay unit length and perpendicular for any angle.
TRSF Pose(double x, double y, double z, double turn)
{
    TRSF t;
    memset(&t, 0, sizeof t);
    t.n = VECT{cos(turn), sin(turn), 0.0};
    t.o = VECT{-sin(turn), cos(turn), 0.0};
    t.a = VECT{0.0, 0.0, 1.0};
    t.p = VECT{x, y, z};
    return t;
}

// The moves differ in length and sign: 90, 50, -75, -110, -50 and 270. The last is the longest
// even against its higher velocity limit, 270 / 170 = 1.59 against 90 / 120 = 0.75 for the first.
const JNTS kJointStart = Joints(0, -30, 45, 10, 60, -90);
const JNTS kJointGoal = Joints(90, 20, -30, -100, 10, 180);

void SixJointPlan(benchmark::State &state)
{
    JNTS start = kJointStart;
    const JNTS goal = kJointGoal;
    const JMC_LIMITS_JNTS lim = Limits();
    JMC_TIMES t;
    JMC_ACC_JNTS acc;
    for (auto _ : state) {
        // Makes the compiler assume start may have changed, so the plan can't be computed once and
        // reused; start is therefore not const.
        benchmark::DoNotOptimize(start);
        kxmcComputeJointsLinMotion(&t, &acc, start, goal, lim);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(SixJointPlan);

void SixJointSample(benchmark::State &state)
{
    const JNTS start = kJointStart;
    const JNTS goal = kJointGoal;
    JMC_TIMES t;
    JMC_ACC_JNTS acc;
    kxmcComputeJointsLinMotion(&t, &acc, start, goal, Limits());
    // Length of the move in 1 ms cycles, with the fraction cut off: 1.2345 s gives 1234.
    const long cycles = (long)((t.tPs + t.tCrs + t.tNgt) / 0.001);
    long n = 0;
    JNTS out;
    for (auto _ : state) {
        kxmcComputeJointsLinAccVelPos(&out, start, goal, t, acc, n);
        benchmark::DoNotOptimize(out);
        // Steps of 7 spread the samples over the whole move. With cycles = 1000, n runs 0, 7, ...
        // 994, 1001 and then restarts, so the last sample can lie up to 6 cycles past the end.
        n = n < cycles ? n + 7 : 0;
    }
}
BENCHMARK(SixJointSample);

JMC_LIMITS_CART LineLimits()
{
    JMC_LIMITS_CART lim;
    memset(&lim, 0, sizeof lim);
    lim.maxVel = 500;
    lim.maxAcc = 2000;
    lim.maxVelRot = 90;
    lim.maxAccRot = 360;
    return lim;
}

// The line combines a shift of (-400, 550, -150), about 696 long, with a turn of 1.2 rad about z,
// so both the linear and the rotational limits have work to limit.
const TRSF kLineStart = Pose(300, -200, 400, 0.2);
const TRSF kLineGoal = Pose(-100, 350, 250, 1.4);

void CartesianLinePlan(benchmark::State &state)
{
    TRSF start = kLineStart;
    const JMC_LIMITS_CART lim = LineLimits();
    JMC_TIMES t;
    JMC_ACC_CART acc;
    for (auto _ : state) {
        benchmark::DoNotOptimize(start);
        kxmcComputeCartLinMotion(&t, &acc, start, kLineGoal, lim);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(CartesianLinePlan);

void CartesianLineSample(benchmark::State &state)
{
    JMC_TIMES t;
    JMC_ACC_CART acc;
    // Planned once ahead of the loop; the loop then times sampling alone.
    kxmcComputeCartLinMotion(&t, &acc, kLineStart, kLineGoal, LineLimits());
    const long cycles = (long)((t.tPs + t.tCrs + t.tNgt) / 0.001);
    long n = 0;
    TRSF out;
    for (auto _ : state) {
        kxmcComputeCartLinAccVelPos(&out, kLineStart, kLineGoal, t, acc, n);
        benchmark::DoNotOptimize(out);
        n = n < cycles ? n + 7 : 0;
    }
}
BENCHMARK(CartesianLineSample);

}  // namespace
