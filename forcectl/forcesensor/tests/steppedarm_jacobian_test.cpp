// The closed-form Jacobian of the 101..200 family at the pose the simulated
// arm reports, against finite differences of the controller's own forward
// kinematics: the default configuration and the bus stepped in lock-step
// with the motion cycle.

#include <gtest/gtest.h>
#include <math.h>

#include "dh_reference.h"
#include "ecathal/tests/bus_fixture.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

class SteppedArmJacobianTest : public BusTest {};

TEST_F(SteppedArmJacobianTest, Kx5MatchesTheControllersForwardKinematicsAtTheMeasuredPose)
{
    InstallDefaultArm();
    const int32_t counts[6] = {3100000, -5400000, 6900000, -2300000, 4700000, 1800000};
    for (int p = 1; p <= 6; ++p) ecrtSimSetDrivePosition(p, counts[p - 1]);
    BringUpOperational();
    jmcInitMotionStruct();
    for (int ms = 0; ms < 20; ++ms) {
        Step();
        jmctimeout();
    }
    double degrees[6];
    ASSERT_EQ(0, jmcGetActualJointPos_degree(degrees, 0));
    for (int i = 0; i < 5; ++i) ASSERT_GT(fabs(sin(degrees[i] * M_PI / 180)), 0.05) << "joint " << i + 1 << " at " << degrees[i];

    // The controller's flange pose of code 102, metres.
    auto pose = [](const double *rad) {
        double deg[6];
        for (int i = 0; i < 6; ++i) deg[i] = rad[i] * 180 / M_PI;
        TRSF t;
        unsigned long config = 0;
        jmcFwdKinematics(&t, &config, deg, 102, nullptr);
        dhref::Pose out;
        const VECT cols[3] = {t.n, t.o, t.a};
        for (int c = 0; c < 3; ++c) {
            out.R[0][c] = cols[c].x;
            out.R[1][c] = cols[c].y;
            out.R[2][c] = cols[c].z;
        }
        out.p[0] = t.p.x / 1000;
        out.p[1] = t.p.y / 1000;
        out.p[2] = t.p.z / 1000;
        return out;
    };
    double q[6];
    for (int i = 0; i < 6; ++i) q[i] = degrees[i] * M_PI / 180;
    const dhref::Mat6 ref = dhref::finiteDifferenceJacobian(pose, q);
    dhref::DmatRows J;
    kx5_jacob(q, J.m);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(ref[r][c], J.rows[r][c], 1e-6) << "(" << r << ", " << c << ")";
}

}  // namespace
