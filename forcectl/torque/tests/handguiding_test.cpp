// The hand-guiding lock controllers called directly: zero gains and the
// first call pass the input through, the Cartesian lock pulls back through
// the transposed Jacobian, the joint lock holds its reference, and the
// interference dispatcher by zone and family.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmchandguiding.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "fresh_torque_records.h"

namespace {

const double kPose[6] = {10, -60, 75, -30, 45, 20};
const double kInput[6] = {1.5, -2.25, 3, -0.5, 0.125, 7};

typedef int (*Lock)(PID *, TRSF, double *, double *, double *);

class HandGuidingTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        FreshTorqueRecords();
        kxmcdynfiltresert();
        memset(&pose, 0, sizeof pose);
        pose.n = VECT{1, 0, 0};
        pose.o = VECT{0, 0, -1};
        pose.a = VECT{0, 1, 0};
        pose.p = VECT{400, -120, 300};
        memcpy(q, kPose, sizeof q);
        memcpy(input, kInput, sizeof input);
        gains(0, 0, 0);
    }
    void gains(double p, double i, double d)
    {
        for (PID &x : pid) PIDInit(&x, p, i, d);
    }
    PID pid[6];
    TRSF pose;
    double q[6], input[6], tau[6];
};

TEST_F(HandGuidingTest, ZeroGainsAndTheFirstCallAfterAResetPassTheInput)
{
    const Lock locks[] = {teachcontrol3, teachcontrol5, teachcontrol10, teachcontrol16};
    for (Lock lock : locks) {
        // First call: the reference is this pose, the error zero.
        kxmcdynfiltresert();
        gains(50, 5, 1);
        lock(pid, pose, q, input, tau);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(kInput[j], tau[j]);
        // Zero gains: a displaced pose adds nothing.
        gains(0, 0, 0);
        TRSF moved = pose;
        moved.p.x += 20;
        lock(pid, moved, q, input, tau);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(kInput[j], tau[j]);
    }
    kxmcdynfiltresert();
    gains(50, 5, 1);
    kxmcimpedencejoint(pid, q, input, tau);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(kInput[j], tau[j]);
}

TEST_F(HandGuidingTest, CartesianLockPullsBackThroughTheTransposedJacobian)
{
    teachcontrol5(pid, pose, q, input, tau);  // reference
    EXPECT_NEAR(0.4, cpd.initpos.p.x, 1e-15);
    PIDInit(&pid[0], 10, 0, 0);
    TRSF moved = pose;
    moved.p.x += 1;
    teachcontrol5(pid, moved, q, input, tau);
    double storage[36], *rows[6];
    for (int r = 0; r < 6; ++r) rows[r] = storage + 6 * r;
    dmat J = {0, 5, 0, 5, storage, rows};
    double theta[6];
    for (int j = 0; j < 6; ++j) theta[j] = q[j] * M_PI / 180;
    kx5_jacob(theta, J);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(kInput[j] + 100 * J.el[0][j] * -0.01, tau[j], 1e-12) << "J" << j + 1;
    EXPECT_NE(kInput[1], tau[1]);
    EXPECT_EQ(2, cpd.compedence_index);
}

TEST_F(HandGuidingTest, InterferenceDispatcherByZoneAndFamily)
{
    Interfere zone;
    memset(&zone, 0, sizeof zone);
    // Cartesian zone first: it takes the count; then the joint zone works
    // against the joint reference of the last clear (zero) without a fresh one.
    zone.flag = 2;
    zone.flag1 = 1;
    gains(1, 0, 0);
    kxmcteachcontrolinterfere(pid, zone, pose, q, input, tau);
    EXPECT_EQ(1, cpd.compedence_index);
    zone.flag = 1;
    gains(1, 0, 0);
    kxmcteachcontrolinterfere(pid, zone, pose, q, input, tau);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(kInput[j] + 100 * (0 - q[j] * M_PI / 180), tau[j], 1e-12);
    EXPECT_EQ(2, cpd.compedence_index);

    // Outside every zone: input through and a fresh reference next time.
    zone.flag = 0;
    kxmcteachcontrolinterfere(pid, zone, pose, q, input, tau);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(kInput[j], tau[j]);
    EXPECT_EQ(0, cpd.compedence_index);
    zone.flag = 1;
    gains(1, 0, 0);
    kxmcteachcontrolinterfere(pid, zone, pose, q, input, tau);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(kInput[j], tau[j]) << "reference taken at this pose";

    // A cube zone of family 4 leaves tau as the caller filled it; unknown
    // families pass the input.
    zone.flag = 2;
    zone.flag1 = 4;
    for (double &t : tau) t = 42;
    kxmcteachcontrolinterfere(pid, zone, pose, q, input, tau);
    for (double t : tau) EXPECT_EQ(42, t);
    zone.flag1 = 9;
    kxmcteachcontrolinterfere(pid, zone, pose, q, input, tau);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(kInput[j], tau[j]);
}

}  // namespace
