// Set-point control: when the next motion request is taken from the queue,
// and what a rejected plan does.

#include <string.h>

#include "motioncycle_fixture.h"

namespace {

class SetpointControlTest : public MotionCycleTest {};

struct FetchCase {
    const char *name;
    void (*prepare)();
    bool fetched;
};

TEST_F(SetpointControlTest, FetchPreconditions)
{
    const FetchCase cases[] = {
        {"all clear", [] {}, true},
        {"gripper still moving", [] { mpb.gripperState[3] = GRIPPER_SERVICE; }, false},
        {"gripper moving under conveyor tracking",
         [] {
             mpb.gripperState[3] = GRIPPER_SERVICE;
             mcb.conveyorPara.conveyorTrack = 1;
         },
         true},
        {"synchronous axes not yet moving", [] { mcb.exAxisControl.exAxisRequest.synFlag = 1; }, false},
        {"synchronous axes moving",
         [] {
             mcb.exAxisControl.exAxisRequest.synFlag = 1;
             mcb.exAxisControl.exAxisMotionStatus = 1;
         },
         true},
        {"asynchronous axes moving",
         [] {
             mcb.exAxisControl.exAxisMotionStatus = 1;
             mcb.exAxisControl.exAxisMotionTotalCount = 1000;  // not ending in this cycle
         },
         false},
        {"jog running", [] { mcb.jogControl.jogCycleFlag = 1; }, false},
        {"a motion already pending", [] { mpb.hasNextMotionOn = 1; }, false},
    };
    for (const FetchCase &c : cases) {
        ResetMotionBlocks();
        queueJointMotion();
        c.prepare();
        jmcSetpointControl();
        EXPECT_EQ(c.fetched ? 0 : 1, jmcMqLength()) << c.name;
        if (c.fetched) {
            // An idle planner starts the planned motion in the cycle that fetched it.
            EXPECT_EQ(TGEN_SERVICE, mpb.state) << c.name;
            EXPECT_EQ(JOINT, mpb.interMode) << c.name;
            EXPECT_EQ(1, mpb.motionHasTimeLimit) << c.name;
            EXPECT_EQ(0, mpb.hasNextMotionOn) << c.name;
            EXPECT_EQ(0, mcb.stopReq) << c.name;
        }
    }
}

TEST_F(SetpointControlTest, EmptyQueuePlansNothing)
{
    jmcSetpointControl();
    EXPECT_EQ(0, mpb.hasNextMotionOn);
    EXPECT_EQ(-1, mpb.finishCode);
    EXPECT_EQ(0, mcb.stopReq);
}

TEST_F(SetpointControlTest, RejectedPlanStopsInTheSameCycle)
{
    queueJointMotion();
    queueJointMotion();
    mcb.cmdPointError = 0x10000001;  // what planning reports for an unreachable target
    jmcSetpointControl();
    EXPECT_EQ(1, mcb.stopReq);
    // The stop empties the queue and drops the pending motion in the same cycle.
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_EQ(0, mpb.hasNextMotionOn);
}

TEST_F(SetpointControlTest, RunningInterpolationCounterAdvancesWithoutADecision)
{
    // A motion in service, well before its planned end: the planner decides nothing.
    mpb.state = TGEN_SERVICE;
    mpb.motionHasTimeLimit = 1;
    mpb.ci.sigma = 100;
    mpb.cycle = 1;
    mpb.ci.c = 41;
    jmcSetpointControl();
    EXPECT_EQ(42, mpb.ci.c);
    EXPECT_EQ(TGEN_SERVICE, mpb.state);
    mpb.cycle = 0;
    mpb.t6.p.x = 12.5;
    jmcSetpointControl();
    EXPECT_EQ(42, mpb.ci.c);
    EXPECT_DOUBLE_EQ(12.5, mpb.oldT6.p.x);
}

}  // namespace
