/*
 * Plans moves through the kxmc functions and checks the sampled set-points against the limits, the
 * geometry and the neighbouring moves. A planner call fills the times and an acceleration record;
 * a sampler then needs both, together with the same end points, to give the set-point of one
 * cycle. Limits are judged by differences between neighbouring samples and not by what the planner
 * reports. The blend tests string samples of the first move, the blend and the second move into
 * one path, so that a jump at a hand-over shows up as too much speed or acceleration. Random cases
 * use fixed seeds.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <vector>

#include "jubosmoothtrajectory.h"

namespace {

// Seconds per cycle, so sample i belongs to time i * kCycle. It has to equal the cycle the library
// plans with, or Cycles() would not give the index of the last sample.
constexpr double kCycle = 0.001;
constexpr double kDeg = M_PI / 180.0;

// Tolerances for limits checked on finite differences of sampled set-points.
constexpr double kSpeedSlack = 1.0 + 1e-9;
// Wider than the speed slack, because a second difference is divided by kCycle squared: rounding
// in a position is magnified by 1e6 instead of 1e3.
constexpr double kAccSlack = 1.0 + 1e-6;

JNTS Joints(double a, double b, double c, double d, double e, double f)
{
    JNTS j;
    // Whatever the struct holds besides the six values and num starts at 0.
    memset(&j, 0, sizeof j);
    const double v[6] = {a, b, c, d, e, f};
    memcpy(j.v, v, sizeof v);
    j.num = 6;
    return j;
}

// Gives each joint limits of its own: JointLimits(100, 400) allows joint 0 100 and 400, joint 5
// 150 and 800. A planner that applied one joint's limit to another would fail the checks.
JMC_LIMITS_JNTS JointLimits(double vel, double acc)
{
    JMC_LIMITS_JNTS l;
    memset(&l, 0, sizeof l);
    for (int j = 0; j < 6; ++j) {
        l.maxVel.v[j] = vel * (1.0 + 0.1 * j);
        l.maxAcc.v[j] = acc * (1.0 + 0.2 * j);
    }
    return l;
}

// velRot and accRot are in degrees, as CheckPoseSequence compares maxVelRot with the result of
// AngleBetween.
JMC_LIMITS_CART CartLimits(double vel, double acc, double velRot, double accRot)
{
    JMC_LIMITS_CART l;
    memset(&l, 0, sizeof l);
    l.maxVel = vel;
    l.maxAcc = acc;
    l.maxVelRot = velRot;
    l.maxAccRot = accRot;
    return l;
}

// Rotation about x, then y, then z (fixed axes), in degrees.
TRSF Pose(double x, double y, double z, double rx, double ry, double rz)
{
    const double ca = cos(rx * kDeg), sa = sin(rx * kDeg);
    const double cb = cos(ry * kDeg), sb = sin(ry * kDeg);
    const double cc = cos(rz * kDeg), sc = sin(rz * kDeg);
    TRSF t;
    // n, o and a are the columns of Rz * Ry * Rx. With rz = 90 alone, n becomes (0, 1, 0) and o
    // becomes (-1, 0, 0).
    t.n = VECT{cc * cb, sc * cb, -sb};
    t.o = VECT{cc * sb * sa - sc * ca, sc * sb * sa + cc * ca, cb * sa};
    t.a = VECT{cc * sb * ca + sc * sa, sc * sb * ca - cc * sa, cb * ca};
    t.p = VECT{x, y, z};
    return t;
}

double Dist(const VECT &a, const VECT &b)
{
    return sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

VECT Diff(const VECT &a, const VECT &b)
{
    return VECT{a.x - b.x, a.y - b.y, a.z - b.z};
}

double Len(const VECT &a)
{
    return sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

double Dot(const VECT &a, const VECT &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Angle (deg) of the rotation between the orientations of two poses.
double AngleBetween(const TRSF &a, const TRSF &b)
{
    // The column products add up to the trace of a^T b, which is 1 + 2 cos(angle). A turn of 90
    // degrees about z gives 0 + 0 + 1 = 1, hence acos(0).
    const double trace = Dot(a.n, b.n) + Dot(a.o, b.o) + Dot(a.a, b.a);
    // Rounding can carry the cosine slightly past 1 or -1, where acos returns NaN; the clamp
    // prevents that.
    return acos(fmax(-1.0, fmin(1.0, 0.5 * (trace - 1.0)))) / kDeg;
}

// Compares the axes as vectors and not through AngleBetween, whose acos cannot resolve tiny
// angles: a cosine that is 1e-16 below 1 already reads as about 1e-6 degrees, far above the
// tolerances used here.
void ExpectSamePose(const TRSF &want, const TRSF &got, double tol, const char *what)
{
    EXPECT_LT(Dist(want.p, got.p), tol) << what;
    EXPECT_LT(Dist(want.n, got.n) + Dist(want.o, got.o) + Dist(want.a, got.a), tol) << what;
}

// The cast truncates, so the three phase times must not add up to less than the whole number of
// cycles: 0.2999999 s would count as 299 and not 300. The tests expect the sample with this index
// to be the goal, so a short count is noticed.
long Cycles(const JMC_TIMES &t)
{
    return (long)((t.tPs + t.tCrs + t.tNgt) / kCycle);
}

// Allows a millionth of a cycle for rounding: 0.25 s passes as 250 cycles, 0.2505 s is half a
// cycle off and fails.
bool WholeCycles(double t)
{
    return fabs(t / kCycle - round(t / kCycle)) < 1e-6;
}

// Checks a pose sequence for speed, acceleration and rotation-rate limits.
void CheckPoseSequence(const std::vector<TRSF> &poses, const JMC_LIMITS_CART &lim, double accFactor,
                       const char *what)
{
    for (size_t i = 1; i < poses.size(); ++i) {
        const VECT step = Diff(poses[i].p, poses[i - 1].p);
        // A failed ASSERT leaves only this function, so a bad sequence is reported once, at its
        // first bad sample, and the calling test goes on.
        ASSERT_LE(Len(step) / kCycle, lim.maxVel * kSpeedSlack) << what << " speed at " << i;
        ASSERT_LE(AngleBetween(poses[i], poses[i - 1]) / kCycle, lim.maxVelRot * kSpeedSlack + 1e-6)
            << what << " rotation at " << i;
        // Acceleration needs three samples, being the change from one step to the next. Steps of
        // 0.100 and 0.103 mm differ by 0.003 mm, which over kCycle squared is 3000 mm/s^2.
        if (i >= 2) {
            const VECT prev = Diff(poses[i - 1].p, poses[i - 2].p);
            ASSERT_LE(Len(Diff(step, prev)) / (kCycle * kCycle), accFactor * lim.maxAcc * kAccSlack)
                << what << " acceleration at " << i;
        }
    }
}

}  // namespace

// Random joint moves: synchronised start and end, limits held, goal reached.
TEST(JointPlanner, RandomMovesHoldLimitsAndEndTogether)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-170.0, 170.0);
    std::uniform_real_distribution<double> speed(20.0, 200.0);
    for (int trial = 0; trial < 60; ++trial) {
        // The compiler chooses the order in which the six arguments are drawn, so the seed repeats
        // a trial for the same build but not necessarily with another compiler.
        JNTS start = Joints(angle(rng), angle(rng), angle(rng), angle(rng), angle(rng), angle(rng));
        JNTS goal = Joints(angle(rng), angle(rng), angle(rng), angle(rng), angle(rng), angle(rng));
        if (trial % 5 == 0)
            goal.v[2] = start.v[2];  // a joint that stays
        if (trial % 7 == 0)
            goal.v[0] = start.v[0] + 0.01;  // a tiny move beside big ones
        // Reaching full speed at constant acceleration takes joint 0 between 20 / 800 = 0.025 s
        // and 200 / 80 = 2.5 s, so both moves that cruise and moves too short for full speed can
        // occur.
        const JMC_LIMITS_JNTS lim = JointLimits(speed(rng), 4.0 * speed(rng));
        JMC_TIMES t;
        JMC_ACC_JNTS acc;
        ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t, &acc, start, goal, lim));
        // With phases of whole cycles, each change of phase and the end of the move fall on a
        // sample, which is what lets n be the index of the goal.
        EXPECT_TRUE(WholeCycles(t.tPs) && WholeCycles(t.tCrs) && WholeCycles(t.tNgt));
        const long n = Cycles(t);
        // Makes q[1] and q[n - 1] two different samples inside the move, as the checks for late
        // starts and early ends need.
        ASSERT_GT(n, 2);

        // Room for two samples past the end, to see that the sampler then holds the goal.
        std::vector<JNTS> q(n + 3);
        for (long i = 0; i <= n + 2; ++i)
            kxmcComputeJointsLinAccVelPos(&q[i], start, goal, t, acc, i);
        double usage = 0.0;  // how close the pace comes to some limit
        for (int j = 0; j < 6; ++j) {
            // The start may differ by a few units in the last place, while the goal below must
            // match exactly.
            EXPECT_DOUBLE_EQ(start.v[j], q[0].v[j]);
            EXPECT_EQ(goal.v[j], q[n].v[j]) << "last sample is the goal";
            EXPECT_EQ(goal.v[j], q[n + 2].v[j]);
            const bool moves = goal.v[j] != start.v[j];
            // Synchronised joints all leave in the first cycle and arrive in the last one. The
            // joint that moves by just 0.01 therefore has to be slowed to the duration of the
            // longest move and must not finish early.
            if (moves) {
                EXPECT_NE(start.v[j], q[1].v[j]) << "joint " << j << " starts late";
                EXPECT_NE(goal.v[j], q[n - 1].v[j]) << "joint " << j << " ends early";
            }
            for (long i = 1; i <= n; ++i) {
                const double v = fabs(q[i].v[j] - q[i - 1].v[j]) / kCycle;
                ASSERT_LE(v, lim.maxVel.v[j] * kSpeedSlack) << "joint " << j << " cycle " << i;
                usage = fmax(usage, v / lim.maxVel.v[j]);
                if (i >= 2) {
                    // Second difference of three neighbouring samples: positions 0, 1 and 3 give
                    // |3 - 2 + 0| = 1, the change between steps of 1 and 2.
                    const double a = fabs(q[i].v[j] - 2.0 * q[i - 1].v[j] + q[i - 2].v[j]) / (kCycle * kCycle);
                    ASSERT_LE(a, lim.maxAcc.v[j] * kAccSlack) << "joint " << j << " cycle " << i;
                    usage = fmax(usage, a / lim.maxAcc.v[j]);
                }
            }
        }
        // A planner that crawls would pass every limit check. This asks that some joint in some
        // cycle uses more than 90 percent of its speed or acceleration limit.
        EXPECT_GT(usage, 0.9) << "the move is slower than its limits need";
    }
}

// The times, the record and the output are shared by all steps of this test. A refused plan must
// therefore reset acc.planned itself, or the 1 left by the good plan before it would fail the
// check.
TEST(JointPlanner, StillMovesAndMissingLimits)
{
    const JNTS start = Joints(10, 20, 30, 40, 50, 60);
    JMC_TIMES t;
    JMC_ACC_JNTS acc;
    JNTS out;

    // Nothing moves: no time, the goal at once.
    ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t, &acc, start, start, JointLimits(100, 100)));
    EXPECT_EQ(0.0, t.tPs + t.tCrs + t.tNgt);
    kxmcComputeJointsLinAccVelPos(&out, start, start, t, acc, 0);
    EXPECT_EQ(start.v[5], out.v[5]);

    // External axes: only four entries move and the last two have no limits.
    JNTS axesStart = Joints(0, 0, 0, 0, 0, 0), axesGoal = Joints(100, -50, 10, 0, 0, 0);
    JMC_LIMITS_JNTS axesLim = JointLimits(100, 400);
    // Zero limits do no harm here because start and goal of entries 4 and 5 are equal; on a joint
    // that moves, the same 0 is refused further down.
    axesLim.maxVel.v[4] = axesLim.maxVel.v[5] = axesLim.maxAcc.v[4] = axesLim.maxAcc.v[5] = 0.0;
    ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t, &acc, axesStart, axesGoal, axesLim));
    kxmcComputeJointsLinAccVelPos(&out, axesStart, axesGoal, t, acc, Cycles(t));
    EXPECT_EQ(-50.0, out.v[1]);

    // A goal that is not a number is not planned.
    EXPECT_EQ(-1, kxmcComputeJointsLinMotion(&t, &acc, start, Joints(10, NAN, 30, 40, 50, 60), JointLimits(100, 100)));
    EXPECT_EQ(0, acc.planned);

    // A moving joint without a usable limit: no plan, and its sampler holds
    // the start rather than jumping to the goal.
    const JNTS goal = Joints(10, 20, 90, 40, 50, 60);
    // NaN needs a case of its own: each ordered comparison with it is false, so a check written as
    // limit <= 0 would let it through.
    const double bad[] = {0.0, -5.0, NAN};
    for (double value : bad) {
        JMC_LIMITS_JNTS lim = JointLimits(100, 100);
        lim.maxVel.v[2] = value;
        EXPECT_EQ(-1, kxmcComputeJointsLinMotion(&t, &acc, start, goal, lim)) << value;
        EXPECT_EQ(0, acc.planned);
        kxmcComputeJointsLinAccVelPos(&out, start, goal, t, acc, 5);
        EXPECT_EQ(30.0, out.v[2]);
    }
}

TEST(CartesianPlanner, RandomLinesHoldLimitsAndSynchroniseRotation)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(-600.0, 600.0);
    std::uniform_real_distribution<double> rot(-179.0, 179.0);
    for (int trial = 0; trial < 40; ++trial) {
        // Halving the y angle keeps it within 89.5 degrees either way, short of the 90 degrees at
        // which the x and z turns fall together.
        const TRSF start = Pose(pos(rng), pos(rng), pos(rng), rot(rng), rot(rng) / 2, rot(rng));
        TRSF goal = Pose(pos(rng), pos(rng), pos(rng), rot(rng), rot(rng) / 2, rot(rng));
        if (trial == 0)
            goal.p = start.p;  // a pure reorientation
        // Alternate which of translation and rotation sets the pace.
        const JMC_LIMITS_CART lim = trial % 2 ? CartLimits(800, 3000, 30, 120) : CartLimits(100, 500, 180, 720);
        JMC_TIMES t;
        JMC_ACC_CART acc;
        ASSERT_EQ(0, kxmcComputeCartLinMotion(&t, &acc, start, goal, lim));
        EXPECT_TRUE(WholeCycles(t.tPs) && WholeCycles(t.tCrs) && WholeCycles(t.tNgt));
        const long n = Cycles(t);
        std::vector<TRSF> poses(n + 1);
        for (long i = 0; i <= n; ++i)
            kxmcComputeCartLinAccVelPos(&poses[i], start, goal, t, acc, i);
        // Compares byte by byte, so even -0.0 in place of 0.0 would fail. The last sample has to
        // be the goal itself and not a pose computed to within rounding.
        EXPECT_EQ(0, memcmp(&goal, &poses[n], sizeof goal)) << "last sample is the goal";
        ExpectSamePose(start, poses[0], 1e-12, "first sample");
        CheckPoseSequence(poses, lim, 1.0, "line");

        // Translation and rotation cover the same share of the move at every cycle.
        const double length = Dist(start.p, goal.p);
        const double turn = AngleBetween(start, goal);
        for (long i = 0; i <= n; i += 7) {
            // Works as a share because the rotation takes the short way: the angle from the start
            // then grows from 0 to turn and does not fold back at 180 degrees.
            const double rotShare = AngleBetween(start, poses[i]) / turn;
            // In the pure reorientation length is 0 and there is no travelled share, so rotShare
            // is compared with itself.
            EXPECT_NEAR(rotShare, length > 0 ? Dist(start.p, poses[i].p) / length : rotShare, 1e-6);
            const VECT off = Diff(poses[i].p, start.p), dir = Diff(goal.p, start.p);
            if (length > 0) {
                // The two products are equal only if off points along dir. For off = (3, 4, 0) and
                // a line of 10 along x they are 5 * 10 = 50 and 30, so any sideways deviation
                // shows.
                EXPECT_NEAR(Len(off) * length, Dot(off, dir), 1e-6) << "off the straight line";
            }
        }
    }
}

// At 180 degrees the matrix is symmetric, and the differences of its off-diagonal elements, which
// normally give the axis, are all 0. The axis has to come from the diagonal instead.
TEST(CartesianPlanner, HalfTurnOfTheToolIsTakenDirectly)
{
    const TRSF start = Pose(0, 0, 0, 0, 0, 0);
    const TRSF goal = Pose(0, 0, 0, 180, 0, 0);
    const JMC_LIMITS_CART lim = CartLimits(100, 100, 90, 360);
    JMC_TIMES t;
    JMC_ACC_CART acc;
    ASSERT_EQ(0, kxmcComputeCartLinMotion(&t, &acc, start, goal, lim));
    const long n = Cycles(t);
    std::vector<TRSF> poses(n + 1);
    for (long i = 0; i <= n; ++i)
        kxmcComputeCartLinAccVelPos(&poses[i], start, goal, t, acc, i);
    CheckPoseSequence(poses, lim, 1.0, "half turn");
    // Half of the cycles must give half of the angle, to within one cycle's turn of 90 * 0.001 =
    // 0.09 degrees, which also covers an odd n.
    EXPECT_NEAR(90.0, AngleBetween(start, poses[n / 2]), lim.maxVelRot * kCycle);
    // 180 degrees at 90 deg/s take at least two seconds.
    EXPECT_GE(n, 2000);
}

namespace {

// With nbCircle 0 the move runs from start through via to goal. A positive nbCircle asks for that
// many full turns; via and goal then only fix the circle, and the move ends at start.
struct ArcCase {
    const char *name;
    TRSF start, via, goal;
    double nbCircle;
};

// Leaves the other options at 0, which means no spiral, helix or tilt; the spiral test sets those
// on the result.
JMC_ARC_OPTION ArcOption(double nbCircle)
{
    JMC_ARC_OPTION opt;
    memset(&opt, 0, sizeof opt);
    opt.nbCircle = nbCircle;
    return opt;
}

}  // namespace

TEST(CartesianPlanner, ArcsAndCirclesStayOnTheirCircle)
{
    // The second case runs from 0 over 90 to 270 degrees, so an arc that took the shorter way
    // round would miss its via point. Its three poses also differ in orientation.
    std::vector<ArcCase> cases = {
        {"quarter arc", Pose(100, 0, 0, 0, 0, 0), Pose(70.710678, 70.710678, 0, 0, 0, 0), Pose(0, 100, 0, 0, 0, 30), 0},
        {"arc over 180", Pose(100, 0, 50, 10, 0, 0), Pose(0, 100, 50, 0, 0, 0), Pose(0, -100, 50, 0, 20, 0), 0},
        {"tilted arc", Pose(300, 20, 100, 0, 0, 0), Pose(250, 120, 180, 0, 0, 0), Pose(150, 80, 60, 0, 0, 0), 0},
        {"full circle", Pose(100, 0, 0, 0, 0, 0), Pose(0, 100, 0, 0, 0, 0), Pose(-100, 0, 0, 0, 0, 0), 1},
        {"two turns", Pose(0, 50, 0, 0, 0, 0), Pose(50, 0, 0, 0, 0, 0), Pose(0, -50, 0, 0, 0, 0), 2},
    };
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> pos(-400.0, 400.0), rot(-90.0, 90.0);
    // Indices 0, 3, 6 and 9 become full circles, the other eight arcs.
    for (int i = 0; i < 12; ++i) {
        auto randomPose = [&] { return Pose(pos(rng), pos(rng), pos(rng), rot(rng), rot(rng), rot(rng)); };
        const TRSF a = randomPose(), b = randomPose(), c = randomPose();
        cases.push_back({i % 3 ? "random arc" : "random circle", a, b, c, i % 3 ? 0.0 : 1.0});
    }
    const JMC_LIMITS_CART lim = CartLimits(250, 1000, 60, 240);
    for (const ArcCase &c : cases) {
        const JMC_ARC_OPTION opt = ArcOption(c.nbCircle);
        JMC_TIMES t;
        JMC_ACC_CART acc;
        ASSERT_EQ(0, kxmcComputeCartArcMotion(&t, &acc, c.start, c.via, c.goal, opt, lim)) << c.name;
        const long n = Cycles(t);
        std::vector<TRSF> poses(n + 1);
        for (long i = 0; i <= n; ++i)
            kxmcComputeCartArcAccVelPos(&poses[i], c.start, c.via, c.goal, opt, t, acc, i);
        CheckPoseSequence(poses, lim, 1.0, c.name);

        // Every sample lies on the circle through the three points.
        const double radius = Dist(c.start.p, acc.mToBase.p);
        // acc.mToBase.p serves as the centre. Equal distances from it to start, via and goal show
        // that the planner found the circle through all three.
        EXPECT_NEAR(radius, Dist(c.via.p, acc.mToBase.p), 1e-5) << c.name;
        EXPECT_NEAR(radius, Dist(c.goal.p, acc.mToBase.p), 1e-5) << c.name;
        double nearVia = 1e9, nearGoal = 1e9;
        for (const TRSF &p : poses) {
            ASSERT_NEAR(radius, Dist(p.p, acc.mToBase.p), 1e-6) << c.name;
            nearVia = fmin(nearVia, Dist(p.p, c.via.p));
            nearGoal = fmin(nearGoal, Dist(p.p, c.goal.p));
        }
        // No sample needs to hit the via point exactly, but neighbouring samples are at most 250 *
        // 0.001 = 0.25 mm apart, so one of them must come nearer than that.
        EXPECT_LT(nearVia, lim.maxVel * kCycle) << c.name << " misses the via point";
        // A full circle only passes the goal on its way, so the nearest sample is searched for
        // here too, instead of expecting the goal at sample n.
        EXPECT_LT(nearGoal, lim.maxVel * kCycle) << c.name << " misses the goal";
        if (c.nbCircle > 0) {
            ExpectSamePose(c.start, poses[n], 1e-9, c.name);  // back where it started
            // The path length counts all turns: the two turns of radius 50 give 2 * pi * 2 * 50,
            // about 628.3 mm.
            EXPECT_NEAR(2 * M_PI * c.nbCircle * radius, acc.pathLength, 1e-6) << c.name;
        } else {
            EXPECT_EQ(0, memcmp(&c.goal, &poses[n], sizeof c.goal)) << c.name;
        }
    }
}

// Over 3 turns the radius grows from 100 to 100 + 3 * 10 = 130 and the height changes by 3 * 5 =
// 15. The 30 degrees of opt.rz are the tilt of the whole move, not of each turn.
TEST(CartesianPlanner, SpiralGrowsRisesAndTilts)
{
    const TRSF start = Pose(100, 0, 0, 0, 0, 0);
    JMC_ARC_OPTION opt = ArcOption(3);
    opt.fTilt = 1;
    opt.spiralAddon = 10;  // mm per turn
    opt.helixAddon = 5;
    opt.rz = 30;
    const JMC_LIMITS_CART lim = CartLimits(200, 800, 30, 120);
    JMC_TIMES t;
    JMC_ACC_CART acc;
    ASSERT_EQ(0, kxmcComputeCartArcMotion(&t, &acc, start, Pose(0, 100, 0, 0, 0, 0), Pose(-100, 0, 0, 0, 0, 0),
                                          opt, lim));
    const long n = Cycles(t);
    std::vector<TRSF> poses(n + 1);
    // The sampler is given start in place of via and goal: for full turns the circle comes from
    // the record in acc, so these arguments must not influence the result.
    for (long i = 0; i <= n; ++i)
        kxmcComputeCartArcAccVelPos(&poses[i], start, start, start, opt, t, acc, i);
    CheckPoseSequence(poses, lim, 1.0, "spiral");
    const TRSF &end = poses[n];
    // The reference point takes the height of the end pose, so only the distance from the spiral's
    // axis is measured and the rise does not count.
    EXPECT_NEAR(130.0, Dist(end.p, VECT{0, 0, end.p.z}), 1e-6);
    // Accepts a rise to either side of the circle's plane.
    EXPECT_NEAR(15.0, fabs(end.p.z), 1e-6);
    EXPECT_NEAR(30.0, AngleBetween(start, end), 1e-6);
    // The caller finds the spiral's end one cycle past the last one.
    TRSF past;
    kxmcComputeCartArcAccVelPos(&past, start, start, start, opt, t, acc, n + 1);
    EXPECT_EQ(0, memcmp(&end, &past, sizeof end));
}

// A return of -1 does not always mean that there is no plan: a collinear arc returns -1 with
// acc.planned set and can still be sampled. A caller has to look at both.
TEST(CartesianPlanner, CollinearPointsAndMissingLimits)
{
    const TRSF a = Pose(0, 0, 0, 0, 0, 0), b = Pose(50, 0, 0, 0, 0, 0), c = Pose(100, 0, 0, 0, 0, 0);
    const JMC_LIMITS_CART lim = CartLimits(100, 400, 30, 120);
    JMC_TIMES t;
    JMC_ACC_CART acc;
    TRSF out;

    // An arc through collinear points goes straight to its goal.
    EXPECT_EQ(-1, kxmcComputeCartArcMotion(&t, &acc, a, b, c, ArcOption(0), lim));
    EXPECT_EQ(1, acc.planned);
    kxmcComputeCartArcAccVelPos(&out, a, b, c, ArcOption(0), t, acc, Cycles(t) / 2);
    // Half of the cycles must cover half of the 100 mm, to within one cycle's travel of 0.1 mm, as
    // speeding up and braking mirror each other.
    EXPECT_NEAR(50.0, out.p.x, lim.maxVel * kCycle);
    EXPECT_NEAR(0.0, out.p.y, 1e-12);

    // A circle through them has nowhere to go and stays at the start.
    EXPECT_EQ(-1, kxmcComputeCartArcMotion(&t, &acc, a, b, c, ArcOption(1), lim));
    kxmcComputeCartArcAccVelPos(&out, a, b, c, ArcOption(1), t, acc, 100);
    // ExpectSamePose tests for strictly less, so a tolerance of 0 would reject even identical
    // poses.
    ExpectSamePose(a, out, 0.0 + 1e-15, "circle on a line");

    // Nor is a goal that is not a number.
    EXPECT_EQ(-1, kxmcComputeCartLinMotion(&t, &acc, a, Pose(NAN, 0, 0, 0, 0, 0), lim));
    EXPECT_EQ(0, acc.planned);

    // A rotation without rotational limits is not planned.
    EXPECT_EQ(-1, kxmcComputeCartLinMotion(&t, &acc, a, Pose(100, 0, 0, 0, 0, 45), CartLimits(100, 400, 0, 0)));
    // The goal passed here is not the one that was refused. Without a valid plan the sampler must
    // return the start whatever goal it is given.
    kxmcComputeCartLinAccVelPos(&out, a, c, t, acc, 100);
    ExpectSamePose(a, out, 1e-15, "no rotational limits");
}

namespace {

// via counts only if arc is set; the lines below repeat their start there as a filler.
struct Move {
    bool arc;
    TRSF start, via, goal;
};

// Keeps a move together with the times and the record planned for it, because a sampler given the
// record of another move would return wrong poses.
struct PlannedMove {
    Move move;
    JMC_ARC_OPTION opt;
    JMC_TIMES t;
    JMC_ACC_CART acc;
};

// Uses EXPECT because a failed ASSERT returns without a value, which a function with a result does
// not allow. A failed plan is reported and the test carries on.
PlannedMove PlanMove(const Move &m, const JMC_LIMITS_CART &lim)
{
    PlannedMove p;
    p.move = m;
    p.opt = ArcOption(0);
    if (m.arc)
        EXPECT_EQ(0, kxmcComputeCartArcMotion(&p.t, &p.acc, m.start, m.via, m.goal, p.opt, lim));
    else
        EXPECT_EQ(0, kxmcComputeCartLinMotion(&p.t, &p.acc, m.start, m.goal, lim));
    return p;
}

TRSF SampleMove(const PlannedMove &p, long n)
{
    TRSF out;
    // Has to choose by the same flag as PlanMove, so that a record is read by the sampler that
    // belongs to its planner.
    if (p.move.arc)
        kxmcComputeCartArcAccVelPos(&out, p.move.start, p.move.via, p.move.goal, p.opt, p.t, p.acc, n);
    else
        kxmcComputeCartLinAccVelPos(&out, p.move.start, p.move.goal, p.t, p.acc, n);
    return out;
}

using CartBlendPlanner = int (*)(JMC_CARTESIAN_BLEND_PARAMS *, JMC_BLD_TRAJS_GEO, JMC_LIMITS_CART, double);
using CartBlendSampler = int (*)(TRSF *, JMC_CARTESIAN_BLEND_PARAMS, long);

// The planner and sampler must be of the same pair, and that pair must agree with the arc flags of
// first and second.
struct BlendCase {
    const char *name;
    Move first, second;
    CartBlendPlanner plan;
    CartBlendSampler sample;
};

}  // namespace

// The four Cartesian pairs: the set-point runs the first move up to the blend,
// the blend, then the second move, without a step in position or speed.
TEST(CartesianBlend, FourPairsAreContinuousAtBothHandOvers)
{
    const TRSF a = Pose(0, 0, 0, 0, 0, 0), b = Pose(200, 0, 0, 0, 0, 40), c = Pose(200, 200, 0, 20, 0, 40);
    const TRSF viaAB = Pose(100, -60, 0, 0, 0, 0), viaBC = Pose(260, 100, 0, 0, 0, 0);
    const BlendCase cases[] = {
        {"line-line", {false, a, a, b}, {false, b, b, c}, kxmcComputeCartBlendingLinLin,
         kxmcComputeCartBlendingLinLinAccVelPos},
        {"line-arc", {false, a, a, b}, {true, b, viaBC, c}, kxmcComputeCartBlendingLinArc,
         kxmcComputeCartBlendingLinArcAccVelPos},
        {"arc-arc", {true, a, viaAB, b}, {true, b, viaBC, c}, kxmcComputeCartBlendingArcArc,
         kxmcComputeCartBlendingArcArcAccVelPos},
        {"arc-line", {true, a, viaAB, b}, {false, b, b, c}, kxmcComputeCartBlendingArcLin,
         kxmcComputeCartBlendingArcLinAccVelPos},
    };
    const JMC_LIMITS_CART lim = CartLimits(300, 1200, 90, 360);
    const double blendR = 40.0;
    for (const BlendCase &bc : cases) {
        const PlannedMove m1 = PlanMove(bc.first, lim), m2 = PlanMove(bc.second, lim);
        JMC_BLD_TRAJS_GEO geo;
        memset(&geo, 0, sizeof geo);
        geo.p1 = bc.first.start;
        geo.pvia1 = bc.first.via;
        // p2 is at once the goal of the first move and the start of the second, so both moves must
        // have been planned with exactly this pose.
        geo.p2 = bc.first.goal;
        geo.pvia2 = bc.second.via;
        geo.p3 = bc.second.goal;
        geo.arcOpt1 = m1.opt;
        geo.arcOpt2 = m2.opt;
        geo.tTrajS1 = m1.t;
        geo.tTrajS2 = m2.t;
        geo.accTrajS1 = m1.acc;
        geo.accTrajS2 = m2.acc;
        JMC_CARTESIAN_BLEND_PARAMS par;
        ASSERT_EQ(0, bc.plan(&par, geo, lim, blendR)) << bc.name;

        const long overlap = lround(par.blendtime / kCycle);
        ASSERT_GT(overlap, 10) << bc.name;
        // An odd count would break the sum of halves checked below: 80 cycles give 2 * (81 / 2) =
        // 80, but 81 would give 2 * (82 / 2) = 82.
        EXPECT_EQ(0, overlap % 2) << bc.name;
        // The blend replaces the last cycles of the first move and equally many at the start of
        // the second. With 300 cycles in the first move and a blend of 80, it begins at sample 220
        // of the first and ends at sample 80 of the second.
        EXPECT_EQ((uint64_t)overlap, par.nbPt2) << bc.name;
        EXPECT_EQ((uint64_t)(Cycles(m1.t) - overlap), par.nbPt1) << bc.name;
        // The callers count the blend as int(blendtime / cycle + 1.0) cycles and
        // use halves of it; those halves add up to the blend.
        EXPECT_EQ(overlap, 2 * ((long)(par.blendtime / kCycle + 1.0) / 2)) << bc.name;
        ExpectSamePose(SampleMove(m1, par.nbPt1), par.pT1, 1e-12, "pT1");
        ExpectSamePose(SampleMove(m2, par.nbPt2), par.pT2, 1e-12, "pT2");
        EXPECT_LE(Dist(par.pT1.p, b.p), blendR + 1e-9) << bc.name;
        EXPECT_LE(Dist(par.pT2.p, b.p), blendR + 1e-9) << bc.name;

        std::vector<TRSF> path;
        for (long i = 0; i <= (long)par.nbPt1; ++i)
            path.push_back(SampleMove(m1, i));
        TRSF blend;
        bc.sample(&blend, par, 0);
        ExpectSamePose(par.pT1, blend, 1e-9, "blend start");
        // Runs from 1 to overlap - 1, since sample nbPt1 of the first move and nbPt2 of the second
        // already supply the blend's two end poses. A pose entered twice would look like a sudden
        // stop and fail the acceleration check.
        for (long k = 1; k < overlap; ++k) {
            bc.sample(&blend, par, k);
            path.push_back(blend);
        }
        bc.sample(&blend, par, overlap);
        ExpectSamePose(par.pT2, blend, 1e-9, "blend end");
        for (long i = (long)par.nbPt2; i <= Cycles(m2.t); ++i)
            path.push_back(SampleMove(m2, i));
        // Overlapping two moves may add their accelerations.
        CheckPoseSequence(path, lim, 2.0, bc.name);
        // The corner is cut.
        double nearest = 1e9;
        for (const TRSF &p : path)
            nearest = fmin(nearest, Dist(p.p, b.p));
        // Two moves with a full stop at b between them would pass the limit checks too; the
        // distance kept from b shows that they really overlap.
        EXPECT_GT(nearest, 1.0) << bc.name;
        ExpectSamePose(c, path.back(), 1e-12, bc.name);
    }
}

// A radius of 0 is a valid request and returns 0, whereas a move without a plan returns -1. Either
// way blendtime must be 0, and for radius 0 the counts let both moves run in full.
TEST(CartesianBlend, NoRoomOrNoPlanGivesAnEmptyBlend)
{
    const TRSF a = Pose(0, 0, 0, 0, 0, 0), b = Pose(200, 0, 0, 0, 0, 0), c = Pose(200, 200, 0, 0, 0, 0);
    const JMC_LIMITS_CART lim = CartLimits(300, 1200, 90, 360);
    const PlannedMove m1 = PlanMove({false, a, a, b}, lim), m2 = PlanMove({false, b, b, c}, lim);
    JMC_BLD_TRAJS_GEO geo;
    memset(&geo, 0, sizeof geo);
    geo.p1 = a;
    geo.p2 = b;
    geo.p3 = c;
    geo.tTrajS1 = m1.t;
    geo.tTrajS2 = m2.t;
    geo.accTrajS1 = m1.acc;
    geo.accTrajS2 = m2.acc;
    JMC_CARTESIAN_BLEND_PARAMS par;
    EXPECT_EQ(0, kxmcComputeCartBlendingLinLin(&par, geo, lim, 0.0));
    EXPECT_EQ(0.0, par.blendtime);
    EXPECT_EQ((uint64_t)Cycles(m1.t), par.nbPt1);
    EXPECT_EQ(0u, par.nbPt2);

    // A huge radius is held to the first move's braking and the second's
    // accelerating phase.
    EXPECT_EQ(0, kxmcComputeCartBlendingLinLin(&par, geo, lim, 1e6));
    EXPECT_LE(par.blendtime, fmin(m1.t.tNgt, m2.t.tPs) + 1e-9);

    // Only the flag changes, while the times still look like those of a good plan, so the blend
    // planner has to go by planned.
    geo.accTrajS2.planned = 0;
    EXPECT_EQ(-1, kxmcComputeCartBlendingLinLin(&par, geo, lim, 20.0));
    EXPECT_EQ(0.0, par.blendtime);
}

TEST(JointBlend, ContinuousThroughTheCornerWithinSpeedLimits)
{
    // Counted from 0, joints 0, 1 and 3 reverse at q2, joints 2 and 5 come to rest there and joint
    // 4 sets off from there, so one corner covers all these cases.
    const JNTS q1 = Joints(0, 0, 0, 0, 0, 0), q2 = Joints(60, -30, 45, 10, 0, 90),
               q3 = Joints(20, 30, 45, -50, 20, 90);
    const JMC_LIMITS_JNTS lim = JointLimits(90, 360);
    JMC_TIMES t1, t2;
    JMC_ACC_JNTS a1, a2;
    ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t1, &a1, q1, q2, lim));
    ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t2, &a2, q2, q3, lim));
    const double blendTimes[] = {0.2, 10.0};  // the second is held to the phases
    for (double blendTime : blendTimes) {
        JNTS blend = Joints(blendTime, blendTime, blendTime, blendTime, blendTime, blendTime);
        JMC_JOINT_BLEND_PARAMS par;
        ASSERT_EQ(0, kxmcComputeJointsBlending(&par, t1, t2, q1, q2, q3, a1, a2, blend, lim));
        EXPECT_EQ(1u, par.tBldFlag);
        // Entry 0 stands for all joints. The path below is cut at nbjPt1[0] and nbjPt2[0] for all
        // six, which only works if they blend over the same cycles.
        const long overlap = lround(par.jbldTime.v[0] / kCycle);
        EXPECT_EQ(overlap, (long)(par.jbldTime.v[0] / kCycle + 0.5));
        EXPECT_LE(par.jbldTime.v[0], fmin(blendTime, fmin(t1.tNgt, t2.tPs)) + 1e-9);
        ASSERT_GT(overlap, 10);

        std::vector<JNTS> path;
        JNTS q;
        for (long i = 0; i <= (long)par.nbjPt1[0]; ++i) {
            kxmcComputeJointsLinAccVelPos(&q, q1, q2, t1, a1, i);
            path.push_back(q);
        }
        for (long k = 1; k < overlap; ++k) {
            kxmcComputeJointsBlendingAccVelPos(&q, par, k);
            path.push_back(q);
        }
        for (long i = (long)par.nbjPt2[0]; i <= Cycles(t2); ++i) {
            kxmcComputeJointsLinAccVelPos(&q, q2, q3, t2, a2, i);
            path.push_back(q);
        }
        for (int j = 0; j < 6; ++j) {
            for (size_t i = 2; i < path.size(); ++i) {
                const double v = fabs(path[i].v[j] - path[i - 1].v[j]) / kCycle;
                ASSERT_LE(v, lim.maxVel.v[j] * kSpeedSlack) << "joint " << j << " at " << i;
                const double acc = fabs(path[i].v[j] - 2 * path[i - 1].v[j] + path[i - 2].v[j]) / (kCycle * kCycle);
                // Joints 2 and 4 turn back at the corner, where the two
                // moves' accelerations add: the blend is narrowed for them.
                ASSERT_LE(acc, lim.maxAcc.v[j] * kAccSlack) << "joint " << j << " at " << i;
            }
            EXPECT_EQ(q3.v[j], path.back().v[j]);
        }
        // Past its end the blend sampler follows the second move.
        kxmcComputeJointsBlendingAccVelPos(&q, par, overlap + 3);
        JNTS onSecond;
        kxmcComputeJointsLinAccVelPos(&onSecond, q2, q3, t2, a2, (long)par.nbjPt2[0] + 3);
        // Compares the joint values alone, as the rest of the struct need not match.
        EXPECT_EQ(0, memcmp(q.v, onSecond.v, sizeof q.v));
    }

    // Entries of joints a caller does not have are left 0 and do not count.
    JMC_JOINT_BLEND_PARAMS par, all;
    ASSERT_EQ(0, kxmcComputeJointsBlending(&all, t1, t2, q1, q2, q3, a1, a2, Joints(0.2, 0.2, 0.2, 0.2, 0.2, 0.2), lim));
    ASSERT_EQ(0, kxmcComputeJointsBlending(&par, t1, t2, q1, q2, q3, a1, a2, Joints(0.2, 0.2, 0.2, 0.2, 0, 0), lim));
    // Entry 5 was asked for as 0 and still gets the time of the call with six equal entries: a
    // zero neither shortens the common blend nor takes its joint out of it.
    EXPECT_NEAR(all.jbldTime.v[0], par.jbldTime.v[5], 1e-9);
    EXPECT_GT(par.jbldTime.v[5], 0.0);

    // Where no joint turns back the blend keeps the time asked for.
    const JNTS onward = Joints(120, -60, 90, 20, 0, 180);
    JMC_TIMES t3;
    JMC_ACC_JNTS a3;
    // onward is twice q2, so no joint reverses at the corner and nothing has to be narrowed.
    ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t3, &a3, q2, onward, lim));
    ASSERT_EQ(0, kxmcComputeJointsBlending(&par, t1, t3, q1, q2, onward, a1, a3,
                                           Joints(0.2, 0.2, 0.2, 0.2, 0.2, 0.2), lim));
    EXPECT_NEAR(0.2, par.jbldTime.v[0], 1e-9);

    // No blend time: nothing to blend.
    EXPECT_EQ(-1, kxmcComputeJointsBlending(&par, t1, t2, q1, q2, q3, a1, a2, Joints(0, 0, 0, 0, 0, 0), lim));
    EXPECT_EQ(0u, par.tBldFlag);
    // Without a blend the first move runs through all its cycles and the second is entered at its
    // sample 0.
    EXPECT_EQ((uint64_t)Cycles(t1), par.nbjPt1[3]);
    EXPECT_EQ(0u, par.nbjPt2[3]);
}
