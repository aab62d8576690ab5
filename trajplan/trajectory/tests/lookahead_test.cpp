// Look-ahead replay of recorded point lists: loading, corner transitions,
// double-S pieces, corner speeds, the cubic B-spline, whole runs of the
// polyline and spline modes, and the FFT convolution kit.

#include <cstring>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lookahead_playback.h"
#include "traj_test_util.h"

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "test_root.h"
#include "trajplan/trajectory/kxmccomplexfft.h"
#include "trajplan/trajectory/kxmclookahead.h"

namespace {

using lookahead_playback::kLogDir;
OriginalTraj g_in;  // 1.2 MB: static, as the robot-program side keeps it

class LookAhead : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override
    {
        std::filesystem::create_directories(root.path(kLogDir));
        LogModuleResetForTest(0);
        kxmcInitLookAhead();
        std::memset(&g_in, 0, sizeof(g_in));
        limits(100, 1000, 10000);
        g_in.precision = 1.0;
        g_in.errorlim = 0.1f;
    }
    void TearDown() override
    {
        kxmcInitLookAhead();
        LogModuleResetForTest(0);
    }

    static void limits(double v, double a, double j)
    {
        g_in.vmax = v;
        g_in.amax = a;
        g_in.jmax = j;
    }
    static void add(double x, double y, double z, double rx = 0, double ry = 0, double rz = 0)
    {
        float *r = g_in.OriPoints[g_in.totalPoints++];
        const double v[6] = {x, y, z, rx, ry, rz};
        for (int c = 0; c < 6; ++c) r[c] = static_cast<float>(v[c]);
    }
    static int load(int mode)
    {
        g_in.mode = static_cast<int8_t>(mode);
        return kxmcLoadLookAheadTraj(&g_in);
    }

    std::string logText() { return lookahead_playback::loggedText(root); }
};

// A square of side 100 mm with corners rounded to 10 mm, sampled every
// step mm, the orientation turning slowly about z.
void roundedSquare(double step)
{
    const double side = 80, r = 10;
    const double per = 4 * side + 2 * M_PI * r;
    for (double s = 0; s < per; s += step) {
        double x, y, q = std::fmod(s, side + M_PI * r / 2);
        const int leg = static_cast<int>(s / (side + M_PI * r / 2));
        double lx, ly;
        if (q < side) {
            lx = q;
            ly = 0;
        } else {
            const double a = (q - side) / r;
            lx = side + r * std::sin(a);
            ly = r - r * std::cos(a);
        }
        // Rotate the leg by 90 degrees per quarter around the square's centre.
        const double c = std::cos(leg * M_PI / 2), sn = std::sin(leg * M_PI / 2);
        const double by = -side / 2 - r;
        const double px = lx - side / 2, py = ly + by;
        x = c * px - sn * py;
        y = sn * px + c * py;
        float *row = g_in.OriPoints[g_in.totalPoints++];
        row[0] = static_cast<float>(x);
        row[1] = static_cast<float>(y);
        row[2] = 300.0f;
        row[3] = 180.0f;
        row[4] = 0.0f;
        row[5] = static_cast<float>(s / per * 90.0);
    }
}

double dist(const VECT &a, const VECT &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

VECT rowPos(const float *r) { return VECT{r[0], r[1], r[2]}; }

// Angle (degrees) between the rotations of two poses.
double rotationStep(const TRSF &a, const TRSF &b)
{
    const double tr = a.n.x * b.n.x + a.n.y * b.n.y + a.n.z * b.n.z + a.o.x * b.o.x + a.o.y * b.o.y +
                      a.o.z * b.o.z + a.a.x * b.a.x + a.a.y * b.a.y + a.a.z * b.a.z;
    return std::acos(std::fmax(-1.0, std::fmin(1.0, (tr - 1) / 2))) * 180 / M_PI;
}

// ---- Loading --------------------------------------------------------------------

TEST_F(LookAhead, LoaderAcceptsAndRefusesByTable)
{
    struct Case {
        const char *what;
        int points;
        int mode;
        double vmax, amax, jmax;
        int type;
        int expect;
    };
    const double inf = INFINITY, nan = NAN;
    const Case cases[] = {
        {"4 points", 4, 0, 100, 1000, 10000, 0, 0},
        {"3 points", 3, 0, 100, 1000, 10000, 0, -1},
        {"bad mode", 4, 3, 100, 1000, 10000, 0, -1},
        {"vmax below 0.001", 4, 0, 0.0005, 1000, 10000, 0, -1},
        {"vmax infinite", 4, 0, inf, 1000, 10000, 0, -1},
        {"vmax NaN", 4, 0, nan, 1000, 10000, 0, -1},
        {"amax 0", 4, 0, 100, 0, 10000, 0, -1},
        {"amax NaN", 4, 2, 100, nan, 10000, 0, -1},
        {"jmax -1", 4, 0, 100, 1000, -1, 0, -1},
        {"50001 points", 50001, 0, 100, 1000, 10000, 0, -1},
        {"100000-cycle filter", 4, 2, 1000, 10, 10000, 0, -1},
        {"type 1", 4, 0, 100, 1000, 10000, 1, -1},
        {"type 1 in the spline mode", 4, 2, 100, 1000, 10000, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_in.totalPoints = 0;
        for (int i = 0; i < 4; ++i) add(i * 10.0, (i % 2) * 10.0, 0);
        g_in.totalPoints = c.points;
        limits(c.vmax, c.amax, c.jmax);
        g_in.type = static_cast<int8_t>(c.type);
        EXPECT_EQ(c.expect, load(c.mode));
    }
    EXPECT_NE(std::string::npos, logText().find("totalPnts 3 mode 0 vmax 100.000000 amax 1000.000000"));
}

TEST_F(LookAhead, SplineModeRefusesOneKeptPoint)
{
    for (int i = 0; i < 6; ++i) add(i * 0.5, 0, 0);
    add(0.01, 0, 0);  // last point within 0.0316 mm of the first
    EXPECT_EQ(-1, load(2));
}

TEST_F(LookAhead, ChordModeOnALineFailsInSmoothing)
{
    for (int i = 0; i < 10; ++i) add(i, 0, 0);
    EXPECT_EQ(-1, load(1));
    EXPECT_EQ(2, kxlookaheadTraj.TotalPoints);
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("kxmcPathSmooth Error! Too few points!"));
    EXPECT_NE(std::string::npos, log.find("kxmcPathSmooth Error!\n"));
}

TEST_F(LookAhead, ChordModeKeepsRowBeforeAZeroLengthChord)
{
    // Out 2 mm and back to the start: the chord 0 -> 2 has no length.
    add(0, 0, 0);
    add(1, 0, 0);
    add(0, 0, 0);
    add(0, 5, 0);
    add(0, 10, 0);
    add(10, 10, 0);
    ASSERT_EQ(0, load(1));
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    ASSERT_GE(g.TotalPoints, 3);
    EXPECT_FLOAT_EQ(1.0f, g.NewPoints[1][0]);  // the row before the zero-length chord's end
}

TEST_F(LookAhead, EqualRowsAreMergedBeforeSmoothing)
{
    add(0, 0, 0, 0, 0, 10);
    add(10, 0, 0, 0, 0, 20);
    add(10, 0, 0, 0, 0, 30);
    add(10, 10, 0);
    add(20, 10, 0);
    ASSERT_EQ(0, load(0));
    EXPECT_EQ(4, kxlookaheadTraj.TotalPoints);
    // The repeats' last orientation: the turn in place is still made.
    EXPECT_FLOAT_EQ(30.0f, kxlookaheadTraj.NewPoints[1][5]);
    EXPECT_GT(kxlookaheadTraj.totaltime, 0);
}

TEST_F(LookAhead, SplineModeThinsAddsPhantomsAndUnwraps)
{
    // 1 mm apart along x, the angle about z crossing +-180 degrees.
    for (int i = 0; i <= 100; ++i) add(i, 0, 0, 0, 0, std::remainder(170.0 + i * 0.2, 360.0));
    add(100.5, 0, 0, 0, 0, -169.7);
    ASSERT_EQ(0, load(2));
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    // Kept: 0, 6, 12, ... 96 (every sixth), then the last point.
    const int kept = g.TotalPoints - 4;
    EXPECT_EQ(18, kept);
    EXPECT_FLOAT_EQ(6.0f, g.NewPoints[3][0]);
    EXPECT_EQ(g.TotalPoints - 3, g.duanshu);
    double p[3];
    kxmcGetQURBSXYZmatrix(0, 0, p);
    expectVectNear(VECT{p[0], p[1], p[2]}, VECT{0, 0, 0}, 1e-5);
    kxmcGetQURBSXYZmatrix(1, g.duanshu - 1, p);
    expectVectNear(VECT{p[0], p[1], p[2]}, VECT{100.5, 0, 0}, 1e-4);
    for (int r = 1; r < g.TotalPoints; ++r)
        EXPECT_LT(std::fabs(g.NewPoints[r][5] - g.NewPoints[r - 1][5]), 0.1) << r;
    EXPECT_NEAR(190.3 * M_PI / 180, g.NewPoints[g.TotalPoints - 2][5], 1e-3);
}

// ---- Time query -------------------------------------------------------------------

TEST_F(LookAhead, TimeQueryAfterResetAndSplineLoad)
{
    JMC_TIMES t = {1, 1, 1};
    uint8_t type = 9;
    kxmcGetLookAheadTime(&t, &type);
    EXPECT_EQ(0, type);
    EXPECT_EQ(0, t.tPs + t.tCrs + t.tNgt);
    for (int i = 0; i < 5; ++i) add(i * 10.0, 0, 0);
    ASSERT_EQ(0, load(2));
    kxmcGetLookAheadTime(&t, &type);
    EXPECT_EQ(2, type);
    EXPECT_EQ(0, t.tCrs);
}

// ---- Corner transitions -------------------------------------------------------------

struct Corner {
    VECT P[6];
};

Corner cornerOf(float *a, float *b, float *c)
{
    double p[6][3];
    kxmcBesselPoint(a, b, c, p[0], p[1], p[2], p[3], p[4], p[5]);
    Corner k;
    for (int i = 0; i < 6; ++i) k.P[i] = VECT{p[i][0], p[i][1], p[i][2]};
    return k;
}

VECT bezier(const VECT *P, double u)
{
    const double v = 1 - u, w[6] = {v * v * v * v * v, 5 * u * v * v * v * v, 10 * u * u * v * v * v,
                                    10 * u * u * u * v * v, 5 * u * u * u * u * v, u * u * u * u * u};
    VECT r = {0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        r.x += w[i] * P[i].x;
        r.y += w[i] * P[i].y;
        r.z += w[i] * P[i].z;
    }
    return r;
}

TEST_F(LookAhead, CornerConstruction)
{
    kxlookaheadTraj.precision = 1.0;
    struct Case {
        const char *what;
        float end[3];
        double legIn, legOut;
        bool limited;
    };
    // Incoming leg (0,0,0) -> (100,0,0); the outgoing leg turns by the case's angle.
    const Case cases[] = {
        {"straight on", {200, 0, 0}, 100, 100, false},
        {"right angle", {100, 100, 0}, 100, 100, false},
        {"sharp turn", {100 - 99.0f * 0.98480775f, 99.0f * 0.17364818f, 0}, 100, 99, false},
        {"short legs", {100, 2, 0}, 100, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float a[3] = {0, 0, 0}, b[3] = {100, 0, 0}, e[3] = {c.end[0], c.end[1], c.end[2]};
        const Corner k = cornerOf(a, b, e);
        const VECT corner = {100, 0, 0};
        const double d = dist(k.P[2], corner), cc = dist(k.P[1], k.P[2]);
        // Equal spacing c on both legs, d next to the corner.
        EXPECT_NEAR(cc, dist(k.P[0], k.P[1]), 1e-9);
        EXPECT_NEAR(cc, dist(k.P[3], k.P[4]), 1e-6);
        EXPECT_NEAR(cc, dist(k.P[4], k.P[5]), 1e-6);
        EXPECT_NEAR(d, dist(k.P[3], corner), 1e-6);
        if (c.limited) {
            EXPECT_NEAR(0.4 * std::fmin(c.legIn, c.legOut), 2 * cc + d, 1e-6);
        } else {
            const VECT in = {1, 0, 0};
            VECT out = {e[0] - 100.0, e[1], e[2]};
            const double theta = std::acos(std::fmax(-1.0, (out.x * in.x + out.y * in.y) / dist(out, {0, 0, 0})));
            // The curve's middle passes the corner at precision * tan(theta / 2).
            EXPECT_NEAR(std::tan(theta / 2), dist(bezier(k.P, 0.5), corner), 1e-5);
        }
    }
    // Straight on: the transition is the straight stretch of 2 * precision.
    float a[3] = {0, 0, 0}, b[3] = {100, 0, 0}, e[3] = {200, 0, 0};
    const Corner s = cornerOf(a, b, e);
    EXPECT_NEAR(0, dist(s.P[0], s.P[2]), 1e-9);
    EXPECT_NEAR(2.0, dist(s.P[0], s.P[5]), 1e-6);
    // A full reversal, with a tolerance or without, has no transition: the
    // path stops at the corner.
    for (double precision : {1.0, 0.0}) {
        kxlookaheadTraj.precision = precision;
        float r[3] = {50, 0, 0};
        const Corner z = cornerOf(a, b, r);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(0, dist(z.P[i], VECT{100, 0, 0}), 1e-9);
    }
}

TEST_F(LookAhead, BesselsumAndParameterSearch)
{
    double arr[6] = {1, 2, 4, 8, 16, 32};
    EXPECT_EQ(2 + 8 + 32, kxmcBesselsum(arr, 1, 5));
    EXPECT_EQ(4 + 16, kxmcBesselsum(arr, 2, 5));
    EXPECT_EQ(0, kxmcBesselsum(arr, 3, 2));

    for (int i = 0; i < 3; ++i) add(i == 2 ? 100 : i * 100.0, i == 2 ? 100 : 0, 0);
    add(0, 100, 0);
    ASSERT_EQ(0, load(0));
    VECT P[6];
    kxmcCornerPoints(0, P);
    // Simpson's length of the load against a fine sum of |B'|.
    double fine = 0;
    for (int i = 0; i < 1000; ++i) {
        const VECT d = kxmcBezierDerivative(P, (i + 0.5) / 1000);
        fine += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / 1000;
    }
    EXPECT_NEAR(fine, kxlookaheadTraj.L[0][1], 1e-3);
    kxlookaheadTraj.u = 0.1;
    double um = -1;
    kxmcFindU1(kxlookaheadTraj.L[0][1], P[0], P[1], P[2], P[3], P[4], P[5], &um);
    EXPECT_NEAR(1.0, um, 1e-3);
    kxmcFindU(kxlookaheadTraj.L[0][1] / 2, P[0], P[1], P[2], P[3], P[4], P[5], &um);
    EXPECT_NEAR(0.5, um, 1e-3);  // symmetric corner
}

// ---- Double-S pieces ----------------------------------------------------------------

struct Profile {
    std::vector<double> q, qd, qdd;
};

// Samples the planned profile of kxsparams at every cycle up to T and at T.
Profile sampleProfile()
{
    Profile p;
    const KXMCSLINEPARAMS s = kxsparams;
    const int n = static_cast<int>(std::floor(s.T * 1000));
    for (int i = 0; i <= n; ++i) {
        kxmcComputeSline(i);
        p.q.push_back(kxsparams.q);
        p.qd.push_back(kxsparams.qd);
        p.qdd.push_back(kxsparams.qdd);
    }
    return p;
}

TEST_F(LookAhead, DoubleSMeetsEndsLimitsAndContinuity)
{
    struct Case {
        const char *what;
        double h, v0, v1;
        bool cruise;
        bool reduced;
    };
    const Case cases[] = {
        {"long piece at rest", 200, 0, 0, true, false},
        {"short piece", 30, 0, 0, false, false},
        {"reduced acceleration", 5, 0, 0, false, true},
        {"from corner speed to rest", 10, 60, 0, false, true},
        {"between corner speeds", 5, 40, 80, false, true},
    };
    kxlookaheadTraj.vmax = 200;
    kxlookaheadTraj.amax = 1000;
    kxlookaheadTraj.jmax = 10000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, kxmcMySlinePara(0, c.h, c.v0, c.v1));
        const KXMCSLINEPARAMS s = kxsparams;
        EXPECT_EQ(c.cruise, s.Tv > 0);
        EXPECT_EQ(c.reduced, s.amax < 1000 - 1e-9);
        if (c.cruise) {
            EXPECT_NEAR(s.Ta, s.Td, 1e-12);
        }
        const double T = s.T;
        const Profile p = sampleProfile();
        ASSERT_GT(p.q.size(), 2u);
        const double dt = 0.001;
        for (size_t i = 0; i < p.q.size(); ++i) {
            EXPECT_LE(p.qd[i], std::fmax(s.vlim, std::fmax(s.v0, s.v1)) + 1e-9);
            EXPECT_LE(std::fabs(p.qdd[i]), 1000 + 1e-6);
            if (i > 0) {
                // Finite differences of q equal qd; qd and qdd change
                // continuously (no jump larger than jerk * dt).
                EXPECT_NEAR((p.q[i] - p.q[i - 1]) / dt, (p.qd[i] + p.qd[i - 1]) / 2, 0.02);
                EXPECT_NEAR(p.qd[i], p.qd[i - 1], 1000 * dt + 1e-6);
                EXPECT_NEAR(p.qdd[i], p.qdd[i - 1], 10000 * dt + 1e-6);
            }
        }
        // The end: position and speed of the last cycle extrapolated to T.
        const double tail = T - (p.q.size() - 1) * dt;
        EXPECT_NEAR(s.q1, p.q.back() + p.qd.back() * tail, 1e-3);
        EXPECT_NEAR(s.v1, p.qd.back() + p.qdd.back() * tail, 0.05);
        EXPECT_NEAR(c.h, s.q1, 1e-12);
        // Beyond T nothing changes.
        kxsparams.q = -7;
        kxmcComputeSline(static_cast<int>(T * 1000) + 5);
        EXPECT_EQ(-7, kxsparams.q);
    }
}

TEST_F(LookAhead, DoubleSMovesUnreachableEndSpeedAndFailsBounded)
{
    kxlookaheadTraj.vmax = 100;
    kxlookaheadTraj.amax = 1000;
    kxlookaheadTraj.jmax = 10000;
    // 1 mm cannot brake from 100 mm/s to rest: the start speed comes down.
    ASSERT_EQ(0, kxmcMySlinePara(0, 1, 100, 0));
    EXPECT_LT(kxsparams.v0, 100);
    EXPECT_TRUE(std::isfinite(kxsparams.T));
    // Equal end speeds that the piece can never connect (no length) loop
    // without end in the halvings: bounded, reported.
    EXPECT_EQ(-1, kxmcMySlinePara(0, 0, 50, 50));
}

// ---- Corner speeds --------------------------------------------------------------------

TEST_F(LookAhead, CornerSpeeds)
{
    // A straight corner keeps vmax; ends are at rest.
    add(0, 0, 0);
    add(100, 0, 0);
    add(200, 0, 0);
    add(200, 100, 0);
    add(300, 100, 0);
    ASSERT_EQ(0, load(0));
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    EXPECT_EQ(0, g.limv[0]);
    EXPECT_EQ(0, g.limv[g.TotalPoints - 1]);
    EXPECT_NEAR(100, g.limv[1], 1e-4);
    // The right-angle corners are limited by their curvature.
    EXPECT_LT(g.limv[2], 100);
    EXPECT_GT(g.limv[2], 1);

    // Close corners: the short piece between cannot connect 100 mm/s to
    // the sharp corner's speed; the passes lower the first corner.
    kxmcInitLookAhead();
    g_in.totalPoints = 0;
    add(0, 0, 0);
    add(100, 0, 0);
    add(100.5, 0, 0);
    add(100.5, 100, 0);
    ASSERT_EQ(0, load(0));
    const float vcorner = g.limv[2];
    EXPECT_LT(g.limv[1], 100);
    kxlookaheadTraj.vmax = g.vmax;
    ASSERT_EQ(0, kxmcMySlinePara(0, g.L[1][0], g.limv[1], vcorner));
    EXPECT_NEAR(g.limv[1], kxsparams.v0, 1e-3);
    EXPECT_NEAR(vcorner, kxsparams.v1, 1e-3);
}

// ---- Cubic B-spline -------------------------------------------------------------------

TEST_F(LookAhead, BsplineEvaluation)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const float rows[5][6] = {{0, 0, 0, 0.1f, 0.2f, 0.3f},
                              {2, 0, 0, 0.2f, 0.1f, 0.5f},
                              {4, 0, 0, 0.4f, 0.0f, 0.2f},
                              {6, 0, 0, 0.3f, 0.3f, 0.1f},
                              {9, 3, 1, 0.0f, 0.2f, 0.4f}};
    std::memcpy(g.NewPoints, rows, sizeof(rows));
    std::memcpy(g.LaPoints, rows, sizeof(rows));
    g.Len = 4;
    g.interval = 5;
    double a[3], b[3];
    // Ends of a span: (R0 + 4R1 + R2)/6, and continuity into the next.
    kxmcGetQURBSXYZmatrix(0, 0, a);
    EXPECT_NEAR(2.0, a[0], 1e-12);
    kxmcGetQURBSXYZmatrix(1, 0, a);
    kxmcGetQURBSXYZmatrix(0, 1, b);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-12);
    // Collinear, evenly spaced: derivative = spacing, no second derivative.
    kxmcGetQURBSLAdXYZmatrix(0.3, 0, a);
    EXPECT_NEAR(2.0, a[0], 1e-12);
    kxmcGetQURBSLAddXYZmatrix(0.3, 0, a);
    EXPECT_NEAR(0.0, a[0], 1e-12);
    double len;
    kxmcGetQURBSSimpsonmatrix(0, 1, 0, &len);
    EXPECT_NEAR(2.0, len, 1e-12);
    float K[6], AV[6];
    kxmcGetCurvityQURBS(K);
    for (float k : K) EXPECT_NEAR(0, k, 1e-9);
    kxmcGetAngularVelocityQURBS(AV);
    EXPECT_GT(AV[5], 0);  // six samples, the sixth at the span's end

    // Derivatives against finite differences of the position and angle splines.
    using Fn = int (*)(double, int, double *);
    const struct {
        Fn f, df, ddf;
    } families[] = {{kxmcGetQURBSXYZmatrix, kxmcGetQURBSdXYZmatrix, kxmcGetQURBSddXYZmatrix},
                    {kxmcGetQURBSrXYZmatrix, kxmcGetQURBSdrXYZmatrix, kxmcGetQURBSddrXYZmatrix}};
    const double h = 1e-5;
    for (const auto &fam : families) {
        for (double t : {0.1, 0.5, 0.9}) {
            double lo[3], hi[3], d1[3], d2[3], dlo[3], dhi[3];
            fam.f(t - h, 1, lo);
            fam.f(t + h, 1, hi);
            fam.df(t, 1, d1);
            fam.df(t - h, 1, dlo);
            fam.df(t + h, 1, dhi);
            fam.ddf(t, 1, d2);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR((hi[c] - lo[c]) / (2 * h), d1[c], 1e-6);
                EXPECT_NEAR((dhi[c] - dlo[c]) / (2 * h), d2[c], 1e-5);
            }
        }
    }
    // Window and whole-list variants agree on the same rows.
    double w[3], x;
    kxmcGetQURBSLAdrXYZmatrix(0.4, 1, a);
    kxmcGetQURBSdrXYZmatrix(0.4, 1, w);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a[c], w[c]);
    kxmcGetQURBSLArXYZmatrix(0.4, 1, a);
    kxmcGetQURBSrXYZmatrix(0.4, 1, w);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a[c], w[c]);
    kxmcGetQURBSdPmatrix(0.4, 1, &x);
    kxmcGetQURBSLAdPmatrix(0.4, 1, &len);
    EXPECT_EQ(x, len);
}

// ---- Whole runs -----------------------------------------------------------------------

struct Playback {
    std::vector<TRSF> poses;
    int flagAt = -1;
};

Playback runFor(unsigned long cycles)
{
    Playback r;
    int flag = 0;
    for (unsigned long n = 0; n < cycles; ++n) {
        TRSF c = identityPose();
        kxmcLookAheadTrajInterp(n, &c, &flag);
        r.poses.push_back(c);
        if (flag && r.flagAt < 0) r.flagAt = static_cast<int>(n);
        if (flag) break;
    }
    return r;
}

// Curvature 1.5 per mm gives 10 mm/s (150 mm/s^2 across the corner). The
// transition of a right-angle corner with leg spacings c and d is most bent
// at its middle, where B' = (25c + 30d)/16 (e1 + e2) and B'' = 7.5c (e2 - e1),
// so K = 15c / (((25c + 30d)/16)^2 8 cos^3 45deg); c and d grow with the corner
// tolerance, K shrinks with it, and the tolerance below makes K exactly 1.5.
TEST_F(LookAhead, CornerOfCurvatureOneAndAHalfIsTravelledAtTenMillimetresASecond)
{
    const double theta = M_PI / 2;
    const double n = std::pow(theta, 0.9927) / 2.0769;
    const double c1 = 32 * n / (7 * n + 16) / std::sqrt(2.0), d1 = 32 / (7 * n + 16) / std::sqrt(2.0);
    const double atUnitTolerance =
        15 * c1 / (std::pow((25 * c1 + 30 * d1) / 16, 2) * 8 * std::pow(std::cos(theta / 2), 3));
    g_in.precision = atUnitTolerance / 1.5;
    add(0, 0, 300, 180, 0, 0);
    add(100, 0, 300, 180, 0, 0);
    add(100, 100, 300, 180, 0, 0);
    add(100, 200, 300, 180, 0, 0);  // on straight: a corner of no curvature
    ASSERT_EQ(0, load(0));
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    EXPECT_NEAR(10.0, g.limv[1], 1e-3);
    EXPECT_NEAR(100.0, g.limv[2], 1e-3);

    // Played back, the corner's cycles each advance 10 mm/s x 1 ms.
    JMC_TIMES t;
    uint8_t type;
    kxmcGetLookAheadTime(&t, &type);
    const Playback r = runFor(static_cast<unsigned long>(std::lround(t.tCrs * 1000)) + 50);
    const double reach = (2 * c1 + d1) * g_in.precision;  // the transition's ends, from the corner
    int inside = 0;
    for (size_t i = 1; i < r.poses.size(); ++i) {
        const VECT &p = r.poses[i].p, &q = r.poses[i - 1].p;
        if (100 - q.x > reach * 0.9 || p.y > reach * 0.9) continue;
        ++inside;
        EXPECT_NEAR(0.010, dist(p, q), 0.0005) << "cycle " << i;
    }
    // About a millimetre of transition: some 100 cycles.
    EXPECT_GT(inside, 60);
}

TEST_F(LookAhead, PolylineRunIsContinuousAndEndsOnTheLastPoint)
{
    // A zig-zag with turning orientation.
    for (int i = 0; i < 10; ++i) add(i * 20.0, (i % 2) * 10.0, 0, 180, 0, i * 8.0);
    ASSERT_EQ(0, load(0));
    JMC_TIMES t;
    uint8_t type;
    kxmcGetLookAheadTime(&t, &type);
    EXPECT_EQ(0, type);
    EXPECT_GT(t.tCrs, 200 / 100.0);
    const unsigned long cycles = static_cast<unsigned long>(std::lround(t.tCrs * 1000)) + 1;
    const Playback r = runFor(cycles + 200);
    const VECT last = rowPos(g_in.OriPoints[9]);
    double worst = 0, worstRot = 0;
    for (size_t i = 1; i < r.poses.size(); ++i) {
        worst = std::fmax(worst, dist(r.poses[i].p, r.poses[i - 1].p));
        worstRot = std::fmax(worstRot, rotationStep(r.poses[i], r.poses[i - 1]));
    }
    EXPECT_LE(worst, 100 * 0.001 * 1.05);
    EXPECT_LT(worstRot, 0.2);
    // On the last point within one cycle's travel at the last corner's
    // speed (the carry-over), and holding there.
    EXPECT_LT(dist(r.poses[cycles - 1].p, last), kxlookaheadTraj.limv[8] * 0.001 + 1e-3);
    expectVectNear(r.poses[cycles - 1].p, r.poses.back().p, 1e-12);
    const TRSF want = rpyPose(72, 0, 180);
    expectRotationNear(want, r.poses.back(), 1e-3);
}

TEST_F(LookAhead, StraightListRunsAtVmax)
{
    for (int i = 0; i <= 200; ++i) add(i * 1.0, 0, 0);
    limits(200, 2000, 20000);
    ASSERT_EQ(0, load(2));
    const Playback r = runFor(100000);
    EXPECT_GE(r.flagAt, 0);
    double top = 0;
    for (size_t i = 1; i < r.poses.size(); ++i) top = std::fmax(top, dist(r.poses[i].p, r.poses[i - 1].p));
    // Every fifth of a span (1.2 mm here) takes whole cycles: 6 at exactly
    // vmax, the single-precision remainder of the sixth adding none.
    EXPECT_LE(top, 200 * 0.001 * 1.001);
    EXPECT_GE(top, 200 * 0.001 * 0.999);
}

TEST_F(LookAhead, RecordedSquareInBothModes)
{
    roundedSquare(0.1);
    ASSERT_GT(g_in.totalPoints, 3000);
    limits(100, 1000, 10000);
    g_in.precision = 0.5;
    ASSERT_EQ(0, load(0));
    JMC_TIMES t;
    uint8_t type;
    kxmcGetLookAheadTime(&t, &type);
    const unsigned long cycles = static_cast<unsigned long>(std::lround(t.tCrs * 1000)) + 1;
    Playback r = runFor(cycles);
    double worst = 0;
    for (size_t i = 1; i < r.poses.size(); ++i) worst = std::fmax(worst, dist(r.poses[i].p, r.poses[i - 1].p));
    EXPECT_LE(worst, 100 * 0.001 * 1.05);
    const VECT last = rowPos(g_in.OriPoints[g_in.totalPoints - 1]);
    EXPECT_LT(dist(r.poses.back().p, last), 0.1);

    // The spline mode on the same list ends on its flag at the last point.
    ASSERT_EQ(0, load(2));
    r = runFor(10000000);
    ASSERT_GE(r.flagAt, 0);
    EXPECT_LT(dist(r.poses.back().p, last), 1e-3);
    double slowest = 1e9;
    VECT prevV = {0, 0, 0};
    double worstAcc = 0;
    for (size_t i = 1; i < r.poses.size(); ++i) {
        const VECT v = {(r.poses[i].p.x - r.poses[i - 1].p.x) / 0.001, (r.poses[i].p.y - r.poses[i - 1].p.y) / 0.001,
                        (r.poses[i].p.z - r.poses[i - 1].p.z) / 0.001};
        const double speed = dist(v, {0, 0, 0});
        if (i > 200 && i + 200 < r.poses.size()) slowest = std::fmin(slowest, speed);
        if (i > 1) worstAcc = std::fmax(worstAcc, dist(v, prevV) / 0.001);
        prevV = v;
    }
    EXPECT_GE(slowest, 1.0);
    EXPECT_LE(worstAcc, 1000 * 1.5);
}

TEST_F(LookAhead, SplineRunStartsAtRestKeepsLimitsAndFlagsOnce)
{
    for (int i = 0; i <= 400; ++i) add(i * 1.0, 20 * std::sin(i / 40.0), 0, 0, 0, i * 0.1);
    limits(100, 1000, 10000);
    ASSERT_EQ(0, load(2));
    const Playback r = runFor(1000000);
    ASSERT_GE(r.flagAt, 0);
    EXPECT_EQ(static_cast<size_t>(r.flagAt), r.poses.size() - 1);
    expectVectNear(r.poses[0].p, rowPos(g_in.OriPoints[0]), 1e-5);
    EXPECT_LT(dist(r.poses.back().p, rowPos(g_in.OriPoints[400])), 1e-3);
    std::vector<double> speed;
    for (size_t i = 1; i < r.poses.size(); ++i) speed.push_back(dist(r.poses[i].p, r.poses[i - 1].p) / 0.001);
    EXPECT_LT(speed[0], 0.01);
    double worstAcc = 0, slowest = 1e9, top = 0;
    for (size_t i = 1; i < speed.size(); ++i) {
        worstAcc = std::fmax(worstAcc, std::fabs(speed[i] - speed[i - 1]) / 0.001);
        top = std::fmax(top, speed[i]);
        if (i > 150 && i + 150 < speed.size()) slowest = std::fmin(slowest, speed[i]);
    }
    EXPECT_LE(worstAcc, 1000 * 1.2);
    EXPECT_LE(top, 100 * 1.02);
    EXPECT_GE(slowest, 1.0);
}

TEST_F(LookAhead, FilteredSpeedFromPrefixSumsMatchesTapSum)
{
    for (int i = 0; i <= 60; ++i) add(i * 1.0, 5 * std::sin(i / 5.0), 0);
    limits(300, 2000, 20000);
    ASSERT_EQ(0, load(2));
    TRSF c;
    int flag = 0;
    for (unsigned long n = 0; n < 3000 && !flag; ++n) {
        kxmcLookAheadTrajInterp(n, &c, &flag);
        const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
        if (g.flag != 1) continue;
        for (int i : {0, 7, g.FTLength - 2, g.ftLen / 2, g.ftLen + 3}) {
            float direct;
            kxmcConv2(i, &direct);
            ASSERT_NEAR(direct, kxmcFilteredSpeed(i), 1e-3 + 1e-5 * direct) << "cycle " << n << " index " << i;
        }
    }
    // The closed-form kernel equals the direct convolution of the boxes.
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    std::vector<float> kernel(g.LAV, g.LAV + g.nacc + g.njerk - 1);
    std::vector<float> A(g.nacc, 1.0f / g.nacc), B(g.njerk, 1.0f / g.njerk);
    kxmcConv(A.data(), g.nacc, B.data(), g.njerk);
    for (size_t i = 0; i < kernel.size(); ++i) ASSERT_NEAR(g.LAV[i], kernel[i], 1e-7);
}

// ---- FFT kit ---------------------------------------------------------------------------

TEST(LookAheadFft, ConvolutionAndTransforms)
{
    float A[2] = {1, 2}, B[2] = {1, 1}, C[3] = {0, 0, 0};
    kxmcConv1(A, 2, B, 2, C);
    EXPECT_NEAR(1, C[0], 1e-5);
    EXPECT_NEAR(3, C[1], 1e-5);
    EXPECT_NEAR(2, C[2], 1e-5);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(300), y(77), z(376);
    for (float &v : x) v = u(rng);
    for (float &v : y) v = u(rng);
    kxmcConv1(x.data(), 300, y.data(), 77, z.data());
    for (int i = 0; i < 376; ++i) {
        double direct = 0;
        for (int j = 0; j < 77; ++j)
            if (i - j >= 0 && i - j < 300) direct += x[i - j] * y[j];
        ASSERT_NEAR(direct, z[i], 1e-4) << i;
    }

    std::vector<float> big(9000, 1.0f), out(17999, -3.0f);
    kxmcConv1(big.data(), 9000, big.data(), 9000, out.data());
    EXPECT_EQ(-3.0f, out[0]);

    KXMCCOMPLEX buf[8], orig[8];
    for (int i = 0; i < 8; ++i) orig[i] = buf[i] = {u(rng), u(rng)};
    kxmcFFT(buf, 8);
    kxmcIFFT(buf, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(orig[i].real, buf[i].real, 1e-5);
        EXPECT_NEAR(orig[i].imag, buf[i].imag, 1e-5);
    }
    const KXMCCOMPLEX p = {1, 2}, q = {3, -1};
    const KXMCCOMPLEX m = kxmccomplexmult(p, q), d = kxmccomplexdiv(p, 2), s = kxmccomplexsub(p, q);
    EXPECT_EQ(5, m.real);
    EXPECT_EQ(5, m.imag);
    EXPECT_EQ(0.5f, d.real);
    EXPECT_EQ(-2, s.real);
    EXPECT_EQ(3, s.imag);
}

}  // namespace
