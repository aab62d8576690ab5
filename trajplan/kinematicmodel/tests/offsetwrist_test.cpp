// Iterative inverse kinematics of the offset-wrist arm and its helpers.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kinematics_testutil.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

using kintest::jointGap;

const double kParam802[6] = {140, 420, 12, 360, 102, 100};

TRSF hbPose(const double *q)
{
    TRSF pose;
    unsigned long config;
    kxmcHBrobotfwdkine(802, q, &pose, &config);
    return pose;
}

void toMatrix(const TRSF &t, double *T06)
{
    const double m[16] = {t.n.x, t.n.y, t.n.z, 0, t.o.x, t.o.y, t.o.z, 0,
                          t.a.x, t.a.y, t.a.z, 0, t.p.x, t.p.y, t.p.z, 1};
    memcpy(T06, m, sizeof m);
}

// A pose solved from previous joints about a degree off gives back its own
// joints; the second start (J4 = 90, J2 + J3 = 90) begins the iteration at
// th4 = 0 and th23 = 0.
TEST(OffsetWristInverse, SolvesBackFromNearbyJoints)
{
    const struct {
        double q[6];
        double prev[6];
    } cases[] = {
        {{10, -60, 40, 30, 50, 20}, {11, -59, 41, 31, 51, 21}},
        {{20, -40, 128, 92, 70, 10}, {20, -40, 130, 90, 70, 10}},
    };
    for (const auto &c : cases) {
        double out[6];
        EXPECT_EQ(kxmcHBrobotinvkine(802, 0, hbPose(c.q), c.prev, out), 0);
        EXPECT_LT(jointGap(out, c.q), 1e-7) << c.q[0];
    }
}

// Poses of random joints (inside the bands the solver returns: joint 2 in
// -270..90, joint 5 in -90..270) solved from previous joints a few degrees
// off: the result reproduces the pose, nearly always as the joints
// themselves. Near a singular wrist the nine Newton steps may not settle and
// the fallback search answers, which is only approximate there.
TEST(OffsetWristInverse, RoundTripNearPreviousJoints)
{
    std::mt19937 rng(802);
    std::uniform_real_distribution<double> j1(-170, 170), j2(-200, 20), j3(-150, 150), j4(-170, 170),
        j5(15, 170), j6(-170, 170), near(-3, 3);
    int same = 0;
    int exact = 0;
    const int trials = 300;
    for (int n = 0; n < trials; ++n) {
        const double q[6] = {j1(rng), j2(rng), j3(rng), j4(rng),
                             n % 3 == 0 ? j5(rng) * -0.5 : j5(rng) + (n % 3 == 1 ? 0 : 90), j6(rng)};
        double prev[6];
        for (int i = 0; i < 6; ++i) {
            prev[i] = q[i] + near(rng);
        }
        const TRSF target = hbPose(q);
        double out[6];
        ASSERT_EQ(kxmcHBrobotinvkine(802, 0, target, prev, out), 0);
        const double gap = kintest::trsfGap(hbPose(out), target);
        if (gap < 1e-6) {
            ++exact;
        }
        if (jointGap(out, q) < 1e-6) {
            ++same;
        }
    }
    EXPECT_GE(exact * 100, trials * 97);
    EXPECT_GE(same * 100, trials * 95);
}

TEST(OffsetWristInverse, UnreachableTargetKeepsPreviousJoints)
{
    const double prev[6] = {5, -70, 30, 20, 60, -15};
    TRSF target = hbPose(prev);
    target.p = {2500, -300, 900};
    double out[6];
    EXPECT_EQ(kxmcHBrobotinvkine(802, 0, target, prev, out), 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], prev[i]);
    }
    // The same array may carry the previous joints in and the result out.
    const double q[6] = {10, -60, 40, 30, 50, 20};
    double inPlace[6] = {11, -59, 41, 31, 51, 21};
    kxmcHBrobotinvkine(802, 0, hbPose(q), inPlace, inPlace);
    EXPECT_LT(jointGap(inPlace, q), 1e-7);
}

// Previous joints too far off for nine Newton steps: the joint-6 search
// finds the pose all the same.
TEST(OffsetWristInverse, FallbackSearchFromDistantJoints)
{
    const double q[6] = {-145, -40, 84, -124, 35, -149};
    const double prev[6] = {-170, -49, 144, -165, 49, -185};
    const TRSF target = hbPose(q);

    double T06[16];
    toMatrix(target, T06);
    double thj[3] = {prev[0] * M_PI / 180, (prev[1] + prev[2] - 90) * M_PI / 180, (prev[3] - 90) * M_PI / 180};
    double err = 0;
    for (int iter = 0; iter < 9; ++iter) {
        double F[3], J[9], dx[3];
        funEq(T06, kParam802, thj, F, J);
        err = sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
        mldivide(J, F, dx);
        for (int i = 0; i < 3; ++i) {
            thj[i] -= dx[i];
        }
    }
    ASSERT_GT(err, 1e-6) << "the iteration alone must not settle here";

    double out[6];
    EXPECT_EQ(kxmcHBrobotinvkine(802, 0, target, prev, out), 0);
    EXPECT_LT(kintest::trsfGap(hbPose(out), target), 1e-6);
    EXPECT_LT(jointGap(out, q), 1e-6);
}

TEST(OffsetWristHelpers, JacobianMatchesFiniteDifferences)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> joint(-150, 150), ang(-3, 3);
    for (int n = 0; n < 10; ++n) {
        double q[6];
        for (double &v : q) {
            v = joint(rng);
        }
        double T06[16];
        toMatrix(hbPose(q), T06);
        const double thj[3] = {ang(rng), ang(rng), ang(rng)};
        double F[3], J[9];
        funEq(T06, kParam802, thj, F, J);
        for (int c = 0; c < 3; ++c) {
            double up[3] = {thj[0], thj[1], thj[2]};
            double down[3] = {thj[0], thj[1], thj[2]};
            up[c] += 1e-6;
            down[c] -= 1e-6;
            double Fu[3], Fd[3], scratch[9];
            funEq(T06, kParam802, up, Fu, scratch);
            funEq(T06, kParam802, down, Fd, scratch);
            for (int r = 0; r < 3; ++r) {
                const double numeric = (Fu[r] - Fd[r]) / 2e-6;
                EXPECT_NEAR(J[r + 3 * c], numeric, 1e-5 * fmax(1.0, fabs(numeric))) << r << "," << c;
            }
        }
    }
    // The residuals vanish at the unknowns of the joints that made the pose.
    const double q[6] = {10, -60, 40, 30, 50, 20};
    double T06[16];
    toMatrix(hbPose(q), T06);
    const double thj[3] = {q[0] * M_PI / 180, (q[1] + q[2] - 90) * M_PI / 180, (q[3] - 90) * M_PI / 180};
    double F[3], J[9];
    funEq(T06, kParam802, thj, F, J);
    EXPECT_NEAR(F[0], 0, 1e-9);
    EXPECT_NEAR(F[1], 0, 1e-6);
    EXPECT_NEAR(F[2], 0, 1e-9);
}

TEST(OffsetWristHelpers, EliminationPivotsOnTheLargestEntry)
{
    // A zero leading entry needs a row exchange; columns in column order.
    const double A[9] = {0, 2, 1, 1, 1, 3, 4, -1, 2};
    const double Y[3] = {1.5, -2, 0.25};
    double B[3];
    for (int r = 0; r < 3; ++r) {
        B[r] = A[r] * Y[0] + A[r + 3] * Y[1] + A[r + 6] * Y[2];
    }
    double out[3];
    mldivide(A, B, out);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i], Y[i], 1e-12);
    }
}

TEST(OffsetWristHelpers, ForearmResidualVanishesAtTheTrueJoint6)
{
    const double q[6] = {10, -60, 40, 30, 50, 20};
    double T06[16];
    toMatrix(hbPose(q), T06);
    // One of the four branches holds the pose's own joint-6 angle as a root.
    const double branches[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    double smallest = 1e9;
    for (const auto &b : branches) {
        smallest = fmin(smallest, fabs(funth6(q[5] * M_PI / 180, T06, kParam802, b)));
    }
    EXPECT_LT(smallest, 1e-6);
}

TEST(OffsetWristHelpers, AngleRangeSet)
{
    const struct {
        double in, up, low, out;
    } cases[] = {
        {1.0, M_PI, -M_PI, 1.0},
        {M_PI, M_PI, -M_PI, M_PI},                   // band edges are inside
        {3 * M_PI, M_PI, -M_PI, M_PI},
        {7.0, M_PI, -M_PI, 7.0 - 2 * M_PI},
        {-7.0, M_PI, -M_PI, -7.0 + 2 * M_PI},
        {20.0, M_PI, -M_PI, 20.0 - 6 * M_PI},
        {-2.0, 1.5 * M_PI, -M_PI / 2, -2.0 + 2 * M_PI},
        {1e6, M_PI, -M_PI, 1e6 - 200 * M_PI},       // at most 100 turns
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(AngleRangeSet(c.in, c.up, c.low), c.out, 1e-12 * fmax(1.0, fabs(c.in))) << c.in;
    }
}

TEST(OffsetWristHelpers, Atan2Cases)
{
    EXPECT_TRUE(isnan(rt_atan2d_snf(NAN, 1)));
    EXPECT_TRUE(isnan(rt_atan2d_snf(1, NAN)));
    EXPECT_DOUBLE_EQ(rt_atan2d_snf(INFINITY, -INFINITY), atan2(1, -1));
    EXPECT_DOUBLE_EQ(rt_atan2d_snf(-INFINITY, -INFINITY), atan2(-1, -1));
    EXPECT_DOUBLE_EQ(rt_atan2d_snf(3, 0), M_PI / 2);
    EXPECT_DOUBLE_EQ(rt_atan2d_snf(-3, 0), -M_PI / 2);
    EXPECT_EQ(rt_atan2d_snf(0, 0), 0.0);
    EXPECT_EQ(rt_atan2d_snf(0, -0.0), 0.0);  // not pi, as atan2 would give
    EXPECT_DOUBLE_EQ(rt_atan2d_snf(1, -1), atan2(1, -1));
}

}  // namespace
