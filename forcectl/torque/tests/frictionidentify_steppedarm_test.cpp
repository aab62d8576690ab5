// Online friction identification on the simulated arm, the bus stepped in
// lock-step with the motion cycle on the default configuration: joint 2 runs
// a ladder of constant-speed moves while its drive reports, on top of the
// echoed set-point, the torque of a known friction curve; the result request
// gives that curve back and passes the check.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmcfitcurve.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfrictionidentify.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "torque_arm.h"
#include "torquecomp_types.h"

namespace {

// Motor-side friction of joint 2: the slow set below 18 degrees per second,
// the fast set from there (fc, fs, qs, yita, sita; rad/s). The two meet at
// 18 degrees per second, as a drive's friction would.
const double kFriction[10] = {1.0, 3.0, 0.12, 250, 4.676, 0.6, 2.5, 2.5, 12.5, 0.3};

class FrictionArmTest : public TorqueArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        memset(&singleJointIdentify, 0, sizeof singleJointIdentify);
        StartArm([] {
            mcb.fricCompensationFlag = 0;
            mcb.speedScaleAuto = 1;
            mcb.speedScaleManual = 1;
            mpb.ffMaxVel = 180;  // the shipped 0 holds the commanded speed at 0
            for (int j = 0; j < 6; ++j) {
                mpb.jointDynFFRatio[j] = 1;
                mpb.collisionLevel[j] = 100;  // the drive's friction is no collision
            }
        });
        kxmcJointDefaultTorque(rated);
    }

    // The drive's friction for the commanded speed of joint 2, then one cycle.
    void Millisecond() override
    {
        const double w = mpb.jCvel.v[1] * 1000 * 0.017453292519943;
        double f = 0;
        fitCurve_anonFcn1(1, fabs(mpb.jCvel.v[1]) * 1000 < 18 ? kFriction : kFriction + 5, &w, &f);
        ecrtSimSetExternalTorque(2, rated[1] > 0 ? (int)lround(f / rated[1] * 1000) : 0);
        // The motion side leaves the raw commanded acceleration at 0; it is
        // written here from the last two commanded speeds, one cycle late.
        mpb.jCaccRaw.v[1] = mpb.jCvel.v[1] - lastSpeed;
        lastSpeed = mpb.jCvel.v[1];
        Step();
        jmctimeout();
    }

    // Joint 2 by delta degrees at speed percent of its limit, to the end;
    // the highest commanded speed reached (degrees per second).
    double MoveJ2(double delta, float percent)
    {
        JNTS goal = {};
        for (int i = 0; i < 6; ++i) goal.v[i] = start[i];
        goal.v[1] += delta;
        const DYNAMIC dyn = {percent, 100, 100, 100, 100, 100};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        EXPECT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
        double fastest = 0;
        for (int n = 0; n < 20000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10); ++n) {
            Millisecond();
            fastest = fmax(fastest, fabs(mpb.jCvel.v[1]) * 1000);
        }
        EXPECT_EQ(TGEN_IDLE, mpb.state);
        return fastest;
    }

    // Out by delta and back at speed (degrees per second).
    void StepAt(double speed, double delta)
    {
        const float percent = (float)(speed / perPercent);
        MoveJ2(delta, percent);
        MoveJ2(0, percent);
    }

    float rated[6] = {};
    double perPercent = 1;
    double lastSpeed = 0;
};

TEST_F(FrictionArmTest, LadderOfJointTwoGivesTheDrivesCurveBack)
{
    // The commanded speed of one percent.
    perPercent = MoveJ2(0.2, 1);
    MoveJ2(0, 1);
    ASSERT_GT(perPercent, 0.5);

    ASSERT_EQ(0, kxmcSingleJointFrictionOnlineOnOff(2, 1));
    // Each step in the middle of its row's speed window, long enough that
    // the move's whole cycles barely change its speed.
    for (int k = 1; k < 20; ++k) {
        const double v = k == 1 ? 0.9 : 0.9 * k + 0.4;
        StepAt(v, -(0.2 + v * 0.3));
    }
    for (int k = 0; k < 30; ++k) {
        const double v = 18.5 + 3.6 * k;
        StepAt(v, -(v * v / 250 + v * 0.03));
    }
    ASSERT_EQ(0, kxmcSingleJointFrictionOnlineOnOff(2, 0));
    // Both tables are full.
    for (int i = 0; i < 40; ++i) EXPECT_NE(0, singleJointIdentify.slowJointVel[i]) << i;
    for (int i = 0; i < 60; ++i) EXPECT_NE(0, singleJointIdentify.highJointVel[i]) << i;

    uint16_t status = 9;
    float real[10], meo[10], err[10];
    ASSERT_EQ(0, kxmcGetJointFrictionStatus(&status, real, meo, err));
    EXPECT_EQ(0, status);
    // The torque words carry whole per mille of the rated torque, and the
    // drive answers a cycle or two late: the curve comes back within that.
    const double tolerance[5] = {0.05, 0.05, 0.1, 0.2, 0.05};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(kFriction[k], real[k], tolerance[k % 5] * fabs(kFriction[k])) << k;
}

}  // namespace
