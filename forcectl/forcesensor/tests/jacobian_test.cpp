// The general and the closed-form Jacobians against finite differences of a
// DH product written here, against each other and at the poses whose rows
// the geometry fixes; and the conversion of a flange velocity into joint
// speeds through the inverse Jacobian.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "dh_reference.h"
#include "forcectl/forcesensor/kxmcendvel.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

using dhref::DmatRows;
using dhref::Family;
using dhref::Mat6;

// Compares four closed-form Jacobians with the general one, with finite differences and with known
// geometry, then checks the velocity conversion built on the inverse. Each table row pairs a
// function with the lengths it must reproduce, so the same lengths feed the general form and the
// reference. Rows 0 to 2 of a matrix are linear and 3 to 5 angular, with lengths in metres and
// joints in radians. The conversion tests take degrees, and the conversion changes the caller's
// array to radians.
struct ClosedForm {
    const char *name;
    int (*jacob)(const double *, dmat);
    Family family;
};

const ClosedForm kClosedForms[] = {
    {"kx3_jacob", kx3_jacob, dhref::kKx3},
    {"kx5_jacob", kx5_jacob, dhref::kKx5},
    {"kx10_jacob", kx10_jacob, dhref::kKx10},
    {"kx16_jacob", kx16_jacob, dhref::kKx16},
};

// Fills J from the DH tables of a family. It returns void because ASSERT_EQ can be used only in
// functions that do.
void general(const Family &f, const double *q, double J[6][6])
{
    double alpha[6], a[6], d[6];
    f.tables(alpha, a, d);
    ASSERT_EQ(0, Jacobian_com(alpha, a, d, q, J));
}

TEST(Jacobian, EveryFormMatchesFiniteDifferencesOfTheForwardKinematics)
{
    dhref::RandomPoses poses(49);
    for (const ClosedForm &cf : kClosedForms) {
        for (int n = 0; n < 20; ++n) {
            const auto q = poses.next();
            const Mat6 ref = dhref::finiteDifferenceJacobian(
                [&](const double *x) { return dhref::flangePose(cf.family, x); }, q.data());
            DmatRows closed;
            // The function writes through the dmat view m, and the checks read the same numbers
            // through rows.
            ASSERT_EQ(0, cf.jacob(q.data(), closed.m));
            double J[6][6];
            general(cf.family, q.data(), J);
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c < 6; ++c) {
                    // Finite differences carry truncation and rounding errors, so they get 1e-8;
                    // the two analytic forms must agree to 1e-12.
                    EXPECT_NEAR(ref[r][c], closed.rows[r][c], 1e-8) << cf.name << " pose " << n << " (" << r << ", " << c << ")";
                    EXPECT_NEAR(closed.rows[r][c], J[r][c], 1e-12) << cf.name << " pose " << n << " (" << r << ", " << c << ")";
                }
            }
        }
    }
}

TEST(Jacobian, ZeroPoseRowsFollowTheLengths)
{
    const double q[6] = {};
    for (const ClosedForm &cf : kClosedForms) {
        const Family &f = cf.family;
        // At zero joints the elbow and wrist are stretched and the first angular row vanishes, so
        // the determinant is 0 in this pose. The refusal test further down relies on that.
        const double want[6][6] = {{f.d4 + f.d6, f.d5, f.d5, f.d5, -f.d6, 0},
                                   {f.a2 + f.a3, 0, 0, 0, 0, 0},
                                   {0, f.a2 + f.a3, f.a3, 0, 0, 0},
                                   {0, 0, 0, 0, 0, 0},
                                   {0, -1, -1, -1, 0, -1},
                                   {1, 0, 0, 0, -1, 0}};
        DmatRows closed;
        cf.jacob(q, closed.m);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(want[r][c], closed.rows[r][c], 1e-15) << cf.name << " (" << r << ", " << c << ")";
    }
    // The numbers of the 101..200 family.
    DmatRows kx5;
    kx5_jacob(q, kx5.m);
    // 0.23 is d4 + d6 = 0.13 + 0.1, and -0.82 in the rows below is a2 + a3 = -0.425 - 0.395.
    const double row0[6] = {0.23, 0.102, 0.102, 0.102, -0.1, 0};
    const double row2[6] = {0, -0.82, -0.395, 0, 0, 0};
    for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(row0[c], kx5.rows[0][c], 1e-15);
        EXPECT_NEAR(row2[c], kx5.rows[2][c], 1e-15);
    }
    EXPECT_NEAR(-0.82, kx5.rows[1][0], 1e-15);
}

TEST(Jacobian, NoEntryDependsOnTheSixthJointOrOnD1)
{
    dhref::RandomPoses poses(7);
    for (int n = 0; n < 10; ++n) {
        auto q = poses.next();
        auto turned = q;
        // The sixth joint turns about an axis through the flange origin, so its angle moves
        // neither that point nor any joint axis.
        turned[5] += 1.3;
        for (const ClosedForm &cf : kClosedForms) {
            DmatRows a, b;
            cf.jacob(q.data(), a.m);
            cf.jacob(turned.data(), b.m);
            // The closed forms must match bit for bit, while the general form is allowed 1e-15 of
            // rounding.
            EXPECT_EQ(0, memcmp(a.rows, b.rows, sizeof a.rows)) << cf.name;
        }
        Family high = dhref::kKx5;
        // A greater d1 lifts the whole arm along the first axis. Distances between the axes and
        // the flange stay the same, so the entries must be equal.
        high.d1 = 2.5;
        double J[6][6], Jhigh[6][6], Jturned[6][6];
        general(dhref::kKx5, q.data(), J);
        general(high, q.data(), Jhigh);
        general(dhref::kKx5, turned.data(), Jturned);
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c) {
                EXPECT_EQ(J[r][c], Jhigh[r][c]) << "(" << r << ", " << c << ")";
                EXPECT_NEAR(J[r][c], Jturned[r][c], 1e-15) << "(" << r << ", " << c << ")";
            }
        }
        // Entries the geometry fixes at every pose.
        EXPECT_NEAR(1.0, J[5][0], 1e-15);
        for (int r : {2, 3, 4}) EXPECT_NEAR(0.0, J[r][0], 1e-15);
        for (int r : {0, 1, 2}) EXPECT_NEAR(0.0, J[r][5], 1e-15);
    }
}

TEST(Jacobian, DeterminantFollowsTheFamilyFormula)
{
    dhref::RandomPoses poses(11);
    for (const ClosedForm &cf : kClosedForms) {
        const Family &f = cf.family;
        for (int n = 0; n < 5; ++n) {
            const auto q = poses.next();
            DmatRows closed;
            cf.jacob(q.data(), closed.m);
            // The factors show the singular poses: sin(q[2]) is zero with the elbow stretched,
            // sin(q[4]) with the wrist stretched, and the bracket depends on the second to fourth
            // joints. The first and sixth do not appear.
            const double formula = f.a2 * f.a3 * sin(q[2]) * sin(q[4]) *
                                   (f.a2 * cos(q[1]) + f.a3 * cos(q[1] + q[2]) + f.d5 * sin(q[1] + q[2] + q[3]));
            EXPECT_NEAR(formula, determinant(closed.rows, 6), 1e-12) << cf.name;
            // The second routine takes the matrix as one flat array of 36 numbers and must give
            // the same result as the one taking rows.
            EXPECT_NEAR(formula, determinantDimen(6, &closed.rows[0][0]), 1e-12) << cf.name;
        }
    }
}

class EndvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        // Cleared after the initialisation, so that any error word seen later was set by the
        // conversion.
        mcb.ioError = 0;
    }
};

TEST_F(EndvelTest, JointSpeedsReproduceTheFlangeVelocity)
{
    const double endvel[6] = {0.05, -0.02, 0.03, 0.1, -0.2, 0.15};
    struct Case {
        int robotType;
        Family family;  // the conversion's own lengths (d4 102 mm for 101..200)
    } cases[] = {
        {50, {0.14, -0.28, -0.24, 0.102, 0.102, 0.1}},
        {150, {0.152, -0.425, -0.395, 0.102, 0.102, 0.1}},
        {250, {0.18, -0.7, -0.586, 0.159, 0.114, 0.106}},
        {350, {0.18, -0.52, -0.4, 0.159, 0.114, 0.106}},
        {450, {0.215, -1.0, -0.716, 0.166, 0.138, 0.12}},
        {1050, {0.152, -0.425, -0.395, 0.102, 0.102, 0.1}},
    };
    for (const Case &c : cases) {
        mcb.robotType = c.robotType;
        const double degrees[6] = {10, -70, 80, -100, -60, 30};
        double q[6];
        // A copy is needed for each type, because the conversion overwrites its joint array with
        // radians.
        memcpy(q, degrees, sizeof q);
        double jointvel[6];
        ASSERT_EQ(0, EndvelToJointvel(q, endvel, jointvel)) << c.robotType;
        for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(degrees[i] / 180.0 * M_PI, q[i]);
        double J[6][6], back[6];
        // q is already in radians at this point, as the general form expects.
        general(c.family, q, J);
        MatrixMul6and1(J, jointvel, back);
        // Multiplying the joint speeds by the Jacobian must return the requested flange velocity,
        // so no expected joint speeds have to be written down. Wrong lengths for a type would show
        // up here.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(endvel[i], back[i], 1e-12) << c.robotType << " axis " << i;
    }
    EXPECT_EQ(0u, mcb.ioError);
}

TEST_F(EndvelTest, OnlyAnExactlyZeroDeterminantIsRefused)
{
    mcb.robotType = 102;
    const double endvel[6] = {0.05, 0, 0, 0, 0, 0};
    // At the zero pose the first angular row is exactly zero.
    double q[6] = {0, 0, 0, 0, 0, 0};
    // The 7s mark the output, which a refused call must leave untouched.
    double jointvel[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(-1, EndvelToJointvel(q, endvel, jointvel));
    EXPECT_EQ((uint32_t)kxCtlIOVALUEError, mcb.ioError);
    for (double v : jointvel) EXPECT_EQ(7.0, v);

    // The caller's degrees become radians also on a refusal.
    double bent[6] = {0, 0, 0, 0, 0, 90};
    // The sixth joint has no influence on the determinant, so this pose is refused like the zero
    // pose.
    EXPECT_EQ(-1, EndvelToJointvel(bent, endvel, jointvel));
    EXPECT_DOUBLE_EQ(M_PI / 2, bent[5]);

    // Near the stretched elbow the determinant is tiny but not 0: large speeds.
    mcb.ioError = 0;
    // 1e-6 degrees is about 1.7e-8 rad, and the determinant shrinks with the sine of that angle.
    // The error word was cleared above because the refusals had set it.
    double nearly[6] = {10, -70, 1e-6, -100, -60, 30};
    EXPECT_EQ(0, EndvelToJointvel(nearly, endvel, jointvel));
    EXPECT_EQ(0u, mcb.ioError);
    double peak = 0;
    for (double v : jointvel) peak = fmax(peak, fabs(v));
    // A flange speed of 0.05 leads to a joint speed above 100 here and still returns 0, so a
    // caller has to limit the result itself.
    EXPECT_GT(peak, 100.0);
}

}  // namespace
