// Joint-space quintic B-spline through a loaded point set: timing, the two
// blend modes, playback and the refusals.

#include "traj_test_util.h"

#include <cmath>
#include <vector>

#include "test_root.h"
#include "trajplan/trajectory/kxmcbspline.h"

namespace {

NSPLINEPOS point(float x, float y, float z, float j0, float j3 = 0)
{
    NSPLINEPOS p{};
    p.a1 = x;
    p.a2 = y;
    p.a3 = z;
    p.j1 = j0;
    p.j2 = -j0;
    p.j3 = 2 * j0;
    p.j4 = j3;
    p.j5 = 1;
    p.j6 = 0.5f * j0;
    return p;
}

class JointSpline : public ::testing::Test {
protected:
    TestRoot root;
    NEW_SPLINE_PARAM nsp[6];
    void SetUp() override
    {
        kxmcinitNewBsplineParam();
        for (NEW_SPLINE_PARAM &n : nsp) n = NEW_SPLINE_PARAM{100, 500, 0, 0};
    }
    int build(int mode, std::vector<NSPLINEPOS> &pts)
    {
        kxmcinitNewBsplineParam();
        return kxmcComNewBsplineParam(mode, static_cast<int>(pts.size()), 6, nsp, pts.data());
    }
    // One cycle, joint 0 first; returns joint 0's result code.
    int cycle(double *jnt)
    {
        int rc = 0;
        for (int d = 0; d < 6; ++d) {
            const int r = kxmcNewBsplinemotionacc(&nsp[d], 0, &jnt[d]);
            if (d == 0) rc = r;
        }
        return rc;
    }
    // Unequal segments along x, joint values not on a line.
    static std::vector<NSPLINEPOS> wiggle(int num, bool dense = false)
    {
        std::vector<NSPLINEPOS> pts;
        double x = 0;
        for (int i = 0; i < num; ++i) {
            const double j0 = 10 * std::sin((dense ? 0.002 : 0.7) * i);
            pts.push_back(point(static_cast<float>(x), 0, 0, static_cast<float>(j0),
                                static_cast<float>(dense ? std::cos(0.001 * i) : i % 3)));
            x += dense ? 0.1 + 0.1 * (i % 2) : 5 + 7 * (i % 4);
        }
        return pts;
    }
};

}  // namespace

TEST_F(JointSpline, PointTimesFromDistancesAndCorners)
{
    std::vector<NSPLINEPOS> pts = {point(0, 0, 0, 0), point(100, 0, 0, 1), point(200, 0, 0, 2)};
    ASSERT_EQ(build(1, pts), 0);
    EXPECT_NEAR(mgp.NSCP1.tm[1], 0.6, 1e-12);
    EXPECT_NEAR(mgp.NSCP1.tm[2], 1.2, 1e-12);
    EXPECT_NEAR(mgp.NSCP1.T, 1.2, 1e-12);
    JMC_TIMES t{7, 0, 8};
    nsp[0].vindex = 5;
    kxmcNewBsplinemotion(&nsp[0], &t);
    EXPECT_EQ(t.tCrs, mgp.NSCP1.T);
    EXPECT_EQ(t.tPs, 7);
    EXPECT_EQ(nsp[0].vindex, 0);

    // 10 mm after 100 mm: timed as about 33.9 mm.
    pts = {point(0, 0, 0, 0), point(100, 0, 0, 1), point(110, 0, 0, 2)};
    ASSERT_EQ(build(1, pts), 0);
    const double timed = 20 + std::atan(80 / std::pow(21.0, 1.5)) * 20;
    EXPECT_NEAR(timed, 33.9, 0.05);
    EXPECT_NEAR(mgp.NSCP1.tm[2] - mgp.NSCP1.tm[1], std::ceil(1.2 * timed / 200 * 1000) * 0.001,
                1e-12);
}

TEST_F(JointSpline, PointsAsControlPointsPlayFromFirstToLast)
{
    std::vector<NSPLINEPOS> pts = wiggle(12);
    ASSERT_EQ(build(1, pts), 0);
    double j[6];
    ASSERT_EQ(cycle(j), 0);
    EXPECT_NEAR(j[0], pts[0].j1, 1e-12);
    EXPECT_NEAR(j[2], pts[0].j3, 1e-12);
    const long total = std::lround(mgp.NSCP1.T * 1000);
    double last[6];
    long n = 1;
    while (cycle(j) == 0) {
        std::copy(j, j + 6, last);
        ++n;
    }
    EXPECT_EQ(n, total);
    EXPECT_NEAR(last[0], pts.back().j1, 0.01);
    // The end of the curve, the joint's last control point.
    EXPECT_EQ(j[0], pts.back().j1);
    EXPECT_EQ(j[3], pts.back().j4);
    EXPECT_EQ(cycle(j), -1);
}

TEST_F(JointSpline, JointZeroAloneMovesTheParameter)
{
    std::vector<NSPLINEPOS> pts = wiggle(6);
    ASSERT_EQ(build(1, pts), 0);
    double j[6];
    for (int i = 0; i < 300; ++i) cycle(j);
    // Joint 3 asked first in a cycle gets the previous cycle's parameter.
    double early;
    kxmcNewBsplinemotionacc(&nsp[3], 0, &early);
    EXPECT_EQ(early, j[3]);
    cycle(j);
    EXPECT_NE(j[3], early);
}

TEST_F(JointSpline, ZeroLengthSegmentIsSkippedInPlace)
{
    // Two points at one position: a segment of no time.
    std::vector<NSPLINEPOS> pts = {point(0, 0, 0, 3), point(0, 0, 0, 3), point(50, 0, 0, 8),
                                   point(100, 0, 0, 4)};
    ASSERT_EQ(build(1, pts), 0);
    ASSERT_EQ(mgp.NSCP1.tm[1], 0.0);
    double j[6];
    ASSERT_EQ(cycle(j), 0);
    EXPECT_EQ(mgp.NSCP1.currentVector, 1);
    EXPECT_EQ(mgp.NSCP1.uu, 0.0);
    EXPECT_NEAR(j[0], 3, 1e-12);
    // The next cycle starts the next segment's share of the parameter.
    ASSERT_EQ(cycle(j), 0);
    EXPECT_NEAR(mgp.NSCP1.uu, mgp.NSCP1.T / 3, 1e-12);
}

TEST_F(JointSpline, InterpolatingModeMeetsEveryPointAtItsTime)
{
    std::vector<NSPLINEPOS> pts = wiggle(9);
    ASSERT_EQ(build(0, pts), 0);
    const int num = static_cast<int>(pts.size());
    std::vector<double> played;
    double j[6];
    while (cycle(j) == 0) played.push_back(j[0]);
    const double *tm = mgp.NSCP1.tm;
    for (int i = 0; i < num - 1; ++i)
        EXPECT_NEAR(played[std::lround(tm[i] * 1000)], pts[i].j1, 1e-6) << i;
    EXPECT_NEAR(j[0], pts.back().j1, 1e-6);  // the end value

    // Level ends: slope and curvature vanish by finite differences.
    // Steep data (6 degrees in 30 ms from a level start): small steps.
    const double T = mgp.NSCP1.T, h = 1e-6, g = 1e-7;
    auto f = [&](double u) {
        const int m = (u < tm[1]) ? 0 : num - 2;
        return bspline_GetnewPlace(u, 5, 0, m);
    };
    EXPECT_NEAR((f(2 * h) - f(h)) / h, 0, 1e-3);
    EXPECT_NEAR((f(T - h) - f(T - 2 * h)) / h, 0, 1e-3);
    EXPECT_NEAR((f(3 * g) - 2 * f(2 * g) + f(g)) / (g * g), 0, 2.0);
    EXPECT_NEAR((f(T - g) - 2 * f(T - 2 * g) + f(T - 3 * g)) / (g * g), 0, 2.0);
}

// The position of a window against the recursive basis functions, in both
// modes, across every window and at knots, ends and points in between.
TEST_F(JointSpline, PositionMatchesTheRecursiveBasisInEveryWindow)
{
    for (int mode : {0, 1}) {
        std::vector<NSPLINEPOS> pts = wiggle(12);
        ASSERT_EQ(build(mode, pts), 0) << mode;
        const int num = static_cast<int>(pts.size());
        const double T = mgp.NSCP1.T;
        for (int w = 0; w <= num - 2; ++w)
            for (int d : {0, 3}) {
                for (int step = 0; step <= 200; ++step) {
                    const double u = T * step / 200.0;
                    double want = 0.0;
                    for (int j = w; j <= w + 5; ++j) want += mgp.NSCP[d].P[j] * BaseNewFunction(j - 1, 5, u);
                    EXPECT_NEAR(want, bspline_GetnewPlace(u, 5, d, w), 1e-12 * (1 + std::fabs(want)))
                        << "mode " << mode << " window " << w << " u " << u;
                }
                const double knot = mgp.NSCP1.V[w + 5];
                double want = 0.0;
                for (int j = w; j <= w + 5; ++j) want += mgp.NSCP[d].P[j] * BaseNewFunction(j - 1, 5, knot);
                EXPECT_NEAR(want, bspline_GetnewPlace(knot, 5, d, w), 1e-12 * (1 + std::fabs(want))) << w;
            }
    }
}

// The banded solution against a dense inverse of the collocation matrix as
// written out row by row: points, start slope, end slope, start and end
// curvature. Evenly spaced points (the last set) give point rows that repeat.
TEST_F(JointSpline, BandedSolutionEqualsTheDenseSolve)
{
    std::vector<NSPLINEPOS> even;
    for (int i = 0; i < 40; ++i)
        even.push_back(point(static_cast<float>(4 * i), 0, 0, static_cast<float>(10 * std::sin(0.3 * i)),
                             static_cast<float>(i % 5)));
    // Long even runs, whose elimination steps repeat, broken by one long
    // segment: the repeats end and start again.
    std::vector<NSPLINEPOS> broken;
    for (int i = 0; i < 150; ++i)
        broken.push_back(point(static_cast<float>(4 * i + (i >= 80 ? 30 : 0)), 0, 0,
                               static_cast<float>(10 * std::sin(0.2 * i)), static_cast<float>(i % 7)));
    for (const std::vector<NSPLINEPOS> &set :
         {wiggle(2), wiggle(3), wiggle(7), wiggle(50), even, broken}) {
        std::vector<NSPLINEPOS> pts = set;
        const int num = static_cast<int>(pts.size());
        ASSERT_EQ(build(0, pts), 0) << num;
        const int N = num + 4;
        const double *V = mgp.NSCP1.V, *tm = mgp.NSCP1.tm;
        std::vector<double> sto(N * N, 0.0), csto(N * 6, 0.0), psto(N * 6, 0.0);
        std::vector<double *> s(N), c(N), p(N);
        for (int r = 0; r < N; ++r) {
            s[r] = &sto[r * N];
            c[r] = &csto[r * 6];
            p[r] = &psto[r * 6];
        }
        for (int i = 0; i < num; ++i) {
            const double u = tm[i] + (i == 0 ? 1e-5 : 0) - (i == num - 1 ? 1e-5 : 0);
            for (int col = i; col <= i + 4; ++col) s[i][col] = BaseNewFunction(col - 1, 5, u);
            for (int d = 0; d < 6; ++d) c[i][d] = mgp.NSD.data[d][i];
        }
        const int n = num;
        s[n][0] = -5 / (V[6] - V[1]);
        s[n][1] = 5 / (V[6] - V[1]);
        s[n + 1][n + 2] = -5 / (V[n + 8] - V[n + 3]);
        s[n + 1][n + 3] = 5 / (V[n + 8] - V[n + 3]);
        const double A = (V[6] - V[2]) * (V[6] - V[1]), B = (V[6] - V[2]) * (V[7] - V[2]);
        s[n + 2][0] = 20 / A;
        s[n + 2][1] = -20 * (1 / A + 1 / B);
        s[n + 2][2] = 20 / B;
        const double C = (V[n + 7] - V[n + 3]) * (V[n + 7] - V[n + 2]);
        const double D = (V[n + 7] - V[n + 3]) * (V[n + 8] - V[n + 3]);
        s[n + 3][n + 1] = 20 / C;
        s[n + 3][n + 2] = -20 * (1 / C + 1 / D);
        s[n + 3][n + 3] = 20 / D;
        const dmat S = {0, N - 1, 0, N - 1, nullptr, s.data()};
        const dmat Cm = {0, N - 1, 0, 5, nullptr, c.data()};
        const dmat Pm = {0, N - 1, 0, 5, nullptr, p.data()};
        ASSERT_EQ(matinvert(S), 0) << num;
        ASSERT_EQ(matmul(S, Cm, Pm), 0);
        for (int d = 0; d < 6; ++d)
            for (int r = 0; r < N; ++r)
                EXPECT_NEAR(mgp.NSCP[d].P[r], p[r][d], 1e-9) << num << " " << d << " " << r;
    }
}

TEST_F(JointSpline, FiftyThousandPointsBuildAndPlayThroughTheirPoints)
{
    // Segments of 1 and 2 ms.
    std::vector<NSPLINEPOS> pts = wiggle(MaxJSplinePoints, true);
    ASSERT_EQ(build(0, pts), 0);
    const double *tm = mgp.NSCP1.tm;
    std::vector<int> at;
    for (int i = 0; i < MaxJSplinePoints - 1; i += 4999) at.push_back(i);
    double j[6];
    long n = 0;
    size_t k = 0;
    while (cycle(j) == 0) {
        if (k < at.size() && n == std::lround(tm[at[k]] * 1000)) {
            EXPECT_NEAR(j[0], pts[at[k]].j1, 1e-6) << at[k];
            EXPECT_NEAR(j[3], pts[at[k]].j4, 1e-6) << at[k];
            ++k;
        }
        ++n;
    }
    EXPECT_EQ(k, at.size());
    EXPECT_EQ(n, std::lround(mgp.NSCP1.T * 1000));
    EXPECT_NEAR(j[0], pts.back().j1, 1e-6);
}

TEST_F(JointSpline, RefusedSetsHoldTheFirstPointOrBuildNothing)
{
    double j[6] = {42, 42, 42, 42, 42, 42};
    // Nothing built: playback refuses and leaves the value alone.
    EXPECT_EQ(kxmcNewBsplinemotionacc(&nsp[0], 0, &j[0]), -1);
    EXPECT_EQ(j[0], 42);

    struct Case {
        const char *what;
        int mode;
        std::vector<NSPLINEPOS> pts;
        double vmax;
    };
    const Case held[] = {
        {"one point", 1, {point(0, 0, 0, 5)}, 100},
        {"no speed", 1, {point(0, 0, 0, 5), point(10, 0, 0, 6)}, 0},
        {"singular fit", 0, {point(0, 0, 0, 5), point(0, 0, 0, 6), point(10, 0, 0, 7)}, 100},
        // A value that is not finite in the middle or at the end of the set.
        {"infinite joint value", 0, {point(0, 0, 0, 5), point(10, 0, 0, INFINITY), point(20, 0, 0, 7)}, 100},
        {"joint value not a number", 0, {point(0, 0, 0, 5), point(10, 0, 0, 6), point(20, 0, 0, 7, NAN)}, 100},
    };
    for (const Case &c : held) {
        for (NEW_SPLINE_PARAM &n : nsp) n.vmax = c.vmax;
        std::vector<NSPLINEPOS> pts = c.pts;
        EXPECT_EQ(build(c.mode, pts), -1) << c.what;
        EXPECT_EQ(mgp.NSCP1.T, 0) << c.what;
        for (int d = 0; d < 6; ++d) {
            nsp[d].dof = d;
            EXPECT_EQ(kxmcNewBsplinemotionacc(&nsp[d], 0, &j[d]), -1) << c.what;
        }
        EXPECT_EQ(j[0], 5) << c.what;
        EXPECT_EQ(j[1], -5) << c.what;
    }

    for (NEW_SPLINE_PARAM &n : nsp) n.vmax = 100;
    std::vector<NSPLINEPOS> pts = wiggle(3);
    for (int num : {0, MaxJSplinePoints + 1}) {
        kxmcinitNewBsplineParam();
        EXPECT_EQ(kxmcComNewBsplineParam(1, num, 6, nsp, pts.data()), -1) << num;
        j[0] = 42;
        EXPECT_EQ(kxmcNewBsplinemotionacc(&nsp[0], 0, &j[0]), -1);
        EXPECT_EQ(j[0], 42);
    }
}

// A speed change re-fits the set less its first points at a new speed; the
// result must be the fit of those points from scratch, bit for bit, in both
// modes, and a set whose positions differ anywhere is timed afresh.
TEST_F(JointSpline, RefitOfTheSetLessItsFirstPointsEqualsAFreshFit)
{
    struct Built {
        std::vector<double> tm, V, P[6], data[6];
        double T;
    };
    auto snapshot = [](int num) {
        Built b;
        b.tm.assign(mgp.NSCP1.tm, mgp.NSCP1.tm + num);
        b.V.assign(mgp.NSCP1.V, mgp.NSCP1.V + num + 10);
        for (int d = 0; d < 6; ++d) {
            b.P[d].assign(mgp.NSCP[d].P, mgp.NSCP[d].P + num + 6);
            b.data[d].assign(mgp.NSD.data[d], mgp.NSD.data[d] + num);
        }
        b.T = mgp.NSCP1.T;
        return b;
    };
    auto same = [](const Built &a, const Built &b) {
        bool eq = a.tm == b.tm && a.V == b.V && a.T == b.T;
        for (int d = 0; d < 6; ++d) eq = eq && a.P[d] == b.P[d] && a.data[d] == b.data[d];
        return eq;
    };
    for (int mode : {0, 1}) {
        std::vector<NSPLINEPOS> all = wiggle(400);
        std::vector<NSPLINEPOS> rest(all.begin() + 37, all.end());
        for (NEW_SPLINE_PARAM &n : nsp) n.vmax = 100;
        ASSERT_EQ(build(mode, all), 0);
        for (NEW_SPLINE_PARAM &n : nsp) n.vmax = 37;
        ASSERT_EQ(build(mode, rest), 0);
        const Built refit = snapshot(static_cast<int>(rest.size()));
        std::vector<NSPLINEPOS> other = wiggle(500, true);
        ASSERT_EQ(build(mode, other), 0);
        ASSERT_EQ(build(mode, rest), 0);
        EXPECT_TRUE(same(refit, snapshot(static_cast<int>(rest.size())))) << mode;

        // One position moved: not the same points, so not the same times.
        ASSERT_EQ(build(mode, all), 0);
        rest[200].a1 += 30;
        ASSERT_EQ(build(mode, rest), 0);
        const Built moved = snapshot(static_cast<int>(rest.size()));
        ASSERT_EQ(build(mode, other), 0);
        ASSERT_EQ(build(mode, rest), 0);
        EXPECT_TRUE(same(moved, snapshot(static_cast<int>(rest.size())))) << mode;
        EXPECT_NE(moved.T, refit.T) << mode;
    }
}

// A fit of mode 0 that fails after a larger set keeps only the first control
// point of each joint.
TEST_F(JointSpline, FailedFitAfterALargerSetKeepsOnlyTheFirstControlPoint)
{
    std::vector<NSPLINEPOS> large = wiggle(3000, true);
    std::vector<NSPLINEPOS> singular = {point(0, 0, 0, 5), point(0, 0, 0, 6), point(10, 0, 0, 7)};
    ASSERT_EQ(build(0, large), 0);
    ASSERT_EQ(build(0, singular), -1);
    EXPECT_EQ(mgp.NSCP[0].P[0], 5);
    for (int i = 1; i < 3100; ++i)
        for (int d = 0; d < 6; ++d) ASSERT_EQ(mgp.NSCP[d].P[i], 0.0) << d << " " << i;
}

// Clearing leaves nothing of a larger set behind a smaller one, and the
// block reads as zero after a clear.
TEST_F(JointSpline, SmallerSetAfterALargerOneLeavesOnlyItsOwnEntries)
{
    std::vector<NSPLINEPOS> large = wiggle(3000, true), small = wiggle(20);
    for (int mode : {0, 1}) {
        ASSERT_EQ(build(mode, large), 0);
        ASSERT_EQ(build(mode, small), 0);
        for (int i = 30; i < 3100; ++i) {
            ASSERT_EQ(mgp.NSCP1.V[i], 0.0) << i;
            ASSERT_EQ(mgp.NSCP1.tm[i], 0.0) << i;
            for (int d = 0; d < 6; ++d) {
                ASSERT_EQ(mgp.NSCP[d].P[i], 0.0) << i;
                ASSERT_EQ(mgp.NSD.data[d][i], 0.0) << i;
            }
        }
    }
    kxmcinitNewBsplineParam();
    EXPECT_EQ(BaseNewFunction(5, 0, 0.001), 0.0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(mgp.NSCP1.V[i], 0.0) << i;
}
