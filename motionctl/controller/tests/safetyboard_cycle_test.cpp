// The motion cycle against the safety-board link stepped in lock-step, with
// two simulated boards on pseudo-terminals: the commanded and actual joints
// of the output phase reach both boards, and an alarm that board 1 alone
// reports stops a joint motion with the joint-1 command-speed error.

#include <gtest/gtest.h>

#include <memory>

#include "motioncycle_fixture.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "peridrv/tests/fsboard_fixture.h"

namespace {

class SafetyBoardCycleTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        ResetSafetyLinkState();
        b1 = std::make_unique<fssim::Board>(1, root.path("/dev/ttyS4"));
        b2 = std::make_unique<fssim::Board>(2, root.path("/dev/ttyS7"));
        ASSERT_EQ(0, UartDevInit());
        mcb.safetyPara.safetyStopEnable = 2;
    }
    void TearDown() override
    {
        CloseSafetyPorts();
        b1.reset();
        b2.reset();
        ResetSafetyLinkState();
        MotionCycleTest::TearDown();
    }
    void LinkCycle()
    {
        const size_t n1 = b1->count(), n2 = b2->count();
        FuncSafetyFrameOutputUpdate();
        ASSERT_TRUE(b1->waitFrames(n1 + 1));
        ASSERT_TRUE(b2->waitFrames(n2 + 1));
        FuncSafetyFrameInputUpdate();
    }
    std::unique_ptr<fssim::Board> b1, b2;
};

TEST_F(SafetyBoardCycleTest, OutputPhaseJointsReachBothBoards)
{
    for (int j = 0; j < 6; ++j) {
        mpb.jC.v[j] = 10.0 * (j + 1);
        mpb.j6.v[j] = 10.0 * (j + 1) - 0.5;
    }
    jmcProcessOutput();
    LinkCycle();
    for (fssim::Board *b : {b1.get(), b2.get()}) {
        const fssim::Frame f = b->frames().back();
        ASSERT_EQ(1, f.cmd());
        for (int j = 0; j < 6; ++j) {
            EXPECT_FLOAT_EQ((float)mpb.jC.v[j], f.at<float>(6 + 4 * j)) << j;
            EXPECT_FLOAT_EQ((float)mpb.j6.v[j], f.at<float>(30 + 4 * j)) << j;
        }
    }
}

TEST_F(SafetyBoardCycleTest, BoardOneAlarmStopsAJointMotionWithTheJointOneError)
{
    b1->alarm = 15;
    b2->alarm = 0;
    LinkCycle();
    jmcProcessInputs();
    EXPECT_EQ(15, mcb.safetyPara.safetyIslandErrorCode);
    mcb.enabled = 1;
    mpb.interMode = JOINT;
    checkForPosCmdSpeedOverError();
    EXPECT_EQ(kxCtlJoint1CmdSpeedOver, mcb.cmdPointError);
    EXPECT_EQ(1, mcb.stopReq);
}

}  // namespace
