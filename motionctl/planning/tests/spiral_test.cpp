// New spiral, rotation helpers and the smoothing B-spline against references
// written here: the Rodrigues formula, the spiral's own geometry and a direct
// Cox-de Boor sum.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

using kintest::poseTrsf;

// Rodrigues: R = I cos t + sin t [k]x + (1 - cos t) k k^T, by rows.
void rodrigues(const double k[3], double t, double r[3][3]) {
    const double c = cos(t), s = sin(t), v = 1 - c;
    // The matrix [k]x of the formula, written so that its product with a vector p is the cross
    // product k x p. The formula holds for a k of unit length.
    const double cross[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r[i][j] = (i == j ? c : 0) + s * cross[i][j] + v * k[i] * k[j];
}

TEST(RotationHelpers, RotationMatrixIsRodriguesAndAxisAngleInvertsIt) {
    // The axes must have unit length: 0.6 and 0.8 give 0.36 + 0.64 = 1, and 0.48, 0.6 and 0.64
    // give 0.2304 + 0.36 + 0.4096 = 1.
    const struct {
        double k[3];
        double deg;
    } cases[] = {{{0, 0, 1}, 90}, {{1, 0, 0}, -30}, {{0.6, 0, 0.8}, 135}, {{0.48, 0.6, 0.64}, 10}};
    for (const auto &c : cases) {
        ROTRSF m;
        rotAxisFSita(c.k[0], c.k[1], c.k[2], c.deg * M_PI / 180, &m);
        double r[3][3];
        rodrigues(c.k, c.deg * M_PI / 180, r);
        // ROTRSF keeps the matrix by columns and the reference keeps it by rows, so component x of
        // column j is compared with r[0][j].
        const VECT col[3] = {m.n, m.o, m.a};
        for (int j = 0; j < 3; j++) {
            EXPECT_NEAR(col[j].x, r[0][j], 1e-12);
            EXPECT_NEAR(col[j].y, r[1][j], 1e-12);
            EXPECT_NEAR(col[j].z, r[2][j], 1e-12);
        }
        // From a general start frame the turn comes back as angle and axis.
        TRSF start = poseTrsf(0, 0, 0, 20, -35, 50), end = start;
        ROTRSF s = {start.n, start.o, start.a}, e;
        multRotrsf(&e, &s, &m);
        end.n = e.n, end.o = e.o, end.a = e.a;
        double sita = 0;
        VECT axis;
        calRotAxisSita(start, end, &sita, &axis);
        // The angle comes back without a sign and the axis carries the direction instead: -30
        // degrees about +x is returned as 30 degrees about -x.
        const double sign = c.deg < 0 ? -1 : 1;
        EXPECT_NEAR(sita, fabs(c.deg), 1e-9);
        EXPECT_NEAR(axis.x, sign * c.k[0], 1e-9);
        EXPECT_NEAR(axis.y, sign * c.k[1], 1e-9);
        EXPECT_NEAR(axis.z, sign * c.k[2], 1e-9);
    }
    TRSF a = poseTrsf(1, 2, 3, 10, 20, 30), b = poseTrsf(0, 0, 0, 0, 0, 90);
    double sita = 1;
    // Filled with ones so that the zeros expected below prove the function writes the axis even
    // when there is no turn and therefore no direction to report.
    VECT axis = {1, 1, 1};
    calRotAxisSita(a, a, &sita, &axis);
    EXPECT_NEAR(sita, 0, 1e-9);
    EXPECT_EQ(axis.x, 0);
    EXPECT_EQ(axis.y, 0);
    EXPECT_EQ(axis.z, 0);
    calRotAxisSita(poseTrsf(0, 0, 0, 0, 0, 0), b, &sita, &axis);
    EXPECT_NEAR(sita, 90, 1e-9);
    EXPECT_NEAR(axis.z, 1, 1e-9);
}

// Fixture for the two-stage use of the spiral: newSpiralMotion turns parameters and limits into a
// time profile, and newSpiralComputeAccVelPos then samples poses along it by cycle count. The
// sampler is called with flag 1 at count 0 first and with flag 0 for the later counts.
class NewSpiralTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpb.sampleTime = 0.001f;
        limits = JMC_LIMITS_CART{};
        // With 360 deg/s and 720 deg/s^2 a full ramp takes 0.5 s and sweeps 90 degrees; the
        // expected times in the tests follow from these two numbers.
        limits.maxVelRot = 360;
        limits.maxAccRot = 720;
    }
    // In order: 2 turns, cone angle 0, initial radius 10, radius growth 20, advance 30 along the
    // axis, direction 1. The spiral therefore ends at radius 30 and height 30.
    NEWSPIRAL_PARA para = {2, 0, 10, 20, 30, 1};
    JMC_LIMITS_CART limits;
    TRSF start = poseTrsf(400, 100, 300, 180, 0, 90);

    // Converts the whole profile to a count of 1 ms cycles, so the divisor has to agree with
    // mpb.sampleTime. Adding 0.5 rounds to the nearest count: 0.5 + 1.5 + 0.5 s gives 2500.
    unsigned long cycles(const JMC_TIMES &t) { return (unsigned long)((t.tPs + t.tCrs + t.tNgt) / 0.001 + 0.5); }
};

TEST_F(NewSpiralTest, PathStartsAtTheStartTurnsByDirectionAndEndsOnRadiusAndHeight) {
    for (uint8_t dir : {0, 1}) {
        para.rotDirection = dir;
        JMC_TIMES t;
        JMC_ACC_CART acc;
        ASSERT_EQ(newSpiralMotion(start, para, limits, &t, &acc), 0);
        EXPECT_NEAR(t.tPs, 0.5, 1e-12);
        EXPECT_NEAR(t.tCrs, 1.5, 1e-12);  // 720 deg at 360 deg/s, less one ramp
        const unsigned long n = cycles(t);
        TRSF p;
        newSpiralComputeAccVelPos(1, start, para, t, acc, 0, &p);
        EXPECT_TRUE(kintest::sameTrsf(p, start, 1e-9));
        // Early on the point moves along +-y (the centre lies r0 in -x).
        newSpiralComputeAccVelPos(0, start, para, t, acc, 300, &p);
        // Cycle 300 is 0.3 s into the 0.5 s ramp, where 0.5 * 720 * 0.3^2 = 32.4 degrees have been
        // swept. That is less than half a turn, so the sign of the y displacement still tells the
        // direction.
        EXPECT_GT(dir == 1 ? p.p.y - start.p.y : start.p.y - p.p.y, 0.5);
        // Orientation stays that of the start with no cone angle.
        EXPECT_NEAR(p.a.z, start.a.z, 1e-9);
        EXPECT_NEAR(p.n.x, start.n.x, 1e-9);
        newSpiralComputeAccVelPos(0, start, para, t, acc, n, &p);
        // The start point lies on the initial circle, so the centre is one initial radius away
        // from it in -x.
        const double cx = start.p.x - para.radiusInitial;
        const double r = hypot(p.p.x - cx, p.p.y - start.p.y);
        EXPECT_NEAR(r, para.radiusInitial + para.radiusAdd, 1e-6);
        EXPECT_NEAR(p.p.z - start.p.z, para.rotAxisAdd, 1e-6);
    }
}

TEST_F(NewSpiralTest, ConeAngleTiltsTheToolAxisByThatAngle) {
    para.circleAngle = 10;
    JMC_TIMES t;
    JMC_ACC_CART acc;
    newSpiralMotion(start, para, limits, &t, &acc);
    TRSF p;
    newSpiralComputeAccVelPos(1, start, para, t, acc, 0, &p);
    newSpiralComputeAccVelPos(0, start, para, t, acc, 700, &p);
    const double cosTilt = p.a.x * start.a.x + p.a.y * start.a.y + p.a.z * start.a.z;
    // The product of the two tool axes is the cosine of the tilt. The bound asks for more than
    // about 0.8 degrees; a tilt of 10 degrees gives about 0.985.
    EXPECT_LT(cosTilt, 1 - 1e-4);
    // Tilting must leave a proper rotation, so the first two axes stay perpendicular.
    EXPECT_NEAR(p.n.x * p.o.x + p.n.y * p.o.y + p.n.z * p.o.z, 0, 1e-9);
}

TEST_F(NewSpiralTest, TooFewTurnsGetATriangularProfileThatSweepsTheWholeAngle) {
    para.circleNum = 0.25;  // 90 degrees cannot reach 360 deg/s at 720 deg/s^2
    JMC_TIMES t;
    JMC_ACC_CART acc;
    newSpiralMotion(start, para, limits, &t, &acc);
    EXPECT_EQ(t.tCrs, 0);
    // Reaching 360 deg/s takes 90 degrees and braking takes another 90, so a total of 90 leaves no
    // cruise. Each ramp then covers 45 degrees: 45 = 0.5 * 720 * t^2 gives t = sqrt(90 / 720),
    // about 0.354 s.
    EXPECT_NEAR(t.tPs, sqrt(90.0 / 720.0), 1e-12);
    EXPECT_EQ(t.tNgt, t.tPs);
    TRSF p;
    newSpiralComputeAccVelPos(1, start, para, t, acc, 0, &p);
    newSpiralComputeAccVelPos(0, start, para, t, acc, cycles(t), &p);
    // A quarter turn counter-clockwise about the centre.
    const double cx = start.p.x - para.radiusInitial;
    // Seen from the centre the start lies at angle 0, so the angle of the last pose is the swept
    // angle itself. The tolerance leaves room for the end being sampled at a whole cycle, here
    // 707.
    EXPECT_NEAR(atan2(p.p.y - start.p.y, p.p.x - cx) * 180 / M_PI, 90, 0.05);
}

TEST_F(NewSpiralTest, ParametersWithoutAPathAreRefused) {
    const double nan = std::nan(""), inf = INFINITY;
    // The rows sit on both sides of the limits: turns above 0, a cone angle strictly between -90
    // and 90, an initial radius of at least 0 and a final radius of at least 0. The advance may be
    // negative, but no field may be NaN or infinite.
    const struct {
        NEWSPIRAL_PARA para;
        bool accepted;
    } cases[] = {
        {{2, 0, 10, 20, 30, 1}, true},
        {{0.25, -89, 0, 0, -30, 0}, true},
        {{1, 0, 5, -5, 0, 7}, true},  // shrinks to the centre; any direction byte turns one way
        {{-1, 0, 10, 20, 30, 1}, false},
        {{-0.5, 0, 10, 20, 30, 1}, false},
        {{0, 0, 10, 20, 30, 1}, false},
        {{1, 90, 10, 20, 30, 1}, false},
        {{1, -90, 10, 20, 30, 1}, false},
        {{1, 0, -1, 20, 30, 1}, false},
        {{1, 0, 5, -5.001, 0, 1}, false},  // a final radius below 0
        {{nan, 0, 10, 20, 30, 1}, false},
        {{inf, 0, 10, 20, 30, 1}, false},
        {{1, nan, 10, 20, 30, 1}, false},
        {{1, 0, 10, -inf, 30, 1}, false},
        {{1, 0, 10, 20, nan, 1}, false},
    };
    for (const auto &c : cases) {
        const NEWSPIRAL_PARA &q = c.para;
        EXPECT_EQ(c.accepted, jmcNewSpiralParaAccepted(q))
            << q.circleNum << " turns, cone " << q.circleAngle << ", radius " << q.radiusInitial << " + "
            << q.radiusAdd << ", advance " << q.rotAxisAdd;
    }
}

// Over parameters drawn from the whole double range, specials included: an
// accepted spiral has a finite profile that sweeps its turns; any other
// gets a profile of no time, so a planner given one ends at once instead of
// sampling NaN times for good.
TEST_F(NewSpiralTest, EveryProfileIsFiniteAndOnlyAcceptedSpiralsTakeTime) {
    // The fixed default seed makes ordinary runs repeatable; the variable replays a failure from
    // the seed printed in its message.
    const char *env = getenv("ROBOT_SPIRAL_SEED");
    const unsigned seed = env != nullptr ? (unsigned)strtoul(env, nullptr, 10) : 171u;
    std::mt19937 rng(seed);
    const double specials[] = {0, -0.0, -1, -0.5, 1e-300, 1e300, -1e300, INFINITY, -INFINITY, std::nan("")};
    // Mixes three sources: special values, ordinary sizes up to 200, and magnitudes spread over
    // binary exponents from -1000 to 999, which a uniform draw would hardly ever produce near
    // zero.
    auto draw = [&]() -> double {
        switch (rng() % 3) {
        case 0: return specials[rng() % (sizeof specials / sizeof specials[0])];
        case 1: return std::uniform_real_distribution<double>(-200, 200)(rng);
        default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), (int)(rng() % 2000) - 1000);
        }
    };
    for (int i = 0; i < 20000; ++i) {
        // Initialisers in braces are evaluated from left to right, so the draws reach the fields
        // in a fixed order and a seed reproduces the same case.
        NEWSPIRAL_PARA q = {draw(), draw(), draw(), draw(), draw(), (uint8_t)(rng() % 256)};
        // Every second case gets a turn count of ordinary size, so that enough spirals have a
        // chance of being accepted.
        if (i % 2 == 0) q.circleNum = std::uniform_real_distribution<double>(-3, 3)(rng);
        JMC_TIMES t;
        JMC_ACC_CART acc;
        newSpiralMotion(start, q, limits, &t, &acc);
        const double total = t.tPs + t.tCrs + t.tNgt;
        const bool accepted = jmcNewSpiralParaAccepted(q);
        const std::string replay = "case " + std::to_string(i) + ": " + std::to_string(q.circleNum) + " turns\n" +
                                   "  replay: ROBOT_SPIRAL_SEED=" + std::to_string(seed) +
                                   " build/motionctl_planning_tests --gtest_filter=NewSpiralTest.EveryProfile*";
        // NaN fails both the finite test and the comparisons, so this also catches a time that is
        // not a number.
        ASSERT_TRUE(std::isfinite(total) && t.tPs >= 0 && t.tCrs >= 0 && t.tNgt >= 0) << replay;
        // Written as a negation so that a NaN turn count lands in this branch too; with <= 0 it
        // would slip past.
        if (!(q.circleNum > 0)) {
            ASSERT_FALSE(accepted) << replay;
            ASSERT_EQ(0, total) << replay;
        }
        if (!accepted) continue;
        // The swept angle at the end is the spiral's turns.
        const double a = acc.aPs, end = a * t.tPs * t.tPs + a * t.tPs * t.tCrs;
        // Two equal ramps sweep a * tPs^2 together and the cruise sweeps a * tPs * tCrs. For 2
        // turns that is 720 * 0.25 + 720 * 0.5 * 1.5 = 180 + 540 = 720 degrees. The tolerance is
        // relative because the turn count can be huge.
        ASSERT_NEAR(q.circleNum * 360.0, end, 1e-9 * q.circleNum * 360.0) << replay;
    }
}

// Cox-de Boor recursion written out, with 0/0 taken as 0.
double referenceBasis(int i, int k, const std::vector<double> &u, double t) {
    // Each span is half open, so at a shared knot one span counts and not two. It also makes the
    // whole sum zero at t = 1, the last knot, which is why the comparison below stops at 999 of
    // 1000.
    if (k == 0) return (u[i] <= t && t < u[i + 1]) ? 1 : 0;
    double a = 0, b = 0;
    // Repeated knots at the clamped ends give a zero denominator; skipping the term is what taking
    // 0/0 as 0 means.
    if (u[i + k] != u[i]) a = (t - u[i]) / (u[i + k] - u[i]) * referenceBasis(i, k - 1, u, t);
    if (u[i + k + 1] != u[i + 1]) b = (u[i + k + 1] - t) / (u[i + k + 1] - u[i + 1]) * referenceBasis(i + 1, k - 1, u, t);
    return a + b;
}

TEST(SmoothingCurve, FitAndEvaluationMatchADirectBasisSum) {
    double pts[7] = {1, 4, -2, 5, 0, 3, 8};
    const int m = 7;
    BSPLINE_CURVE c = {};
    bSplineFitting(pts, m, c.u, c.controlPoint);
    // A cubic through m points has m + 2 control points and m + 6 knots, here 9 and 13. Knots 3 to
    // 9 run evenly from 0 to 1 in steps of 1/6.
    std::vector<double> u(c.u, c.u + m + 6);
    for (int i = 3; i <= m + 2; i++) EXPECT_NEAR(u[i], (i - 3) / double(m - 1), 1e-12);
    // The evaluator divides the cycle number by sigma to get the curve parameter, so 137 of 1000
    // is t = 0.137.
    mpb.ci.sigma = 1000;
    for (int num : {0, 1, 137, 500, 999}) {
        const double t = num / 1000.0;
        double ref = 0;
        for (int j = 0; j < m + 2; j++) ref += c.controlPoint[j] * referenceBasis(j, 3, u, t);
        double pos = 0;
        ASSERT_EQ(bSplineComputeAccVelPos(2, num, m, c.u, c.controlPoint, &pos), 0);
        EXPECT_NEAR(pos, ref, 1e-9) << "num " << num;
    }
    EXPECT_NEAR(pts[0], [&] { double p; bSplineComputeAccVelPos(0, 0, m, c.u, c.controlPoint, &p); return p; }(), 1e-12);
    // From t = 1 on the curve rests on its last control point.
    for (int num : {1000, 1500}) {
        double pos = 0;
        bSplineComputeAccVelPos(0, num, m, c.u, c.controlPoint, &pos);
        // The reference basis is zero from t = 1 on, so the expected value here is the last fitted
        // point itself.
        EXPECT_EQ(pos, pts[m - 1]);
    }
    // A value the curve has no part in, to show that a refused first argument leaves the output
    // alone.
    double untouched = 42;
    EXPECT_EQ(bSplineComputeAccVelPos(6, 10, m, c.u, c.controlPoint, &untouched), -1);
    EXPECT_EQ(untouched, 42);
}

TEST(SmoothingCurve, TwoPointsGiveClampedKnotsAndOnePointIsHeld) {
    double two[2] = {3, 7};
    BSPLINE_CURVE c = {};
    bSplineFitting(two, 2, c.u, c.controlPoint);
    // For m = 2 the same counts give 8 knots and 4 control points. There are no inner knots, and
    // each end point appears twice.
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1}, cps[4] = {3, 3, 7, 7};
    for (int i = 0; i < 8; i++) EXPECT_EQ(c.u[i], knots[i]) << i;
    for (int i = 0; i < 4; i++) EXPECT_EQ(c.controlPoint[i], cps[i]) << i;
    mpb.ci.sigma = 100;
    double pos = 0;
    bSplineComputeAccVelPos(0, 0, 2, c.u, c.controlPoint, &pos);
    EXPECT_EQ(pos, 3);

    double one[1] = {5};
    BSPLINE_CURVE d = {};
    bSplineFitting(one, 1, d.u, d.controlPoint);
    // The even knot spacing 1 / (m - 1) has no value for a single point, so this case could yield
    // NaN. The counts cover the start, the middle and t = 1, reached at 100 with sigma 100.
    for (int num : {0, 50, 99, 100}) {
        double p = 0;
        bSplineComputeAccVelPos(0, num, 1, d.u, d.controlPoint, &p);
        EXPECT_EQ(p, 5) << "num " << num;
        EXPECT_FALSE(std::isnan(p));
    }
}

TEST(SplineBlockMarker, OnlyStartAndEndAreAccepted) {
    mcb.splineControl = 0;
    mpb.currentLine = 0;
    EXPECT_EQ(jmcSplineStartEnd(1, 7), 0);
    EXPECT_EQ(mcb.splineControl, 1);
    EXPECT_EQ(mpb.currentLine, 7);
    // A refused marker must leave both the switch and the line number from the accepted call
    // before it.
    EXPECT_EQ(jmcSplineStartEnd(2, 9), -1);
    EXPECT_EQ(mcb.splineControl, 1);
    EXPECT_EQ(mpb.currentLine, 7);
}

}  // namespace
