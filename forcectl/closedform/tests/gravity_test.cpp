// Gravity vector: the printed poses to their digits, row 0 and q1, the
// potential it is the gradient of, the link between rows 1 and 2, and both
// independent evaluations at random poses.

#include <gtest/gtest.h>

#include <limits>

#include "arm_model.h"
#include "closedform_eval.h"

namespace {

using closedform::Gravity;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double h = M_PI / 2;

// The potential energy whose negative gradient the table is.
double Potential(const double *q)
{
    const double q23 = q[1] + q[2], q234 = q23 + q[3], c5 = cos(q[4]), s5 = sin(q[4]), c6 = cos(q[5]),
                 s6 = sin(q[5]);
    // The moments on q2 + q3 + q4 are merged here: 0.1784 + 0.36 * 0.102 = 0.21512 and 0.01568 +
    // 0.36 * 0.1 = 0.05168, since c23 * s4 + s23 * c4 is s234 and c23 * c4 - s23 * s4 is c234. A
    // coefficient changed in com_G_matrix has to change here too.
    return -9.8 * (4.773 * sin(q[1]) + 2.113 * sin(q23) - 0.0004607 * cos(q23) + 0.21512 * cos(q234) -
                   0.000078 * sin(q234) + 0.000078 * sin(q234) * c5 + 0.05168 * sin(q234) * s5 -
                   0.0002916 * cos(q234) * c6 - 0.0003348 * cos(q234) * s6 - 0.0003348 * sin(q234) * c5 * c6 +
                   0.0002916 * sin(q234) * c5 * s6);
}

TEST(GravityTest, PrintedPoses)
{
    const struct {
        // The tolerance is half a unit of the last decimal the pose is given to: six decimals take
        // 5e-7, eight take 5e-9.
        double q[6], g[6], tol;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 67.479519, 20.704119, -0.00328104, 0, -0.00328104}, 5e-7},
        {{0, 0, 0, -h, 0, 0}, {0, 69.5881183, 22.8127183, 2.10531832, -0.506464, -0.00285768}, 5e-7},
        {{0, -h, 0, -h, 0, 0}, {0, -0.00123382, -0.00123382, 0.00328104, 0, 0.00328104}, 5e-9},
        {{0, h, 0, -h, 0, 0}, {0, 0.00123382, 0.00123382, -0.00328104, 0, -0.00328104}, 5e-9},
        {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, {0, 61.7254651, 18.6424686, -1.1414004, 0.231861407, 0.000544518477}, 5e-7},
    };
    for (const auto &c : cases) {
        double g[6];
        Gravity(c.q, g);
        for (int r = 0; r < 6; ++r) EXPECT_NEAR(c.g[r], g[r], c.tol) << "row " << r << " q2 " << c.q[1];
        EXPECT_EQ(0.0, g[0]);
        // EXPECT_EQ takes -0.0 as equal to 0.0, so the sign needs its own check.
        EXPECT_FALSE(signbit(g[0]));
    }
}

TEST(GravityTest, RowZeroAndJointOneReadNothing)
{
    double q[6] = {0.3, -0.7, 1.1, 0.4, -0.2, 0.9}, ref[6], g[6];
    Gravity(q, ref);
    // NaN and infinity survive a product with zero, so even a term in q1 that cancels for finite
    // angles would show.
    for (double q1 : {kNaN, std::numeric_limits<double>::infinity(), 5.0}) {
        q[0] = q1;
        Gravity(q, g);
        for (int r = 0; r < 6; ++r) EXPECT_EQ(ref[r], g[r]) << r;
        EXPECT_FALSE(signbit(g[0]));
    }
    // Any other non-finite angle spoils rows 1 to 5 only.
    for (int j = 1; j < 6; ++j) {
        double p[6] = {0.3, -0.7, 1.1, 0.4, -0.2, 0.9};
        p[j] = kNaN;
        Gravity(p, g);
        EXPECT_EQ(0.0, g[0]);
        EXPECT_FALSE(signbit(g[0]));
        for (int r = 1; r < 6; ++r) EXPECT_TRUE(isnan(g[r])) << j << " " << r;
    }
}

TEST(GravityTest, GradientOfThePotentialAndItsSymmetry)
{
    closedform::Poses poses(11);
    // With energies up to about 70 J, truncation and rounding of the difference quotient both stay
    // near 1e-9, well inside the 1e-6 allowed.
    const double e = 1e-5;
    for (int n = 0; n < 50; ++n) {
        double q[6], g[6];
        poses.next(q);
        Gravity(q, g);
        // G = -dU/dq by central differences; the Jacobian of G is symmetric.
        double jac[6][6];
        for (int j = 0; j < 6; ++j) {
            double a[6], b[6], ga[6], gb[6];
            memcpy(a, q, sizeof a), memcpy(b, q, sizeof b);
            a[j] += e, b[j] -= e;
            EXPECT_NEAR(g[j], -(Potential(a) - Potential(b)) / (2 * e), 1e-6) << j;
            Gravity(a, ga), Gravity(b, gb);
            for (int r = 0; r < 6; ++r) jac[r][j] = (ga[r] - gb[r]) / (2 * e);
        }
        // Mixed second derivatives of one potential do not depend on their order, so an error in a
        // single row breaks a pair even without Potential.
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < r; ++c) EXPECT_NEAR(jac[r][c], jac[c][r], 1e-6) << r << c;
        // Rows 1 and 2 share the forearm and wrist sums; only the upper arm term differs, 9.8 *
        // 4.773 = 46.7754.
        EXPECT_NEAR(g[1], g[2] + 46.7754 * cos(q[1]), 1e-9);
        // Raising q2 and lowering q3 alike changes rows 2 to 5 by rounding only.
        double s[6], gs[6];
        memcpy(s, q, sizeof s);
        s[1] += 0.3, s[2] -= 0.3;
        Gravity(s, gs);
        // These rows see q2 only within q2 + q3. Row 1 is left out because its cos(q2) term does
        // move.
        for (int r = 2; r < 6; ++r) EXPECT_NEAR(g[r], gs[r], 1e-12);
        // Two turns added change nothing beyond rounding.
        for (int j = 0; j < 6; ++j) {
            double t[6], gt[6];
            memcpy(t, q, sizeof t);
            t[j] += 2 * M_PI;
            Gravity(t, gt);
            for (int r = 0; r < 6; ++r) EXPECT_NEAR(g[r], gt[r], 1e-11);
        }
    }
    // The upright pose lies 139.18 J above the hanging one.
    const double up[6] = {0, -h, 0, -h, 0, 0}, down[6] = {0, h, 0, -h, 0, 0};
    // Both poses stretch the arm along the vertical: 9.8 * (4.773 + 2.113 + 0.21512 - 0.0002916) =
    // 69.588 J either side of zero.
    EXPECT_NEAR(139.18, Potential(up) - Potential(down), 0.005);
}

TEST(GravityTest, BothEvaluationsOfTheArm)
{
    const OracleArm arm = armmodel::NewtonEulerArm(false);
    // At zero speed and acceleration the inertia terms vanish, leaving the torque that holds the
    // arm against gravity.
    const double zero[6] = {0, 0, 0, 0, 0, 0}, gravity[3] = {0, 0, -9.8};
    closedform::Poses poses(13);
    double worst = 0;
    for (int n = 0; n < 1000; ++n) {
        double q[6], g[6], model[6], hold[6];
        poses.next(q);
        Gravity(q, g);
        armmodel::Gravity(q, model);
        OracleTorque(arm, q, zero, zero, gravity, hold);
        for (int r = 0; r < 6; ++r) {
            worst = fmax(worst, fabs(g[r] - model[r]));
            // The holding torque opposes the gravity torque, so the two are added, not subtracted.
            worst = fmax(worst, fabs(g[r] + hold[r]));
        }
    }
    // In N*m, and mostly the table's rounding: the link data give 2.71 * 0.27238 + 3.48 * 0.395 =
    // 2.11275 where the table has 2.113, which alone makes 0.00245.
    EXPECT_LE(worst, 0.0032);
}

}  // namespace
