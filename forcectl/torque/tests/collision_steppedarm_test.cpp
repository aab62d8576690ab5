// Collision supervision on the simulated arm, the bus stepped in lock-step
// with the motion cycle on the default configuration: plain moves never trip;
// a load injected on joint 2 in mid-move trips it and the arm reacts by the
// collision strategy.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "torque_arm.h"

namespace {

// Each test queues moves on the simulated arm and then drives everything through Millisecond,
// which advances the bus and the controller by one cycle and records the supervision's counters
// and model torques. RunToIdle and RunToMidMove are loops over that one step, so nothing moves
// between calls. The derived strategy fixture injects the load at mid-segment and stops at the
// trip, leaving each test to check what follows. The recorded extremes live in the fixture and
// build up until a test resets them.
class CollisionArmTest : public TorqueArmTest {
protected:
    void SetUp() override
    {
        // BusTest::SetUp is named explicitly, so an override in TorqueArmTest would not run;
        // StartArm gets a callback that changes nothing.
        BusTest::SetUp();
        StartArm([] {});
    }

    void Millisecond() override
    {
        Step();
        jmctimeout();
        for (int j = 0; j < 6; ++j) maxCount = std::max(maxCount, mpb.collisionErrorCount[j]);
        // Torques are sampled only where the supervision examines a segment, away from its first
        // and last 100 cycles. With sigma 5000 that is c = 101 to 4899. The error counts above are
        // taken in every cycle.
        if (mpb.state == TGEN_SERVICE && mpb.ci.c > 100 && mpb.ci.c < mpb.ci.sigma - 100) {
            for (int j = 0; j < 6; ++j) {
                maxDeviation = std::max(maxDeviation, (double)fabs(mpb.jActualTheory[j] - mpb.jTorqueTheory[j]));
                minTheory[j] = std::min(minTheory[j], (double)mpb.jTorqueTheory[j]);
                maxTheory[j] = std::max(maxTheory[j], (double)mpb.jTorqueTheory[j]);
            }
        }
    }

    JNTS Goal(const double (&d)[6]) const
    {
        JNTS j = {};
        for (int i = 0; i < 6; ++i) j.v[i] = start[i] + d[i];
        return j;
    }

    void MoveJ(const JNTS &goal, int line = 1)
    {
        const DYNAMIC dyn = {100, 100, 100, 100, 100, 100};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, line));
    }

    void MoveL(const JNTS &goal, int line = 2)
    {
        const DYNAMIC dyn = {100, 100, 100, 100, 100, 100};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        uint8_t turns[4] = {0, 0, 0, 0};
        ASSERT_EQ(0, jmcLin(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, line));
    }

    int RunToIdle()
    {
        int n = 0;
        // At least 10 cycles are run, because a move just queued may still show TGEN_IDLE and an
        // empty queue. A result of 20000 means the limit was reached.
        while (n < 20000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || n < 10)) {
            Millisecond();
            ++n;
        }
        return n;
    }

    // Runs the queued move to its middle segment cycle.
    void RunToMidMove()
    {
        for (int n = 0; n < 10000 && !(mpb.state == TGEN_SERVICE && mpb.ci.sigma > 0 && mpb.ci.c > mpb.ci.sigma / 2);
             ++n)
            Millisecond();
        ASSERT_EQ(TGEN_SERVICE, mpb.state);
    }

    int maxCount = 0;
    double maxDeviation = 0;
    // Reversed limits, so that the first sample replaces both.
    double minTheory[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9}, maxTheory[6] = {-1e9, -1e9, -1e9, -1e9, -1e9, -1e9};
};

TEST_F(CollisionArmTest, PlainMovesAtFullSpeedNeverTrip)
{
    // The limits checked below rest on these defaults: a trip takes 10 counted cycles.
    ASSERT_EQ(0, mpb.collisionMode);
    ASSERT_EQ(10, mpb.collisionErrorTime);
    const JNTS a = Goal({40, -20, 30, 40, -40, 60}), b = Goal({0, 0, 0, 0, 0, 0});
    const JNTS c = Goal({30, -10, 20, 10, -10, 20});
    const struct {
        double ffRatio;
        uint8_t friction;
    } rows[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto &r : rows) {
        for (int j = 0; j < 6; ++j) mpb.jointDynFFRatio[j] = r.ffRatio;
        mcb.fricCompensationFlag = r.friction;
        maxCount = 0;
        maxDeviation = 0;
        // The extremes carry over from row to row unless cleared, and the J2 span below would then
        // include earlier rows.
        for (int j = 0; j < 6; ++j) minTheory[j] = 1e9, maxTheory[j] = -1e9;
        MoveJ(a);
        RunToIdle();
        MoveL(c);
        RunToIdle();
        // Back to the start pose, so every row runs the same path.
        MoveJ(b);
        RunToIdle();
        const std::string row = "D_FF_RATIO " + std::to_string(r.ffRatio) + " friction " + std::to_string(r.friction);
        EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError) << row;
        EXPECT_EQ(0u, mcb.motionAlarm & 0x00FFFFFFu) << row;
        EXPECT_LT(maxCount, mpb.collisionErrorTime) << row;
        EXPECT_LT(maxDeviation, 0.5) << row;
        // The model follows the commanded words: J2 carries the arm's weight.
        if (r.ffRatio == 1) { EXPECT_GT(maxTheory[1] - minTheory[1], 0.05) << row; }
    }
}

// The simulator numbers drives from 1, while the controller's arrays start at 0: drive 2 is index
// 1.
enum { kJ2 = 2 };

// A collision on joint 2 halfway through a joint move, by strategy.
class CollisionStrategyTest : public CollisionArmTest {
protected:
    void Collide(uint8_t strategy)
    {
        int margins[6] = {2, 2, 2, 2, 2, 2};
        ASSERT_EQ(0, jmcSetCollisionPause(strategy, 300, 5, 250, margins));
        mcb.doConfig[0] = 1;  // DO 8 is the error-stop output
        MoveJ(Goal({40, -20, 30, 10, -10, 20}));
        RunToMidMove();
        CaptureLog();
        ecrtSimSetExternalTorque(kJ2, 1000);
        // Two exits are needed: strategy 1 reports through motionAlarm and leaves collisionError
        // at OK. A cyclesToTrip of 200 means that neither sign appeared.
        for (cyclesToTrip = 0; cyclesToTrip < 200 && mcb.collisionStateback == 0 &&
                               mcb.motionAlarm != (uint32_t)kxCtlCollisionAlarm;
             ++cyclesToTrip)
            Millisecond();
    }
    bool ErrorStopHigh() const { return (howOutputBuf.pioOutput[0] & (1u << 8)) != 0; }
    int cyclesToTrip = 0;
};

TEST_F(CollisionStrategyTest, PauseKeepsCommandsOpen)
{
    Collide(0);
    // The code is the J1 error plus the zero-based joint index, so J2 gives + 1, whereas the sub
    // code and the log count joints from 1 and show 2.
    EXPECT_EQ(kxCtlJ1CollisionError + 1, mcb.collisionError);
    // Bus and cycle delay, then the error time of counted cycles.
    EXPECT_GE(cyclesToTrip, mpb.collisionErrorTime);
    // With an error time of 10, a trip after 10 to 15 cycles passes.
    EXPECT_LE(cyclesToTrip, mpb.collisionErrorTime + 5);
    // The load stays on during this second; the pause must hold, and no error may close the
    // command gate.
    for (int n = 0; n < 1000; ++n) Millisecond();
    EXPECT_EQ(TGEN_PAUSE, mpb.state);
    EXPECT_TRUE(ErrorStopHigh());
    EXPECT_EQ(0, jmcGetAllError());
    uint8_t state = 0;
    jmcGetCollisionState(&state);
    EXPECT_EQ(1, state);
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(4, mainCode);
    EXPECT_EQ(2, subCode);
    EXPECT_EQ(1, CountOf(CapturedLog(), "collisionError:2"));
}

TEST_F(CollisionStrategyTest, AlarmOnlyKeepsMoving)
{
    Collide(1);
    EXPECT_EQ((uint32_t)kxCtlCollisionAlarm, mcb.motionAlarm);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_EQ(TGEN_SERVICE, mpb.state);
    EXPECT_FALSE(ErrorStopHigh());
}

TEST_F(CollisionStrategyTest, StopClosesTheGateUntilTheErrorReset)
{
    Collide(2);
    EXPECT_EQ(kxCtlJ1CollisionError + 1, mcb.collisionError);
    for (int n = 0; n < 1000; ++n) Millisecond();
    EXPECT_EQ(TGEN_IDLE, mpb.state);
    EXPECT_TRUE(ErrorStopHigh());
    EXPECT_EQ(1, jmcGetAllError());
    // The load is taken off before the reset, so the cycle that follows does not run against it.
    ecrtSimSetExternalTorque(kJ2, 0);
    uint8_t flag = 0;
    jmcResetAllError(&flag);
    Millisecond();
    EXPECT_EQ(0, jmcGetAllError());
}

TEST_F(CollisionStrategyTest, DragForASecondThenEnds)
{
    Collide(3);
    EXPECT_EQ(kxCtlJ1CollisionError + 1, mcb.collisionError);
    EXPECT_EQ(1, mcb.dragControl);
    ecrtSimSetExternalTorque(kJ2, 0);
    int inDrag = 0;
    for (int n = 0; n < 1500 && mcb.dragControl == 1; ++n) {
        Millisecond();
        if (mpb.state == TGEN_DRAG) ++inDrag;
    }
    EXPECT_EQ(0, mcb.dragControl);
    // Strategy 3 loads a fixed 1000 cycles; the safe time of 300 passed by Collide plays no part.
    // The tolerance covers the cycles of entering and leaving drag.
    EXPECT_NEAR(inDrag, 1000, 20);
    EXPECT_EQ(1, CountOf(CapturedLog(), "mcb.collisionPauseFlag = : 2"));
    EXPECT_EQ(0, mcb.collisionStateback);
}

TEST_F(CollisionStrategyTest, CompliantHoldPullsBackToTheCollisionPose)
{
    Collide(4);
    EXPECT_EQ(1, mcb.dragControl);
    for (int n = 0; n < 100 && mpb.state != TGEN_DRAG; ++n) Millisecond();
    ASSERT_EQ(TGEN_DRAG, mpb.state);
    ecrtSimSetExternalTorque(kJ2, 0);
    Millisecond();
    // Push J2 away from where the reaction started: the spring pulls back.
    const double held = mpb.jC.v[1];
    ecrtSimSetDrivePosition(kJ2, ecrtSimDrivePosition(kJ2) + 400000);
    // Lets the pushed position reach the feedback. The 20 cycles are far inside the 5000 that
    // strategy 4 holds for.
    for (int n = 0; n < 20; ++n) Millisecond();
    // Same law as the reaction: 5 per degree off the held pose, less 0.5 per degree per second.
    // j6vel is per millisecond, hence the 1000; 2 degrees off at rest gives 10.
    const double spring = 5 * (held - mpb.jC.v[1]) + 0.5 * (0 - mpb.j6vel.v[1] * 1000);
    EX_LOAD load;
    load.cmc = mpb.loadCoord;
    load.mass = mpb.loadWeight;
    JNTS q = mpb.j6, g;
    kxmcNewGravityTorque(&q, &load, &g);
    float basis[6];
    kxmcJointDefaultTorque(basis);
    // Converts joint torque to the drive's per-mille word; a basis of 0.5 would give 1000 / 50 =
    // 20 per N*m.
    const double perMille = 1000 / (basis[1] * 100.0);
    // The spring's share must be well above the tolerance of 2 below, or gravity alone could
    // satisfy the comparison.
    ASSERT_GT(fabs(spring * perMille), 20) << "push too small";
    EXPECT_NEAR((g.v[1] + spring) * perMille, how.currentSet[1], 2);
}

TEST_F(CollisionStrategyTest, RetreatEndsByDistance)
{
    Collide(5);
    EXPECT_EQ(1, mcb.dragControl);
    for (int n = 0; n < 100 && mpb.state != TGEN_DRAG; ++n) Millisecond();
    ASSERT_EQ(TGEN_DRAG, mpb.state);
    ecrtSimSetExternalTorque(kJ2, 0);
    // Move J1 by hand: the flange travels more than the 5 mm of the setting.
    for (int n = 0; n < 200 && mcb.dragControl == 1; ++n) {
        // Steps from the drive's present position, so the displacement grows each cycle until the
        // distance ends the reaction.
        ecrtSimSetDrivePosition(1, ecrtSimDrivePosition(1) + 2000);
        Millisecond();
    }
    EXPECT_EQ(0, mcb.dragControl);
    // 3 is the value logged when distance ends the retreat, which tells this end from a timed one.
    EXPECT_EQ(1, CountOf(CapturedLog(), "mcb.collisionPauseFlag = : 3"));
}

TEST_F(CollisionArmTest, NoTripInTheFirstCyclesOfASegment)
{
    // Applied before the move is queued, so the load is present from the segment's first cycle.
    ecrtSimSetExternalTorque(kJ2, 1000);
    MoveJ(Goal({40, -20, 30, 10, -10, 20}));
    for (int n = 0; n < 10000 && !(mpb.state == TGEN_SERVICE && mpb.ci.c >= 100); ++n) {
        Millisecond();
        ASSERT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError) << "segment cycle " << mpb.ci.c;
    }
    // Past cycle 100 the supervision starts counting; 50 cycles leave ample room for the 10 it
    // needs.
    for (int n = 0; n < 50; ++n) Millisecond();
    EXPECT_EQ(kxCtlJ1CollisionError + 1, mcb.collisionError);
}

}  // namespace
