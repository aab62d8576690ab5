// The two independent evaluations of the reference arm agree before either
// judges the closed forms: the kinetic-energy and Christoffel model against
// recursive Newton-Euler (M column by column from unit accelerations, C*dq
// from the velocities alone, and the holding torque at rest), and the
// model's printed values.

#include <gtest/gtest.h>

#include "arm_model.h"
#include "closedform_eval.h"

namespace {

const double kNoGravity[3] = {0, 0, 0};
const double kGravity[3] = {0, 0, -9.8};
const double kZero[6] = {0, 0, 0, 0, 0, 0};

TEST(ArmModelTest, EnergyModelAndNewtonEulerAgree)
{
    const OracleArm shared = armmodel::NewtonEulerArm(true), own = armmodel::NewtonEulerArm(false);
    closedform::Poses poses(7);
    double worstM = 0, worstC = 0, worstG = 0;
    for (int n = 0; n < 200; ++n) {
        double q[6], dq[6];
        poses.next(q, dq);
        double M[6][6], C[6][6], G[6], tau[6];
        armmodel::Mass(q, M);
        for (int j = 0; j < 6; ++j) {
            double e[6] = {0, 0, 0, 0, 0, 0};
            e[j] = 1;
            OracleTorque(shared, q, kZero, e, kNoGravity, tau);
            for (int r = 0; r < 6; ++r) worstM = fmax(worstM, fabs(tau[r] - M[r][j]));
        }
        armmodel::Coriolis(q, dq, C);
        OracleTorque(shared, q, dq, kZero, kNoGravity, tau);
        for (int r = 0; r < 6; ++r) {
            double s = 0;
            for (int c = 0; c < 6; ++c) s += C[r][c] * dq[c];
            worstC = fmax(worstC, fabs(tau[r] - s));
        }
        armmodel::Gravity(q, G);
        OracleTorque(own, q, kZero, kZero, kGravity, tau);
        for (int r = 0; r < 6; ++r) worstG = fmax(worstG, fabs(tau[r] + G[r]));
    }
    EXPECT_LT(worstM, 1e-9);
    EXPECT_LT(worstC, 1e-9);
    EXPECT_LT(worstG, 1e-9);
}

TEST(ArmModelTest, PrintedValuesOfTheModel)
{
    double M[6][6];
    armmodel::Mass(kZero, M);
    EXPECT_NEAR(11.902, M[0][0], 5e-4);
    EXPECT_NEAR(6.5233, M[1][1], 5e-5);
    EXPECT_NEAR(1.0682, M[2][2], 5e-5);
    EXPECT_NEAR(0.030330, M[3][3], 5e-7);
    EXPECT_NEAR(0.0055734, M[4][4], 5e-8);
    EXPECT_NEAR(2.1078, M[1][2], 5e-5);
    EXPECT_NEAR(-0.00065723, M[4][5], 5e-9);
    // The tensors are taken about the frame origin, not moved.
    EXPECT_DOUBLE_EQ(359.3e-6, M[5][5]);
    // M does not depend on the angle of joint 1.
    double q[6] = {1.3, 0.2, -0.4, 0.9, 0.1, -1.1}, M1[6][6], M2[6][6];
    armmodel::Mass(q, M1);
    q[0] = -2.0;
    armmodel::Mass(q, M2);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(M1[r][c], M2[r][c], 1e-12);
}

}  // namespace
