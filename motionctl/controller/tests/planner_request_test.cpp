// The request state machine, stepped one cycle at a time.

#include "planner_fixture.h"

#include <ctype.h>

#include <string>

#include "motionctl/iofault/jmciooperation.h"

namespace {

class PlannerRequestTest : public PlannerTest {};

TEST_F(PlannerRequestTest, QueuedJointMoveRunsToItsGoalAndTheGoalFollowsTheCommand) {
    JNTS goal = joints(20, -20, 50, 10, 30, -15);
    queue(jointRequest(goal));

    EXPECT_EQ(SERVICE_NEXT_REQUEST, step());
    EXPECT_EQ(TGEN_SERVICE, mpb.state);
    EXPECT_EQ(TGEN_IDLE, mpb.lastState);
    EXPECT_EQ(0, mpb.hasNextMotionOn);
    int sigma = mpb.ci.sigma;
    ASSERT_GT(sigma, 100);

    int cycles = runToIdle();
    // The motion ends at its last two counts, so it lasts sigma - 1 cycles.
    EXPECT_EQ(sigma - 1, cycles);
    EXPECT_EQ(ON_NORMAL, mpb.finishCode);
    EXPECT_EQ(0, mpb.cycle);
    // The cycle ends the move at its last two counts: the command stands
    // within the final jerk step of the goal.
    EXPECT_LT(maxJointDiff(mpb.jC, goal), 1e-4);
    EXPECT_EQ(TGEN_SERVICE, mpb.lastState);

    // Idle cycles keep the goal on the command in the base frame.
    EXPECT_EQ(ENTER_IDLE_STATE, step());
    EXPECT_LT(maxJointDiff(mpb.jointPos, mpb.jC), 1e-12);
    EXPECT_LT(posDiff(mpb.goalPos, mpb.tC), 1e-9);
    EXPECT_EQ(0, mpb.motionHasTimeLimit);
    EXPECT_EQ(-1, mpb.motionId);
}

TEST_F(PlannerRequestTest, SecondQueuedMoveStartsInTheCycleTheFirstEnds) {
    JNTS first = joints(10, -30, 60, 0, 45, 0);
    JNTS second = joints(10, -10, 60, 0, 45, 0);
    queue(jointRequest(first));
    queue(jointRequest(second));

    ASSERT_EQ(SERVICE_NEXT_REQUEST, step());
    int firstSigma = mpb.ci.sigma;
    int code = 0, n = 1;
    while (n < firstSigma + 5) {
        code = step();
        n++;
        if (code != 0) break;
    }
    // The second was planned behind the first from the first's goal.
    EXPECT_EQ(SERVICE_NEXT_REQUEST, code);
    EXPECT_EQ(firstSigma - 1, n - 1);
    EXPECT_EQ(TGEN_SERVICE, mpb.state);
    EXPECT_LT(maxJointDiff(mpb.preJntPos, first), 1e-12);
    runToIdle();
    EXPECT_LT(maxJointDiff(mpb.jC, second), 1e-4);
}

TEST_F(PlannerRequestTest, StopDuringMotionFlushesEveryQueueAndGoesIdleWithoutCompletion) {
    queue(jointRequest(joints(30, -30, 60, 0, 45, 0)));
    ASSERT_EQ(SERVICE_NEXT_REQUEST, step());
    for (int i = 0; i < 50; i++) step();
    queue(jointRequest(joints(0, 0, 60, 0, 45, 0)));
    queue(jointRequest(joints(0, 10, 60, 0, 45, 0)));
    step();  // the next request is planned behind the running one
    ASSERT_EQ(1, mpb.hasNextMotionOn);
    EXAXIS_REQUEST er = {};
    CONVEYOR_REQUEST cr = {};
    SOFTPLC_IO_REQUEST io = {};
    jmcExqAddToTail(er);
    jmcCtqAddToTail(cr);
    jmcIOqAddToTail(io);
    mpb.setDOBlend = 1;  // an output waiting for the end of the motion
    mpb.updateBlending = 1;
    mpb.pioOutput[0] = 0x5;
    JNTS held = mpb.jC;

    jmcStop();
    mpb.finishCode = -1;
    EXPECT_EQ(ENTER_IDLE_STATE, motionRequestControl(&mcb, &mpb));
    EXPECT_EQ(1, mpb.finishCode);
    EXPECT_EQ(0, mpb.expiringCycles);
    EXPECT_EQ(0, mpb.cycle);
    EXPECT_EQ(TGEN_IDLE, mpb.state);
    EXPECT_EQ(0, mpb.hasNextMotionOn);
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_EQ(1, jmcExqIsEmpty());
    EXPECT_EQ(1, jmcCtqIsEmpty());
    EXPECT_EQ(1, jmcIOqIsEmpty());
    EXPECT_EQ(-1, mcb.sPLCInFlag);
    // The goal is moved onto the command where the motion was stopped.
    EXPECT_LT(maxJointDiff(mpb.jointPos, held), 1e-12);

    // The rest of the stop's cycle drops the output meant for the end of the
    // motion it cut; the held stop keeps the planner idle.
    serveOutputsWithNoMotion(&mcb, &mpb);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ENTER_IDLE_STATE, step());
    EXPECT_EQ(0, howOutputBuf.pioOutput[0]);
    EXPECT_EQ(0, mpb.setDOBlend);
    EXPECT_LT(maxJointDiff(mpb.jC, held), 1e-12);
}

// A smooth output asked at one point of a joint move's road; the arm is
// stepped one cycle at a time until nothing runs or waits.
struct SmoothOutputCase {
    const char *name;
    int moves;     // joint moves queued before the first cycle, none blending
    int askAfter;  // cycles stepped before the output is asked
    bool stopped;  // a stop cuts the running move 50 cycles after the ask
};

class SmoothOutputTest : public PlannerTest, public ::testing::WithParamInterface<SmoothOutputCase> {
protected:
    static bool switched() { return (howOutputBuf.pioOutput[0] & (1u << 5)) != 0; }
    static bool nothingLeft() { return mpb.state == TGEN_IDLE && mpb.hasNextMotionOn == 0 && jmcMqLength() == 0; }
};

TEST_P(SmoothOutputTest, SwitchesWhenTheMotionItWasAskedForEnds) {
    const SmoothOutputCase &c = GetParam();
    mpb.pioOutNo = 16;
    mpb.expiringCycles = 1;  // as the end of an earlier motion leaves it
    for (int i = 0; i < c.moves; i++) queue(jointRequest(joints(20, -30 + 20 * i, 60, 0, 45, 0)));
    int cycle = 0;
    for (; cycle < c.askAfter; cycle++) step();
    ASSERT_EQ(0, jmcDout(0, 5, 1, 77, 1));

    int switchedAt = 0, firstEnd = 0;
    while (cycle < 20000) {
        if (c.stopped && cycle == c.askAfter + 50) jmcStop();
        step();
        cycle++;
        if (firstEnd == 0 && mpb.lastState == TGEN_SERVICE && mpb.finishCode == ON_NORMAL) firstEnd = cycle;
        if (switchedAt == 0 && switched()) switchedAt = cycle;
        if (nothingLeft()) break;
    }
    ASSERT_TRUE(nothingLeft()) << c.name;
    if (c.stopped) {
        // Dropped with the cut move: neither now nor at a later move's end.
        EXPECT_EQ(0, switchedAt) << c.name;
        jmcStart();
        queue(jointRequest(joints(0, -30, 60, 0, 45, 0)));
        runToIdle();
        EXPECT_FALSE(switched()) << c.name;
        EXPECT_EQ(0, mpb.setDOBlend) << c.name;
        return;
    }
    // With nothing queued there is no end to wait for: the next cycle.
    const int expected = c.moves == 0 ? c.askAfter + 1 : firstEnd;
    EXPECT_GT(expected, 0) << c.name;
    EXPECT_EQ(expected, switchedAt) << c.name << ": the first move ended in cycle " << firstEnd;
    EXPECT_EQ(0, mpb.setDOBlend) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Roads, SmoothOutputTest,
                         ::testing::Values(SmoothOutputCase{"one move, asked while it runs", 1, 100, false},
                                           SmoothOutputCase{"one move, asked while it waits in the queue", 1, 0, false},
                                           SmoothOutputCase{"two moves, asked during the first", 2, 100, false},
                                           SmoothOutputCase{"nothing queued", 0, 3, false},
                                           SmoothOutputCase{"one move cut by a stop", 1, 100, true}),
                         [](const ::testing::TestParamInfo<SmoothOutputCase> &info) {
                             std::string n;
                             for (const char *p = info.param.name; *p; p++)
                                 if (isalnum((unsigned char)*p)) n += *p;
                             return n;
                         });

TEST_F(PlannerRequestTest, StopPositionLatchFollowsTheCommandUntilAnEnabledStop) {
    mpb.jC = joints(1, 2, 3, 4, 5, 6);
    mcb.slowDownStop.stopRecordFlag = 1;
    mcb.slowDownStop.stopVel[2] = 7;
    motionRequestControl(&mcb, &mpb);
    EXPECT_EQ(0, mcb.slowDownStop.stopRecordFlag);
    EXPECT_EQ(0, mcb.slowDownStop.stopVel[2]);
    EXPECT_EQ(3, mcb.slowDownStop.stopPos[2]);

    // A stop while enabled hands the record to the braking, which takes it.
    mcb.stopReq = 1;
    mcb.slowDownStop.stopPos[2] = 99;
    motionRequestControl(&mcb, &mpb);
    EXPECT_EQ(1, mcb.slowDownStop.stopRecordFlag);
    // Disabled, the latch keeps running.
    mcb.enabled = 0;
    motionRequestControl(&mcb, &mpb);
    EXPECT_EQ(3, mcb.slowDownStop.stopPos[2]);
}

TEST_F(PlannerRequestTest, PauseHoldsTheMotionAndResumeContinuesToTheGoal) {
    JNTS goal = joints(40, -30, 60, 0, 45, 0);
    queue(jointRequest(goal));
    ASSERT_EQ(SERVICE_NEXT_REQUEST, step());
    for (int i = 0; i < 100; i++) step();
    int countAtPause = mpb.ci.c;
    TRSF goalAtPause = mpb.goalPos;

    mcb.pauseReq = 1;
    EXPECT_EQ(ENTER_PAUSE_STATE, step());
    EXPECT_EQ(TGEN_PAUSE, mpb.state);
    EXPECT_EQ(TGEN_SERVICE, mpb.SAVEstate);
    EXPECT_EQ(0, mpb.cycle);
    JNTS held = mpb.jC;
    for (int i = 0; i < 20; i++) EXPECT_EQ(ENTER_PAUSE_STATE, step());
    // The count is frozen where the decelerated pause will come to rest.
    EXPECT_EQ(countAtPause + 100, mpb.ci.c);
    EXPECT_LT(maxJointDiff(mpb.jC, held), 1e-12);

    // Withdrawn before the recorded braking has ended: still paused.
    mcb.slowDownPause.pauseRecordFlag = 1;
    mcb.slowDownPause.pauseRecordNum = mpb.ci.c;
    mcb.pauseReq = 0;
    EXPECT_EQ(0, step());
    EXPECT_EQ(TGEN_PAUSE, mpb.state);
    mcb.slowDownPause.pauseDoneFlag = 1.0;
    mpb.goalPos = mpb.tC;  // the idle-like hold must not leak into the resume
    EXPECT_EQ(LEAVE_PAUSE_STATE, step());
    EXPECT_EQ(TGEN_SERVICE, mpb.state);
    EXPECT_EQ(1, mpb.cycle);
    EXPECT_EQ(0, mcb.slowDownPause.pauseRecordFlag);
    EXPECT_LT(posDiff(mpb.goalPos, goalAtPause), 1e-12);

    runToIdle();
    EXPECT_LT(maxJointDiff(mpb.jC, goal), 1e-4);
}

TEST_F(PlannerRequestTest, PauseWhileWeavingWaitsForTheEndOfTheWeavePeriod) {
    queue(jointRequest(joints(40, -30, 60, 0, 45, 0)));
    ASSERT_EQ(SERVICE_NEXT_REQUEST, step());
    step();
    mcb.weldControl.weaveStart = 1;
    mcb.pauseReq = 1;
    const float rates[] = {0.2f, 0.5f, 0.9f, 0.9f};
    for (float rate : rates) {
        mcb.weaveStatus.RateOfPeriod = rate;
        EXPECT_EQ(0, step()) << rate;
        EXPECT_EQ(TGEN_SERVICE, mpb.state);
    }
    mcb.weaveStatus.RateOfPeriod = 0.1f;  // the period has wrapped
    EXPECT_EQ(ENTER_PAUSE_STATE, step());
}

TEST_F(PlannerRequestTest, PauseRequestedAtTheEndOfAMotionPausesWithoutASavedState) {
    queue(jointRequest(joints(5, -30, 60, 0, 45, 0)));
    ASSERT_EQ(SERVICE_NEXT_REQUEST, step());
    mpb.ci.c = mpb.ci.sigma - 2;
    mcb.pauseReq = 1;
    mpb.finishCode = -1;
    EXPECT_EQ(ENTER_PAUSE_STATE, motionRequestControl(&mcb, &mpb));
    EXPECT_EQ(-1, mpb.SAVEstate);

    // Pause and stop both standing at a motion end: the pause is dropped and
    // a pending collision error is cleared.
    mpb.state = TGEN_SERVICE;
    mpb.motionHasTimeLimit = 1;
    mpb.ci.sigma = 10;
    mpb.ci.c = 9;
    mcb.stopReq = 1;
    mcb.collisionError = kxCtlJ2CollisionError;
    mcb.slowDownPause.pauseRecordNum = 40;
    mpb.finishCode = -1;
    EXPECT_EQ(ENTER_IDLE_STATE, motionRequestControl(&mcb, &mpb));
    EXPECT_EQ(0, mcb.pauseReq);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_EQ(0, mcb.slowDownPause.pauseRecordNum);
}

// One cycle of a motion at count c of sigma 100 with the given type.
struct EndCase {
    const char *name;
    int interMode;
    int flagValue;
    int count;
    uint32_t error;
    bool ends;
};

int *successFlag(int interMode) {
    switch (interMode) {
        case SPIRALSEARCH: return &mpb.spiralSearchFlag;
        case ROTINSERT: return &mpb.rotInsertFlag;
        case LININSERT: return &mpb.linInsertFlag;
        default: return &mpb.findSurfaceFlag;
    }
}

TEST_F(PlannerRequestTest, ForceGuidedMotionsEndEarlyOnSuccessAndFailAtTheirPlannedEnd) {
    const EndCase cases[] = {
        {"spiral found", SPIRALSEARCH, 1, 50, kxCtlCmdPointOK, true},
        {"spiral searching", SPIRALSEARCH, 0, 50, kxCtlCmdPointOK, false},
        {"spiral not found", SPIRALSEARCH, 0, 98, kxCtlSpiralSearchFail, true},
        {"rotary not inserted", ROTINSERT, 0, 99, kxCtlRotInsertFail, true},
        {"linear not inserted", LININSERT, 0, 98, kxCtlLinInsertFail, true},
        {"surface not found", FINDSURFACE, 0, 98, kxCtlFindSurfaceFail, true},
        {"surface found at the end", FINDSURFACE, 1, 98, kxCtlCmdPointOK, true},
        {"count 98 of 100 is the end", JOINT, 0, 98, kxCtlCmdPointOK, true},
        {"count 97 of 100 still runs", JOINT, 0, 97, kxCtlCmdPointOK, false},
    };
    for (const EndCase &ec : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        mpb.spiralSearchFlag = mpb.rotInsertFlag = mpb.linInsertFlag = mpb.findSurfaceFlag = 0;
        mpb.state = TGEN_SERVICE;
        mpb.interMode = ec.interMode;
        mpb.motionHasTimeLimit = 1;
        mpb.cycle = 1;
        mpb.hasNextMotionOn = 0;
        mpb.ci.sigma = 100;
        mpb.ci.c = ec.count;
        *successFlag(ec.interMode) = ec.flagValue;
        mpb.finishCode = -1;
        int code = motionRequestControl(&mcb, &mpb);
        EXPECT_EQ(ec.error, mcb.cmdPointError) << ec.name;
        EXPECT_EQ(ec.ends ? ENTER_IDLE_STATE : 0, code) << ec.name;
        EXPECT_EQ(ec.ends ? ON_NORMAL : -1, mpb.finishCode) << ec.name;
        EXPECT_EQ(ec.flagValue, *successFlag(ec.interMode)) << ec.name;
    }
}

TEST_F(PlannerRequestTest, WeldTrackingKeepsTheMotionRunningUntilTheSeamIsCovered) {
    struct Case {
        uint8_t weldTrack;
        double act;
        bool ends;
    };
    const Case cases[] = {{0, 0, true}, {1, 90, false}, {1, 96, true}, {2, 500, false}};
    for (const Case &c : cases) {
        mpb.state = TGEN_SERVICE;
        mpb.motionHasTimeLimit = 1;
        mpb.cycle = 1;
        mpb.ci.sigma = 100;
        mpb.ci.c = 99;
        mcb.weldControl.weldTrack = c.weldTrack;
        mcb.weldTrackControl.weldTrackPlanDist = 100;
        mcb.weldTrackControl.weldTrackActDist = c.act;
        mpb.finishCode = -1;
        motionRequestControl(&mcb, &mpb);
        EXPECT_EQ(c.ends ? ON_NORMAL : -1, mpb.finishCode) << (int)c.weldTrack << " " << c.act;
    }
}

TEST_F(PlannerRequestTest, WorkPieceFrameChangedDuringAMotionTakesEffectAtItsEnd) {
    mpb.workPieceNum = 3;
    unitTrsf(&mpb.WPListTemp);
    mpb.WPListTemp.p.x = 250;
    mpb.WPListUpdateFlag = 1;
    mpb.state = TGEN_SERVICE;
    mpb.motionHasTimeLimit = 1;
    mpb.cycle = 1;
    mpb.ci.sigma = 100;
    mpb.ci.c = 50;
    motionRequestControl(&mcb, &mpb);
    EXPECT_EQ(0, mpb.WPList[3].p.x);
    mpb.ci.c = 98;
    motionRequestControl(&mcb, &mpb);
    EXPECT_EQ(250, mpb.WPList[3].p.x);
    EXPECT_EQ(0, mpb.WPListUpdateFlag);
}

TEST_F(PlannerRequestTest, HandGuidingEntersFromManualModeAndLeavesOnceTheDrivesHaveLeft) {
    mcb.mode = 1;
    mcb.dragControl = 1;
    EXPECT_EQ(ENTER_DRAG_STATE, step());
    EXPECT_EQ(TGEN_DRAG, mpb.state);
    EXPECT_EQ(2u, mcb.mode);
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ(JOINT, mpb.interMode);

    // While guided, every cycle holds drag and the command follows the arm.
    mpb.j6 = joints(5, -25, 55, 1, 40, 2);
    EXPECT_EQ(ENTER_DRAG_STATE, step());
    EXPECT_LT(maxJointDiff(mpb.jC, mpb.j6), 1e-12);

    // Released while a drive still reports its drag mode: the planner waits.
    how.statusWord[3] = 1 << 12;
    mcb.dragControl = 0;
    EXPECT_EQ(ENTER_DRAG_STATE, step());
    EXPECT_EQ(TGEN_DRAG, mpb.state);
    EXPECT_EQ(1u, mcb.mode);
    EXPECT_EQ(0, mcb.stopReq);
    how.statusWord[3] = 0;
    EXPECT_EQ(ENTER_IDLE_STATE, step());
    EXPECT_EQ(TGEN_IDLE, mpb.state);
}

TEST_F(PlannerRequestTest, HandGuidingRulesOfEntryAndOfDisabling) {
    // Automatic mode without a collision: drag state but no mode switch.
    mcb.mode = 0;
    mcb.dragControl = 1;
    EXPECT_EQ(ENTER_DRAG_STATE, step());
    EXPECT_EQ(0u, mcb.mode);
    EXPECT_EQ(0, mcb.stopReq);

    // Disabling leaves at once, even with a drive bit set, and drops the request.
    how.statusWord[0] = 1 << 12;
    mcb.enabled = 0;
    EXPECT_EQ(ENTER_IDLE_STATE, step());
    EXPECT_EQ(0, mcb.dragControl);
    how.statusWord[0] = 0;

    // A bus fault keeps the planner out of drag.
    mcb.enabled = 1;
    mcb.dragControl = 1;
    mcb.slaveError[5] = kxCtlOffLine;
    EXPECT_EQ(ENTER_IDLE_STATE, step());
    EXPECT_EQ(TGEN_IDLE, mpb.state);
}

}  // namespace
