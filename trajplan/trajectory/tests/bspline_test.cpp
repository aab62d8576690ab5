// Quintic B-spline kernel, the way-point window and per-cycle pose of the
// Cartesian B-spline path, the sample fitting and the vector planner.

#include "traj_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "basetools/tools_log.h"
#include "cmdiface/luamotion/tests/property_seeds.h"
#include "test_root.h"
#include "trajplan/trajectory/kxmcbspline.h"
#include "trajplan/trajectory/kxmcbspline_testhooks.h"

namespace {

// A square dmat over caller storage.
struct Square {
    double sto[BSPLINE_MAX_CTRL][BSPLINE_MAX_CTRL];
    double *rows[BSPLINE_MAX_CTRL];
    dmat m;
    explicit Square(int order)
    {
        for (int i = 0; i < BSPLINE_MAX_CTRL; ++i) rows[i] = sto[i];
        m = {0, order - 1, 0, order - 1, nullptr, rows};
    }
};

// Angle in degrees between two orientations.
double angleBetween(const TRSF &a, const TRSF &b)
{
    double w[4];
    kxmccomBquatrotaxis(a, b, w);
    return w[0];
}

double dist(const TRSF &a, const TRSF &b)
{
    return std::sqrt((a.p.x - b.p.x) * (a.p.x - b.p.x) + (a.p.y - b.p.y) * (a.p.y - b.p.y) +
                     (a.p.z - b.p.z) * (a.p.z - b.p.z));
}

class BSpline : public ::testing::Test {
protected:
    TestRoot root;
    Bsplinep rec;
    void SetUp() override { kxmcinitBtraj(&rec); }
};

}  // namespace

// ---- Kernel ----

TEST_F(BSpline, KernelInterpolatesAndMeetsItsBoundaryValues)
{
    const double t[4] = {0, 0.05, 0.1, 0.15};
    const double y[4] = {0, 1, 2, 3};
    rec.v1 = 20;
    rec.v2 = 10;
    rec.signl[0] = 1;
    rec.sign[0] = -0.5;  // start slope 20, end slope -5
    Square s(8);
    double q[4], dq[4];
    bspline_main0(rec, 4, 4, q, dq, &s.m, t, y, 0);
    auto f = [&](double u) { return bspline_onec_at(rec, u, 4, t, y, &s.m, 0); };
    for (int j = 0; j < 4; ++j) {
        const double tau = t[j] + (j == 0 ? 1e-8 : 0) - (j == 3 ? 1e-8 : 0);
        EXPECT_NEAR(f(tau), y[j], 1e-9) << j;
    }
    const double h = 1e-5, e = 0.15;
    EXPECT_NEAR((f(2 * h) - f(h)) / h, 20, 1e-3);
    EXPECT_NEAR((f(e - h) - f(e - 2 * h)) / h, -5, 1e-3);
    const double g = 1e-6;  // curvature: the third derivative is large here
    EXPECT_NEAR((f(3 * g) - 2 * f(2 * g) + f(g)) / (g * g), 0, 1.0);
    EXPECT_NEAR((f(e - g) - 2 * f(e - 2 * g) + f(e - 3 * g)) / (g * g), 0, 1.0);
    // The sampled slopes agree with the values.
    EXPECT_NEAR(dq[0], 20, 1e-2);
    EXPECT_NEAR(dq[3], -5, 1e-2);

    // Partition of unity inside the knots; the end time itself gives 0.
    double v[14] = {0, 0, 0, 0, 0, 0, 0.05, 0.1, 0.15, 0.15, 0.15, 0.15, 0.15, 0.15};
    const double ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (double u : {0.0, 0.01, 0.05, 0.077, 0.1, 0.149999})
        EXPECT_NEAR(bspline_GetPlace(8, u, 5, ones, v), 1.0, 1e-12) << u;
    EXPECT_EQ(f(0.15), 0.0);
}

// A row of basis functions built level by level holds, bit for bit, what the
// recursion of each function gives: over drawn knots (repeated, out of order,
// a zero span), degrees 0 to 5 and every row length, at drawn parameters, at
// the knots themselves, outside them and NaN. Fixed seeds;
// ROBOT_PROPERTY_SEED=random draws 100, a number replays that one. A NaN
// parameter logs each function it meets: the log ring is drained around it,
// as no writer thread runs here.
TEST_F(BSpline, BasisRowHoldsWhatTheRecursionGivesBitForBit)
{
    auto check = [](unsigned seed) {
        SCOPED_TRACE("replay: ROBOT_PROPERTY_SEED=" + std::to_string(seed) +
                     " build/trajplan_trajectory_tests --gtest_filter=BSpline.BasisRow*");
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> knot(-1, 2);
        double v[BSPLINE_MAX_CTRL + BSPLINE_MAX_DEGREE + 1];
        const int knots = (int)(sizeof v / sizeof v[0]);
        for (int i = 0; i < knots; ++i) v[i] = knot(rng);
        if (rng() % 4 != 0) std::sort(v, v + knots);  // most rows as fitted: in order
        for (int i = 1; i < knots; ++i)
            if (rng() % 3 == 0) v[i] = v[i - 1];  // repeated knots: zero spans
        std::vector<double> us = {NAN, -5, 5};
        for (int i = 0; i < knots; ++i) us.push_back(v[i]);
        for (int i = 0; i < 20; ++i) us.push_back(knot(rng));
        for (int k = 0; k <= BSPLINE_MAX_DEGREE; ++k)
            for (int count = 1; count <= BSPLINE_MAX_CTRL && count + k < knots; ++count)
                for (double u : us) {
                    if (std::isnan(u)) LogWriterCycle();
                    double row[BSPLINE_MAX_CTRL];
                    bspline_BasisRow(count, k, u, v, row);
                    for (int i = 0; i < count; ++i) {
                        const double one = BaseFunction(i - 1, k, u, v);
                        ASSERT_EQ(0, memcmp(&one, &row[i], sizeof one))
                            << "k " << k << " count " << count << " i " << i << " u " << u << ": " << row[i]
                            << " where " << one;
                    }
                    if (std::isnan(u)) LogWriterCycle();
                }
    };
    RunSeeds(check, 20);
}

TEST_F(BSpline, KernelConstantChannelSampleParametersAndCountLimit)
{
    const double t[4] = {0, 0.05, 0.1, 0.15};
    const double c[4] = {7, 7, 7, 7};
    Square s(8);
    double q[4], dq[4];
    bspline_main0(rec, 4, 4, q, dq, &s.m, t, c, 0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(q[j], 7, 1e-9);
        EXPECT_NEAR(dq[j], 0, 1e-6);
    }
    for (int i = 0; i <= 150; i += 10)
        EXPECT_NEAR(bspline_onec_main1(rec, i, 4, t, c, &s.m, 0), i < 150 ? 7 : 0, 1e-9) << i;

    // Samples at 1e-6 + j (0.15 - 2e-6) / 3.
    const double y[4] = {0, 1, 4, 9};
    bspline_main0(rec, 4, 4, q, dq, &s.m, t, y, 0);
    for (int j = 0; j < 4; ++j) {
        const double u = 1e-6 + j * (0.15 - 2e-6) / 3;
        EXPECT_NEAR(q[j], bspline_onec_at(rec, u, 4, t, y, &s.m, 0), 1e-12) << j;
    }
    EXPECT_NEAR(q[3], 9, 1e-3);

    const double t9[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(std::isnan(bspline_onec_main1(rec, 1, 9, t9, t9, &s.m, 0)));
}

// ---- Way-point window ----

TEST_F(BSpline, FirstWayPointsFillTheWindow)
{
    const TRSF A = rpyPose(10, 0, 0, 0, 0, 0), B = identityPose(100), C = identityPose(200),
               D = identityPose(300);
    ASSERT_EQ(kxmcaddpointBtraj(&rec, A, 100, 30, 1), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&rec.point[i], &A, sizeof A), 0);
    EXPECT_EQ(rec.filled, 1);
    EXPECT_EQ(rec.num, 2);
    EXPECT_EQ(rec.index, 1);
    EXPECT_EQ(lastvelrot.v, 0);
    EXPECT_EQ(lastvelrot.w, 0);
    EXPECT_EQ(std::memcmp(&lastvelrot.lastpoint, &A, sizeof A), 0);
    EXPECT_EQ(rec.v1 + rec.v2 + rec.vlimits, 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(rec.sign[i] + rec.signl[i], 0);

    ASSERT_EQ(kxmcaddpointBtraj(&rec, B, 100, 30, 1), 0);
    ASSERT_EQ(kxmcaddpointBtraj(&rec, C, 100, 30, 1), 0);
    ASSERT_EQ(kxmcaddpointBtraj(&rec, D, 100, 30, 0), 0);
    const TRSF want[4] = {A, B, C, D};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&rec.point[i], &want[i], sizeof A), 0);
    EXPECT_EQ(rec.index, 4);
    EXPECT_EQ(rec.v1, 0);
    EXPECT_EQ(rec.v2, 0);  // final way-point
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rec.signl[i], 0);
    EXPECT_NEAR(rec.sign[0], 1, 1e-12);

    // After the final way-point nothing more is taken.
    const Bsplinep before = rec;
    EXPECT_EQ(kxmcaddpointBtraj(&rec, identityPose(400), 100, 30, 1), -1);
    EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
}

TEST_F(BSpline, WindowWithoutFiniteSpeedIsRefusedUnchanged)
{
    ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(5, 5, 5), 100, 30, 1), 0);
    const Bsplinep before = rec;
    // Same position, turned orientation: no path to set a speed by.
    EXPECT_EQ(kxmcaddpointBtraj(&rec, rpyPose(0, 0, 45, 5, 5, 5), 100, 30, 1), -1);
    EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
    EXPECT_EQ(kxmcaddpointBtraj(&rec, identityPose(5, 5, 5), 100, 30, 0), -1);
    // The refused final way-point did not close the block.
    EXPECT_EQ(kxmcaddpointBtraj(&rec, identityPose(50, 5, 5), 100, 30, 1), 0);
}

TEST_F(BSpline, SpeedScalingOfTheWindow)
{
    struct Case {
        const char *what;
        TRSF p[4];
        double vmax, rotmax;
        double vlimits, rotScaled;
    };
    const Case cases[] = {
        {"straight, no rotation",
         {identityPose(0), identityPose(100), identityPose(200), identityPose(300)}, 100, 30, 100,
         0},
        {"rotation sets the pace",
         {rpyPose(0, 0, 0), rpyPose(30, 0, 0, 10), rpyPose(60, 0, 0, 20), rpyPose(90, 0, 0, 30)},
         100, 30, 10, 30},
        {"no rotation and no rotation limit",
         {identityPose(0), identityPose(10), identityPose(20), identityPose(30)}, 100, 0, 100, 0},
    };
    for (const Case &c : cases) {
        Bsplinep b{};
        for (int i = 0; i < 4; ++i) b.point[i] = c.p[i];
        double rot = c.rotmax;
        kxmccomBtrajvel(&b, c.vmax, &rot);
        EXPECT_NEAR(b.vlimits, c.vlimits, 1e-9) << c.what;
        EXPECT_NEAR(rot, c.rotScaled, 1e-9) << c.what;
    }

    // End boundary of a straight window: the line direction, no turning.
    ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(0, 0, 0), 100, 30, 1), 0);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(0, 100.0 * i, 0), 100, 30, 1), 0);
    EXPECT_NEAR(rec.vlimits, 100, 1e-9);
    EXPECT_NEAR(rec.v2, 100, 1e-9);
    EXPECT_NEAR(rec.sign[1], 1, 1e-12);
    for (int i = 3; i < 7; ++i) EXPECT_EQ(rec.sign[i], 0);

    // 200 degrees one way is 160 the other.
    double w[4];
    kxmccomBquatrotaxis(identityPose(), rpyPose(0, 0, 200), w);
    EXPECT_NEAR(w[0], 160, 1e-9);
    EXPECT_NEAR(w[1], -1, 1e-12);
}

TEST_F(BSpline, RecordedQuaternionRateMatchesTheFiniteDifference)
{
    const TRSF a = rpyPose(20, 10, 5, 100, 50, 30);
    const TRSF b = rpyPose(20.03, 9.98, 5.02, 100.2, 50.1, 30.05);
    kxmcrecordrobotvelrot(0, a);
    kxmcrecordrobotvelrot(1, b);
    const double d = dist(a, b);
    EXPECT_NEAR(lastvelrot.v, 1000 * d, 1e-9);
    EXPECT_NEAR(lastvelrot.vaxis[0], 0.2 / d, 1e-9);
    QTRN qa, qb;
    trsfToQtrn(&qa, &a);
    trsfToQtrn(&qb, &b);
    const double fd[4] = {(qb.c - qa.c) / d, (qb.v.x - qa.v.x) / d, (qb.v.y - qa.v.y) / d,
                          (qb.v.z - qa.v.z) / d};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(lastvelrot.waxis[i], fd[i], 2e-5) << i;
    // Standing still: no direction and no rate.
    kxmcrecordrobotvelrot(2, b);
    EXPECT_EQ(lastvelrot.v, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lastvelrot.waxis[i], 0);
}

// ---- Segment timing and per-cycle pose ----

TEST_F(BSpline, PlanTimesAndEndOfSegmentRecording)
{
    double tend[4] = {9, 9, 9, 9};
    dmat s;
    ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(0), 100, 30, 1), 0);
    ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(100), 100, 30, 1), 0);
    const LastVelRot before = lastvelrot;
    time_min_B_common_main0(rec, 4, tend, 8.0, 100, 1000, &s);
    for (double t : tend) EXPECT_EQ(t, 0);
    EXPECT_EQ(std::memcmp(&before, &lastvelrot, sizeof before), 0);
    ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(200), 100, 30, 1), 0);
    ASSERT_EQ(kxmcaddpointBtraj(&rec, identityPose(300), 100, 30, 1), 0);

    for (int flag : {1, 0}) {
        Bsplinep r = rec;
        r.flag = flag;
        time_min_B_common_main0(r, 4, tend, 8.0, 100, 1000, &s);
        const double want[4] = {0, 1.5, 3, 4.5};
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(tend[j], want[j], 1e-12);
        const unsigned long last = flag ? 1499 : 4498;
        TRSF p1, p0;
        ASSERT_EQ(kxmcComputetime_min_Btraj_Pos(r, 4, tend, last, &p1, &s), 1);
        ASSERT_EQ(kxmcComputetime_min_Btraj_Pos(r, 4, tend, last - 1, &p0, &s), 1);
        EXPECT_NEAR(dist(lastvelrot.lastpoint, p1), 0, 1e-12) << flag;
        EXPECT_NEAR(lastvelrot.v, 1000 * dist(p1, p0), 1e-9) << flag;
    }

    // tt, vmax and Xmax leave times and matrix as they were.
    double t2[4];
    dmat s2;
    time_min_B_common_main0(rec, 4, tend, 8.0, 100, 1000, &s);
    time_min_B_common_main0(rec, 4, t2, 30.0, 5, 1, &s2);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(tend[j], t2[j]);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(s.el[r][c], s2.el[r][c]);
}

TEST_F(BSpline, OppositeQuaternionsOfOneOrientationStayOneOrientation)
{
    // Just either side of a half turn about x the quaternions come out with
    // opposite signs though the orientations are 0.2 degrees apart.
    const TRSF p[4] = {rpyPose(0, 0, 179.9, 0), rpyPose(0, 0, -179.9, 100),
                       rpyPose(0, 0, 179.9, 200), rpyPose(0, 0, -179.9, 300)};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(kxmcaddpointBtraj(&rec, p[i], 100, 30, 1), 0);
    double tend[4];
    dmat s;
    time_min_B_common_main0(rec, 4, tend, 8.0, 100, 1000, &s);
    const TRSF half = rpyPose(0, 0, 180);
    for (unsigned long n = 1; n <= 4500; n += 7) {
        TRSF c;
        ASSERT_EQ(kxmcComputetime_min_Btraj_Pos(rec, 4, tend, n, &c, &s), 1);
        EXPECT_LT(angleBetween(c, half), 0.2) << n;
    }
}

// The poses of a window found together are the ones found cycle by cycle,
// at every stride and up to past the window's end, for drawn windows whose
// quaternions flip sign between way-points or not. Fixed seeds;
// ROBOT_PROPERTY_SEED=random draws 100, a number replays that one.
TEST_F(BSpline, WindowPosesFoundTogetherAreThePerCyclePoses)
{
    auto check = [](unsigned seed) {
        SCOPED_TRACE("replay: ROBOT_PROPERTY_SEED=" + std::to_string(seed) +
                     " build/trajplan_trajectory_tests --gtest_filter=BSpline.WindowPosesFound*");
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> step(-60, 60), turn(-20, 20);
        Bsplinep b;
        kxmcinitBtraj(&b);
        double x = 400, y = 0, z = 300, rz = 0, ry = 0, rx = (rng() % 2) ? 179.5 : 20;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(kxmcaddpointBtraj(&b, rpyPose(rz, ry, rx, x, y, z), 50 + rng() % 300, 10 + rng() % 90, 1), 0);
            x += 20 + std::fabs(step(rng)), y += step(rng), z += step(rng);
            rz += turn(rng), ry += turn(rng) / 4, rx += turn(rng);
        }
        double tm[4];
        dmat s;
        time_min_B_common_main0(b, 4, tm, 8.0, 200, 1000, &s);
        const unsigned long stride = 1 + rng() % 7, first = rng() % 3;
        const int count = (int)((std::ceil(tm[3] * 1000) + 5 - first) / stride) + 1;
        std::vector<TRSF> together(count);
        ASSERT_EQ(kxmcBtrajWindowPoses(b, 4, tm, first, stride, count, together.data(), &s), 0);
        for (int k = 0; k < count; ++k) {
            TRSF one;
            ASSERT_EQ(kxmcComputetime_min_Btraj_Pos(b, 4, tm, first + k * stride, &one, &s), 1);
            const double a[12] = {one.n.x, one.n.y, one.n.z, one.o.x, one.o.y, one.o.z,
                                  one.a.x, one.a.y, one.a.z, one.p.x, one.p.y, one.p.z};
            const TRSF &t = together[k];
            const double g[12] = {t.n.x, t.n.y, t.n.z, t.o.x, t.o.y, t.o.z,
                                  t.a.x, t.a.y, t.a.z, t.p.x, t.p.y, t.p.z};
            for (int e = 0; e < 12; ++e) ASSERT_NEAR(g[e], a[e], 1e-9) << "cycle " << first + k * stride << " element " << e;
        }
    };
    RunSeeds(check, 20);
}

// A block of six way-points driven as the motion controller drives it: add
// and plan at each way-point's set-up, ceil(T / 1 ms) cycles of the running
// segment with the cycle index plus one.
TEST_F(BSpline, SixWayPointBlockRunsWithoutStepsToItsLastWayPoint)
{
    const TRSF wp[6] = {rpyPose(0, 0, 180, 400, 0, 300),    rpyPose(10, 0, 180, 450, 40, 300),
                        rpyPose(20, 5, 175, 500, 40, 320),  rpyPose(30, 5, 175, 560, 0, 330),
                        rpyPose(20, 0, 170, 600, -50, 300), rpyPose(0, 0, 180, 650, -50, 280)};
    Bsplinep next, running;
    kxmcinitBtraj(&next);
    kxmcinitBtraj(&running);
    double nextTime[4], runTime[4];
    dmat nextMat{}, runMat{};
    TRSF prev = wp[0];
    bool started = false;
    int cycles = 0;
    for (int k = 0; k < 6; ++k) {
        const int flag = (k < 5) ? 1 : 0;
        ASSERT_EQ(kxmcaddpointBtraj(&next, wp[k], 200, 60, flag), 0);
        time_min_B_common_main0(next, 4, nextTime, 8.0, 200, 1000, &nextMat);
        const double T = flag ? nextTime[1] - nextTime[0] : nextTime[3] - nextTime[0];
        const long count = static_cast<long>(std::ceil(T / 0.001));
        running = next;
        std::memcpy(runTime, nextTime, sizeof runTime);
        runMat = nextMat;
        for (long num = 0; num < count; ++num) {
            TRSF c;
            ASSERT_EQ(kxmcComputetime_min_Btraj_Pos(running, 4, runTime, num + 1, &c, &runMat), 1)
                << k << " " << num;
            if (started || num > 0) {
                EXPECT_LE(dist(c, prev), 2 * running.vlimits * 0.001) << k << " " << num;
                EXPECT_LT(angleBetween(c, prev), 2 * 60 * 0.001) << k << " " << num;
            } else {
                EXPECT_LT(dist(c, wp[0]), 0.1);
            }
            started = true;
            prev = c;
            ++cycles;
        }
    }
    EXPECT_GT(cycles, 1000);
    EXPECT_LT(dist(prev, wp[5]), 1e-6);
    EXPECT_LT(angleBetween(prev, wp[5]), 1e-4);
}

// ---- Fitting of sampled values ----

TEST_F(BSpline, FittingWindowAndReadings)
{
    bspline_fitting_reset();
    kxmcaddpointBfitting(&rec, 5.0, 1);
    EXPECT_DOUBLE_EQ(rec.fitp[0], 5.0);
    EXPECT_DOUBLE_EQ(rec.fitp[3], 5.003);
    kxmcaddpointBfitting(&rec, 7.0, 0);
    const double want[4] = {5.001, 5.002, 5.003, 7.0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(rec.fitp[i], want[i]);

    double times[4] = {0, 0.05, 0.1, 0.15};
    dmat s{};
    Bsplinep ramp{};
    for (int i = 0; i < 4; ++i) ramp.fitp[i] = i;
    double v;
    ASSERT_EQ(kxmccomBfitting(ramp, 4, times, 0, &v, &s), 0);
    EXPECT_NEAR(v, 0, 1e-6);
    kxmccomBfitting(ramp, 4, times, 49, &v, &s);
    EXPECT_GT(v, 0);
    EXPECT_LT(v, 1);
    const double at49 = v;

    Bsplinep flat{};
    for (double &f : flat.fitp) f = -3.5;
    for (unsigned long n = 0; n < 150; ++n) {
        kxmccomBfitting(flat, 4, times, n, &v, &s);
        EXPECT_NEAR(v, -3.5, 1e-9) << n;
    }
    // Other times reuse the first matrix.
    double other[4] = {0, 1, 2, 3};
    double first[8][8];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) first[r][c] = s.el[r][c];
    double **rows = s.el;
    kxmccomBfitting(ramp, 4, other, 49, &v, &s);
    EXPECT_EQ(s.el, rows);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(s.el[r][c], first[r][c]);
    kxmccomBfitting(ramp, 4, times, 49, &v, &s);
    EXPECT_EQ(v, at49);
    // A zeroed descriptor gets the matrix built again, from its own times.
    dmat fresh{};
    kxmccomBfitting(ramp, 4, other, 1000, &v, &fresh);
    EXPECT_NEAR(v, 1, 1e-6);
}

// ---- Vector planner ----

TEST_F(BSpline, VectorPlannerPaddingTimesAndScaling)
{
    TRSF in[3] = {identityPose(1), identityPose(2), identityPose(3)}, out[5];
    EXPECT_EQ(kxcompute_V_controlP(3, in, out), 5);
    const double xs[5] = {1, 1, 2, 3, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i].p.x, xs[i]);

    double u[3];
    EXPECT_EQ(kxcompute_chabu_u(u, 1, 3), 1);
    EXPECT_EQ(u[0], 1e-10);
    EXPECT_NEAR(u[1], 0.5, 1e-15);
    EXPECT_NEAR(u[2], 1 - 1e-10, 1e-15);

    // Six poses 120 mm apart, padded to eight: 600 mm of path, turning too.
    TRSF raw[6], list[8];
    for (int i = 0; i < 6; ++i) raw[i] = rpyPose(6.0 * i, 0, 0, 120.0 * i);
    kxcompute_V_controlP(6, raw, list);
    const double base[8] = {0, 0, 0.5, 1, 1.5, 2, 2.5, 2.5};
    double t[8];
    // Linear limit alone: times scaled so that the peak speed meets 600.
    time_min_B_vector_main0(8, t, list, 200, 600, 1e9);
    const double lambda = t[7] / 2.5;
    EXPECT_LT(lambda, 0.9);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(t[j], base[j] * lambda, 1e-12);
    // The angular peak over the unscaled times, from a tiny limit...
    time_min_B_vector_main0(8, t, list, 200, 600, 1e-9);
    const double angPeak = t[7] / 2.5 * 1e-9;
    // ...and a limit that puts it at 0.95 of the limit: times unscaled.
    time_min_B_vector_main0(8, t, list, 200, 600, angPeak / 0.95);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(t[j], base[j], 1e-12);

    TRSF c;
    EXPECT_EQ(kxmcComputetime_min_Vtraj_Pos(8, t, list, 0, &c), 1);
    EXPECT_NEAR(dist(c, raw[0]), 0, 1e-6);
    kxmcComputetime_min_Vtraj_Pos(8, t, list, 2500, &c);
    EXPECT_NEAR(dist(c, raw[5]), 0, 1e-4);
    EXPECT_LT(angleBetween(c, raw[5]), 1e-4);
}
