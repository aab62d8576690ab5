/*
 * Runs a planned joint or linear move cycle by cycle through the reduced-speed functions and
 * checks the running move and the queued request. Each fixture first runs 1000 cycles, so a mode
 * is switched while the move cruises. The refresh flags show the progress: 0 before a mode has
 * acted, 2 during the change of speed and 3 once the reduced speed is reached. The state persists
 * between cycles, so the order of switching and running matters.
 */
#include <cmath>

#include "retiming_fixture.h"

namespace retiming {
namespace {

class ReduceModeJoint : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        // 200 degrees at 50 deg/s last at least 4000 cycles, so the move is still running when the
        // tests end.
        planJointMove(joints(0, 0, 0, 0, 0, 0), joints(200, 100, 50, 50, 50, 50), 50);
        queueJointRequest(40, 100, 200);
        for (int j = 0; j < 6; j++) {
            mcb.reduceMode1JointVel[j] = 25;
            mcb.reduceMode2JointVel[j] = 10;
        }
        runCycles(1000);
    }

    void runCycles(int n) {
        for (int i = 0; i < n; i++) jointCycle([] { reduceModeMotionJoint(); });
    }

    // jCvelRaw is the change in one 1 ms cycle, so a factor of 1000 gives deg/s.
    double speed0() const { return mpb.jCvelRaw.v[0] * 1000; }
    double queuedVel() const { return mrq.mq[mrq.head].jointVel.v[0]; }
};

TEST_F(ReduceModeJoint, EnteringModeOneRetimesTheMoveAndTheQueueToTheReducedSpeeds) {
    mcb.reduceMode1Flag = 1;
    runCycles(1);
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagR1J);
    // The queue is scaled in the first cycle, while the running move is still slowing down: 40 *
    // 25 / 50 = 20.
    EXPECT_NEAR(20, queuedVel(), 1e-9);
    runCycles(510);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagR1J);
    EXPECT_NEAR(25, mpb.curLimitsJnt.maxVel.v[0], 1e-9);
    EXPECT_NEAR(25, speed0(), 1e-6);
}

TEST_F(ReduceModeJoint, ModeTwoTakesPrecedenceOverAnActiveModeOne) {
    mcb.reduceMode1Flag = 1;
    runCycles(600);
    ASSERT_EQ(3, mcb.speedChangeRefreshFlagR1J);
    mcb.reduceMode2Flag = 1;
    runCycles(1);
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagR2J);
    EXPECT_NEAR(8, queuedVel(), 1e-9);  // 20 scaled by 10 / 25
    runCycles(520);
    EXPECT_NEAR(10, speed0(), 1e-6);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagR1J);  // mode 1 was not run meanwhile
}

TEST_F(ReduceModeJoint, ReducedJointOneSpeedAboveTheLimitChangesNothing) {
    // Above the move's limit of 50, so there is nothing to reduce.
    mcb.reduceMode1JointVel[0] = 60;
    mcb.reduceMode1Flag = 1;
    runCycles(10);
    EXPECT_EQ(0, mcb.speedChangeRefreshFlagR1J);
    EXPECT_NEAR(40, queuedVel(), 1e-9);
    EXPECT_NEAR(50, speed0(), 0.05);  // the planned cruise speed
}

TEST_F(ReduceModeJoint, LeavingDuringTheEnteringTransitionIsNotActedUpon) {
    mcb.reduceMode1Flag = 1;
    // 100 cycles fall inside the transition, which goes on to its end although the flag is then
    // cleared.
    runCycles(100);
    mcb.reduceMode1Flag = 0;
    runCycles(500);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagR1J);
    EXPECT_NEAR(25, speed0(), 1e-6);
    EXPECT_NEAR(20, queuedVel(), 1e-9);
}

TEST_F(ReduceModeJoint, LeavingLaterInTheSameMoveGivesTheQueueItsSpeedsBackOnly) {
    mcb.reduceMode1Flag = 1;
    runCycles(600);
    mcb.reduceMode1Flag = 0;
    runCycles(10);
    // The scaling is undone: 20 * 50 / 25 = 40.
    EXPECT_NEAR(40, queuedVel(), 1e-9);
    EXPECT_NEAR(25, speed0(), 1e-6);  // the running move keeps the reduced speed
}

class ReduceModeCart : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        planLinearMove(poseAt(0, 0, 0), poseAt(1000, 0, 0), 100);
        mcb.reduceMode1CartVel = 40;
        runCycles(1000);
    }

    void runCycles(int n) {
        for (int i = 0; i < n; i++) {
            // The returned pose becomes the fixture's set point, and its distance from the
            // previous one gives tcpCmdVel.
            linearCycle([this](const TRSF &planned) {
                TRSF out;
                reduceModeMotionCart(startPose, startPose, goalPose, planned, &out);
                return out;
            });
        }
    }
};

TEST_F(ReduceModeCart, LeavingInTheSameMoveRampsBackToTheStoredSpeed) {
    mcb.reduceMode1Flag = 1;
    runCycles(400);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagR1C);
    EXPECT_NEAR(40, mpb.tcpCmdVel, 1e-6);
    EXPECT_NEAR(40, mpb.curLimitsGoto.maxVel, 1e-9);
    mcb.reduceMode1Flag = 0;
    // Unlike the joint move, the running line itself speeds up again, and its limit returns to
    // 100.
    runCycles(400);
    EXPECT_NEAR(100, mpb.tcpCmdVel, 1e-6);
    EXPECT_NEAR(100, mpb.curLimitsGoto.maxVel, 1e-9);
}

}  // namespace
}  // namespace retiming
