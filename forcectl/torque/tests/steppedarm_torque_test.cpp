// The simulated arm on the default configuration, the bus stepped in
// lock-step with the motion cycle: the drive words carry the gravity of the
// arm at its commanded pose, the current check stays quiet, and with the
// dynamic feed-forward ratio 1 the drives echo the torque back.

#include <gtest/gtest.h>
#include <math.h>

#include "ecathal/tests/bus_fixture.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

class SteppedArmTorqueTest : public BusTest {};

TEST_F(SteppedArmTorqueTest, DriveWordsCarryTheGravityAndTheDrivesEchoIt)
{
    InstallDefaultArm();
    BringUpOperational();
    jmcInitMotionStruct();
    ASSERT_EQ(102, mcb.robotType);
    for (int j = 0; j < 6; ++j) mpb.jointDynFFRatio[j] = 1;
    for (int ms = 0; ms < 200; ++ms) {
        Step();
        jmctimeout();
        ASSERT_NE((uint32_t)kxCtlCurrentCmdOver, mcb.cmdPointError) << "cycle " << ms;
    }
    // The arm stands: the commanded pose is the delayed one.
    EX_LOAD load;
    load.cmc = mpb.loadCoord;
    load.mass = mpb.loadWeight;
    JNTS q = mpb.jC, g;
    kxmcNewGravityTorque(&q, &load, &g);
    float basis[6];
    kxmcJointDefaultTorque(basis);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ((int16_t)(g.v[j] / (basis[j] * 100.0f) * 1000), how.currentSet[j]) << "joint " << j + 1;
    }
    EXPECT_NE(0, how.currentSet[1]);
    CYCLE_STATE cycle;
    jmcReadCycleState(&cycle);  // as the cycle published it
    double model[6], measured[6];
    kxmcOutTorqueMeoAndReal(&cycle, model, measured);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(g.v[j] / 100, model[j], basis[j] * 0.001) << "joint " << j + 1;
}

}  // namespace
