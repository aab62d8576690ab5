// The dual-encoder detector on the simulated arm, the bus stepped in
// lock-step with the motion cycle, in the dynamics mode: at rest the drive
// words are the gravity model's, a plain joint move trips nothing and hands
// the thresholds to the drives, and a sudden peak in joint 2's second
// encoder in mid-move trips joint 2 and stops the arm.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "torque_arm.h"

namespace {

const int kJ2 = 2;                                       // bus position of joint 2's drive
const double kCountsPerDegree = 16384.0 * 101.0 / 360.0;  // as the detector converts

class DualEncoderArmTest : public TorqueArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm([] {
            ASSERT_EQ(102, mcb.robotType);
            ASSERT_EQ(0, jmcgravityTeachVersionOnOff(2));
            ASSERT_EQ(0, jmcSetCollisionMode(1, 0));
            mcb.collisionPauseFlag = 2;
        });
    }
    void Millisecond() override
    {
        if (inject) {
            const double deg = peak > 0 ? 1.0 : 0.01 * sin(2 * M_PI * phase / 30.0);
            ecrtSimSetSecondEncoderOffset(kJ2, (int32_t)lround(deg * kCountsPerDegree));
            ++phase;
            if (peak > 0) --peak;
        }
        Step();
        jmctimeout();
    }
    void MoveJ(const double (&d)[6])
    {
        JNTS goal = {};
        for (int i = 0; i < 6; ++i) goal.v[i] = start[i] + d[i];
        const DYNAMIC dyn = {100, 100, 100, 100, 100, 100};
        const SPEED_ACC_SCALE ova = {20, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    }
    int RunToIdle()
    {
        int n = 0;
        while (n < 30000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10)) {
            Millisecond();
            ++n;
        }
        return n;
    }
    bool inject = false;
    int phase = 0, peak = 0;
};

TEST_F(DualEncoderArmTest, RestingWordsAreTheGravityModelsAndAPlainMoveTripsNothing)
{
    for (int n = 0; n < 50; ++n) Millisecond();
    EX_LOAD load;
    load.cmc = mpb.loadCoord;
    load.mass = mpb.loadWeight;
    JNTS q = mpb.j6, g;
    kxmcGravityTorque(&q, &load, &g);
    float basis[6];
    kxmcJointDefaultTorque(basis);
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(g.v[j] / (basis[j] * 100.0) * 1000, how.currentSet[j], 1.0) << "J" << j + 1;
    EXPECT_NE(0, how.currentSet[1]);

    // The thresholds go to the drives with the safety board's words.
    mcb.safetyPara.safetyStopEnable = 2;
    MoveJ({30, -15, 20, 20, -20, 30});
    bool published = false;
    for (int n = 0; n < 30000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10); ++n) {
        Millisecond();
        if (mpb.state == TGEN_SERVICE && ecrtSimGetOutput(kJ2, 0x2011, 0) > 0) published = true;
    }
    EXPECT_EQ(TGEN_IDLE, mpb.state);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_TRUE(published) << "joint 2's drive got its threshold";
    EXPECT_GT(mpb.dualEncCollisionValue[1], 0.0);
}

TEST_F(DualEncoderArmTest, SuddenSecondEncoderPeakOnJointTwoTripsAndStops)
{
    MoveJ({60, -30, 40, 40, -40, 60});
    inject = true;
    for (int n = 0; n < 400; ++n) Millisecond();
    ASSERT_EQ(TGEN_SERVICE, mpb.state) << "the move is still running";
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError) << "a steady small oscillation trips nothing";
    peak = 8;
    for (int n = 0; n < 60 && mcb.collisionError == kxCtlCollisionOK; ++n) Millisecond();
    EXPECT_EQ((uint32_t)kxCtlJ2CollisionError, mcb.collisionError);
    EXPECT_EQ(1, mcb.stopReq);
    inject = false;
    ecrtSimSetSecondEncoderOffset(kJ2, 0);
    for (int n = 0; n < 2000 && mpb.state != TGEN_IDLE; ++n) Millisecond();
    EXPECT_EQ(TGEN_IDLE, mpb.state);
}

}  // namespace
