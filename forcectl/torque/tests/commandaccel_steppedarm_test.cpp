// The raw commanded acceleration on the simulated arm, the bus stepped in
// lock-step with the motion cycle: a joint move's acceleration phases read
// the profile's acceleration, its constant-speed phase and the arm at rest
// read 0. Every torque model takes the value times 10^6 as deg/s^2, which is
// what is compared here.

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "torque_arm.h"

namespace {

class CommandAccelArmTest : public TorqueArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm([] {
            mcb.speedScaleAuto = 1;
            mcb.speedScaleManual = 1;
        });
    }

    void Millisecond() override
    {
        Step();
        jmctimeout();
    }
};

TEST_F(CommandAccelArmTest, JointMoveReadsTheProfilesAccelerationAndZeroAtSpeedAndAtRest)
{
    const int j = 1;
    for (int n = 0; n < 20; ++n) {
        Millisecond();
        ASSERT_EQ(0.0, mpb.jCaccRaw.v[j]) << "at rest before the move, cycle " << n;
    }
    JNTS goal = {};
    for (int i = 0; i < 6; ++i) goal.v[i] = start[i];
    goal.v[j] += 20;
    const DYNAMIC dyn = {20, 100, 100, 100, 100, 100};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));

    // Per cycle: the raw acceleration as the models read it (deg/s^2), the
    // raw velocity (deg/s) and the second difference of the command.
    std::vector<double> acc, vel;
    double lastStep = 0, lastCommand = mpb.jC.v[j], fastest = 0;
    for (int n = 0; n < 20000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10); ++n) {
        Millisecond();
        const double step = mpb.jC.v[j] - lastCommand;
        lastCommand = mpb.jC.v[j];
        acc.push_back(mpb.jCaccRaw.v[j] * 1e6);
        vel.push_back(mpb.jCvelRaw.v[j] * 1e3);
        ASSERT_NEAR((step - lastStep) * 1e6, acc.back(), 1e-6) << "cycle " << acc.size();
        lastStep = step;
        fastest = fmax(fastest, vel.back());
        // The shipped feed-forward speed limit of 0 holds the filtered
        // estimate at 0: the raw value is taken before it.
        ASSERT_EQ(0.0, mpb.jCacc.v[j]);
    }
    ASSERT_EQ(TGEN_IDLE, mpb.state);
    ASSERT_GT(fastest, 30);

    // The profile accelerates at the configured 360 deg/s^2, stretched by
    // less than 1 % so that the move takes whole cycles.
    const double profile = mpb.defaultJointAccel.v[j];
    ASSERT_EQ(360, profile);
    double highest = 0, lowest = 0;
    int cruise = 0;
    for (size_t n = 0; n < acc.size(); ++n) {
        highest = fmax(highest, acc[n]);
        lowest = fmin(lowest, acc[n]);
        if (n > 0 && fabs(vel[n] - fastest) < 1e-9 && fabs(vel[n - 1] - fastest) < 1e-9) {
            ++cruise;
            EXPECT_NEAR(0, acc[n], 1e-6) << "at constant speed, cycle " << n;
        }
        // Acceleration while the speed rises, deceleration while it falls.
        if (n > 0 && vel[n] > vel[n - 1] + 1e-9) { EXPECT_GT(acc[n], 0) << n; }
        if (n > 0 && vel[n] < vel[n - 1] - 1e-9) { EXPECT_LT(acc[n], 0) << n; }
    }
    EXPECT_GT(cruise, 100);
    EXPECT_NEAR(profile, highest, 0.01 * profile);
    EXPECT_NEAR(-profile, lowest, 0.01 * profile);

    for (int n = 0; n < 20; ++n) {
        Millisecond();
        EXPECT_EQ(0.0, mpb.jCaccRaw.v[j]) << "at rest after the move, cycle " << n;
    }
}

}  // namespace
