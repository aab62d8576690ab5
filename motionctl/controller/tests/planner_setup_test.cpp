// Planning of the pending request: plans that end on the goal, the refusals,
// the limits and the cycle counts.

#include "planner_fixture.h"

namespace {

// Drives setupPendingMotion with one request at a time and reads the outcome from the shared mpb
// and mcb blocks: the return code, the error word, the pending flag, the limits and the per-joint
// cycle counts. Accepted plans are checked by evaluating the planned profile at cycle 0 and at its
// last cycle. Tests of a flush first put an entry into the queues, so that emptying them shows.
// Nothing here starts the planned motion, so a second plan in the same test begins from the same
// current goal.
class PlannerSetupTest : public PlannerTest {
protected:
    // The request is copied into the pending slot, so changes the planner makes show in
    // mpb.nextMotionRequest and not in r. The error word is not cleared here; a test that plans
    // again after a refusal and expects no error must reset it itself.
    static int plan(const MOTION_REQUEST &r) {
        mpb.nextMotionRequest = r;
        return setupPendingMotion(&mpb);
    }

    // Puts one entry into each of the four queues that allQueuesEmpty looks at. Without this call
    // first, that check would also pass when the planner flushed nothing.
    static void fillOtherQueues() {
        MOTION_REQUEST r = jointRequest(mpb.jointPos);
        jmcMqAddToTail(&r);
        EXAXIS_REQUEST er = {};
        CONVEYOR_REQUEST cr = {};
        SOFTPLC_IO_REQUEST io = {};
        jmcExqAddToTail(er);
        jmcCtqAddToTail(cr);
        jmcIOqAddToTail(io);
    }

    static bool allQueuesEmpty() {
        return jmcMqLength() == 0 && jmcExqIsEmpty() && jmcCtqIsEmpty() && jmcIOqIsEmpty();
    }

    // Adds the three phase times in seconds and truncates to whole cycles of 1 ms: 1.2345 s gives
    // 1234.
    static int cyclesOf(const JMC_TIMES &t) { return (int)((t.tPs + t.tCrs + t.tNgt) / 0.001); }
};

TEST_F(PlannerSetupTest, LinearPlanRunsFromTheCurrentGoalToTheTarget) {
    TRSF start = mpb.goalPos;
    // The offsets make a line of 130 mm: 120² + 40² + 30² = 16900.
    MOTION_REQUEST r = linearRequest(120, -40, 30);
    ASSERT_EQ(0, plan(r));
    EXPECT_EQ(1, mpb.hasNextMotionOn);
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    int n = cyclesOf(mpb.nextTrjTime);
    // With a count near zero, the first and last evaluation below would fall on the same cycle and
    // prove little.
    ASSERT_GT(n, 100);
    // A plain line counts three cycles above the truncated time; the joint plan and the line
    // stretched by an external axis, tested below, count one above it.
    EXPECT_EQ(n + 3, mpb.ci.count_0[0]);

    TRSF first, last;
    kxmcComputeCartLinAccVelPos(&first, start, r.goalPos, mpb.nextTrjTime, mpb.nextTrjAcc, 0);
    kxmcComputeCartLinAccVelPos(&last, start, r.goalPos, mpb.nextTrjTime, mpb.nextTrjAcc, n);
    EXPECT_LT(posDiff(first, start), 1e-9);
    EXPECT_LT(posDiff(last, r.goalPos), 1e-9);
    // Behind a joint move a line does not blend.
    EXPECT_EQ(0, mpb.updateBlending);
}

TEST_F(PlannerSetupTest, StartPoseIsThePreviousGoalSeenThroughTheRequestsToolAndWorkPiece) {
    // Both table entries start as unit frames, so only the two translations set below can move the
    // start pose.
    unitTrsf(&mpb.TOOLList[3]);
    mpb.TOOLList[3].p.z = 120;
    unitTrsf(&mpb.WPList[2]);
    mpb.WPList[2].p.x = 300;
    TRSF expected;
    multTrsf(&expected, &mpb.goalPos, &mpb.TOOLList[3]);
    expected.p.x -= 300;  // the work piece is shifted along the base x axis
    MOTION_REQUEST r = linearRequest(0, 0, 0);
    r.toolNum = 3;
    r.workPieceNum = 2;
    r.goalPos = expected;
    // Only y differs from the expected start, which makes the path length a sharp check: if the
    // work piece were left out, the start would be 300 mm off in x and the length about 310
    // instead of 80.
    r.goalPos.p.y += 80;
    ASSERT_EQ(0, plan(r));
    TRSF first;
    kxmcComputeCartLinAccVelPos(&first, expected, r.goalPos, mpb.nextTrjTime, mpb.nextTrjAcc, 0);
    EXPECT_LT(posDiff(first, expected), 1e-9);
    // An 80 mm line: the plan's length shows it ran from that start.
    EXPECT_NEAR(80, mpb.nextTrjAcc.pathLength, 1e-6);
}

TEST_F(PlannerSetupTest, ArcPlanEndsOnItsGoalAndNearPointsAreRefusedWithAFlush) {
    TRSF start = mpb.goalPos;
    MOTION_REQUEST r = linearRequest(100, 100, 0);
    r.interMode = CARTESIANARC;
    r.middlePos = start;
    // Seen from the start, the arc runs through (100, 0) to (100, 100). The right angle at the
    // middle point makes it a half circle of radius 70.7 mm.
    r.middlePos.p.x += 100;
    ASSERT_EQ(0, plan(r));
    int n = cyclesOf(mpb.nextTrjTime);
    TRSF last;
    kxmcComputeCartArcAccVelPos(&last, start, r.middlePos, r.goalPos, r.arcOpt, mpb.nextTrjTime, mpb.nextTrjAcc, n);
    EXPECT_LT(posDiff(last, r.goalPos), 1e-6);

    fillOtherQueues();
    r.middlePos = start;
    // Half a millimetre between start and middle point is too little to define an arc.
    r.middlePos.p.y += 0.5;
    EXPECT_EQ(-1, plan(r));
    EXPECT_EQ((uint32_t)kxCtlArcCmdPointNear, mcb.cmdPointError);
    EXPECT_EQ(0, mpb.hasNextMotionOn);
    EXPECT_TRUE(allQueuesEmpty());
}

TEST_F(PlannerSetupTest, JointPlanEndsOnItsGoalWithOneCountForEveryJoint) {
    JNTS goal = joints(30, -10, 40, 20, 60, -30);
    ASSERT_EQ(0, plan(jointRequest(goal)));
    int n = cyclesOf(mpb.nextJntTime);
    // All six joints share one count, so they finish in the same cycle whatever distance each has
    // to travel.
    for (int i = 0; i < 6; i++) EXPECT_EQ(n + 1, mpb.ci.count_0[i]) << i;
    JNTS last;
    kxmcComputeJointsLinAccVelPos(&last, mpb.jointPos, goal, mpb.nextJntTime, mpb.nextJntAcc, n);
    EXPECT_LT(maxJointDiff(last, goal), 1e-9);

    // Behind a joint move with a blend radius the next joint move may blend.
    mpb.interMode = JOINT;
    mpb.ptpBlend = 5;
    plan(jointRequest(goal));
    EXPECT_EQ(1, mpb.updateBlending);
}

TEST_F(PlannerSetupTest, ConfigurationChangeIsRefusedUnlessSingularityProtectionIsOn) {
    MOTION_REQUEST r = linearRequest(50, 0, 0);
    // Any value other than the current configuration asks for a change; the goal itself is an
    // ordinary 50 mm line, so it gives no other reason to refuse.
    r.configTarget = mpb.config + 1;
    fillOtherQueues();
    EXPECT_EQ(-1, plan(r));
    EXPECT_EQ((uint32_t)kxCtlConfigChangeError, mcb.cmdPointError);
    EXPECT_TRUE(allQueuesEmpty());

    // The refusal above left its error word set, so it is cleared before the same request is
    // planned again.
    mcb.cmdPointError = kxCtlCmdPointOK;
    mcb.strangeProtectFlag = 1;
    // Seven is a marker that neither blending outcome, 0 or 1, would write; finding it again shows
    // that this path leaves the field alone.
    mpb.updateBlending = 7;  // stays as it was
    EXPECT_EQ(0, plan(r));
    EXPECT_EQ(7, mpb.updateBlending);
    EXPECT_EQ(1, mpb.hasNextMotionOn);
}

TEST_F(PlannerSetupTest, SwitchBetweenOrdinaryAndExternalTcpToolsIsRefused) {
    struct Case {
        int current;
        int next;
        bool refused;
    };
    // Refusal works in both directions between 3 and 25, while tool 0 may change to 25 and two
    // tools of one kind may follow each other.
    const Case cases[] = {{3, 25, true}, {25, 3, true}, {0, 25, false}, {17, 25, false}, {3, 5, false}};
    for (const Case &c : cases) {
        // A refused case leaves its error word behind, and the accepted cases after it expect
        // kxCtlCmdPointOK.
        mcb.cmdPointError = kxCtlCmdPointOK;
        mpb.toolNum = c.current;
        MOTION_REQUEST r = jointRequest(mpb.jointPos);
        r.toolNum = c.next;
        EXPECT_EQ(c.refused ? -1 : 0, plan(r)) << c.current << " to " << c.next;
        EXPECT_EQ(c.refused ? (uint32_t)kxCtlTCPChangeError : (uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
        if (c.refused) {
            EXPECT_EQ(0, mpb.hasNextMotionOn);
            EXPECT_EQ(0, mpb.updateBlending);
        }
    }
}

TEST_F(PlannerSetupTest, ReducedSpeedScalesSpeedsAndAccelerationsLinearly) {
    MOTION_REQUEST r = linearRequest(200, 0, 0);
    r.transVel = 500;
    r.transAccel = 2000;
    r.rotVel = 100;
    r.rotAccel = 400;
    mcb.reduceMode2Flag = 1;
    mcb.reduceMode2CartVel = 250;
    mcb.reduceMode1Flag = 1;
    mcb.reduceMode1CartVel = 100;  // not looked at while mode 2 applies
    plan(r);
    // The factor is 250 / 500 = 0.5, and it applies to all four limits, accelerations included:
    // 2000 becomes 1000. Mode 1 would have given 100 / 500 = 0.2.
    EXPECT_DOUBLE_EQ(250, mpb.limitsGoto.maxVel);
    EXPECT_DOUBLE_EQ(1000, mpb.limitsGoto.maxAcc);
    EXPECT_DOUBLE_EQ(50, mpb.limitsGoto.maxVelRot);
    EXPECT_DOUBLE_EQ(200, mpb.limitsGoto.maxAccRot);

    // Joint requests: joint 1 decides whether the reduced speeds apply.
    mcb.reduceMode1Flag = 0;
    MOTION_REQUEST j = jointRequest(joints(10, 0, 40, 0, 45, 0));
    // Each joint gets a different speed, 45 to 50, so a limit taken from the wrong joint would
    // show.
    for (int i = 0; i < 6; i++) mcb.reduceMode2JointVel[i] = 45 + i;
    plan(j);
    EXPECT_DOUBLE_EQ(45, mpb.limitsJnt.maxVel.v[0]);
    // Each joint's acceleration follows its own ratio: joint 6 is reduced from 90 to 50, so 900
    // becomes 500.
    EXPECT_DOUBLE_EQ(900 * 50 / 90.0, mpb.limitsJnt.maxAcc.v[5]);
    // Now joint 1's reduced speed lies above its requested 90, so no reduction applies at all:
    // joint 6 returns to 90 although its own reduced speed is still 50.
    mcb.reduceMode2JointVel[0] = 95;
    plan(j);
    EXPECT_DOUBLE_EQ(90, mpb.limitsJnt.maxVel.v[5]);
}

TEST_F(PlannerSetupTest, CycleCountsOfStreamedAndSpecialRequests) {
    MOTION_REQUEST servo = jointRequest(mpb.jointPos);
    servo.interMode = SERVOJOINT;
    servo.interval = 0.008f;
    plan(servo);
    // 0.008 s is 8 cycles, and a streamed joint move counts one more. The torque variant below
    // reads jtInterval instead and counts exactly 8.
    for (int i = 0; i < 6; i++) EXPECT_EQ(9, mpb.ci.count_0[i]);
    EXPECT_EQ(0, mpb.updateBlending);
    servo.interMode = SERVOJTORQUE;
    servo.jtInterval = 0.008f;
    plan(servo);
    EXPECT_EQ(8, mpb.ci.count_0[5]);

    // A following move too short to matter runs until the belt window ends it.
    mcb.conveyorPara.conveyorTrack = 2;
    mcb.conveyorPara.followType = 1;
    plan(linearRequest(0, 0, 0));
    EXPECT_EQ(1000000, mpb.ci.count_0[0]);
}

TEST_F(PlannerSetupTest, CircleEndsWhereItStarts) {
    TRSF start = mpb.goalPos;
    MOTION_REQUEST r = linearRequest(0, 0, 0);
    r.interMode = CARTESIANCIRCLE;
    r.middlePos = start;
    r.middlePos.p.x += 50;
    r.middlePos.p.y += 50;
    r.middlePos2 = start;
    r.middlePos2.p.x += 100;
    // A goal off the circle is given on purpose: the planner has to replace it with the start
    // pose, and the joint target with the current joints.
    r.goalPos.p.z += 77;
    r.arcOpt.nbCircle = 1;
    ASSERT_EQ(0, plan(r));
    EXPECT_LT(posDiff(mpb.nextMotionRequest.goalPos, start), 1e-12);
    EXPECT_LT(maxJointDiff(mpb.nextMotionRequest.jointPos, mpb.jointPos), 1e-12);

    // Two equal middle points leave only two distinct points, which do not fix a circle.
    r.middlePos2 = r.middlePos;
    EXPECT_EQ(-1, plan(r));
    EXPECT_EQ((uint32_t)kxCtlCircleCmdPointNear, mcb.cmdPointError);
}

TEST_F(PlannerSetupTest, SlowerSynchronousExternalAxisStretchesTheLine) {
    MOTION_REQUEST r = linearRequest(100, 0, 0);
    // A reference, so the assignments below write straight into the request the planner reads from
    // mcb.
    EXAXIS_REQUEST &ex = mcb.exAxisControl.exAxisRequest;
    mcb.exAxisControl.exAxisNum = 1;
    ex.synFlag = 1;
    ex.exAxisTargetPos[0] = 400;
    ex.exAxisVel = 100;
    ex.exAxisAcc = 400;

    JMC_TIMES lineTime, axisTime;
    JMC_ACC_CART lineAcc;
    JMC_ACC_JNTS axisAcc;
    // The line as first planned, at the reduced speed of mode 1.
    double ratio = 50.0 / r.transVel;
    // The initialiser is positional, with acceleration before speed for translation and then for
    // rotation; a change in the struct's field order would swap limits silently.
    JMC_LIMITS_CART reduced = {r.transAccel * ratio, 50, r.rotAccel * ratio, r.rotVel * ratio, {0, 0, 0}, {0, 0, 0}};
    kxmcComputeCartLinMotion(&lineTime, &lineAcc, mpb.goalPos, r.goalPos, reduced);
    JMC_LIMITS_JNTS axisLimits;
    memset(&axisLimits, 0, sizeof axisLimits);
    JNTS from, to;
    memset(&from, 0, sizeof from);
    memset(&to, 0, sizeof to);
    for (int i = 0; i < 6; i++) {
        axisLimits.maxVel.v[i] = 100;
        axisLimits.maxAcc.v[i] = 400;
    }
    // The axis is modelled as joint 1 of a joint move, with the other five standing still. At
    // speed 100 the travel of 400 takes at least 4 s.
    to.v[0] = 400;
    kxmcComputeJointsLinMotion(&axisTime, &axisAcc, from, to, axisLimits);
    double tm = lineTime.tPs + lineTime.tCrs + lineTime.tNgt;
    double tx = axisTime.tPs + axisTime.tCrs + axisTime.tNgt;
    ASSERT_GT(tx, tm);

    mcb.reduceMode1Flag = 1;
    mcb.reduceMode1CartVel = 50;
    ASSERT_EQ(0, plan(r));
    // The stretch scales R's own limits; the reduced speed is not applied again.
    double k = tm / tx;
    // Stretching the time by 1/k multiplies speeds by k and accelerations by k²: with k = 0.5,
    // half the speed and a quarter of the acceleration.
    EXPECT_NEAR(r.transVel * k, mpb.limitsGoto.maxVel, 1e-6);
    EXPECT_NEAR(r.transAccel * k * k, mpb.limitsGoto.maxAcc, 1e-6);
    EXPECT_NEAR(r.rotVel * k, mpb.limitsGoto.maxVelRot, 1e-6);
    EXPECT_EQ(cyclesOf(mpb.nextTrjTime) + 1, mpb.ci.count_0[0]);
}

TEST_F(PlannerSetupTest, RequestsOutsideTheTablesAreRefusedWhole) {
    struct Case {
        const char *name;
        int mrType;
        int interMode;
        uint8_t weaveStart;
        uint8_t conveyorTrack;
        uint32_t error;
    };
    const Case cases[] = {
        {"tool outside its table", MotionCmd, JOINT, 0, 0, kxCtlPtpCmdPointError},
    };
    for (const Case &c : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        // Both fields live in mcb and outlast a case, so every row sets them.
        mcb.weldControl.weaveStart = c.weaveStart;
        mcb.conveyorPara.conveyorTrack = c.conveyorTrack;
        MOTION_REQUEST r = linearRequest(100, 0, 0);
        r.middlePos = r.goalPos;
        r.middlePos.p.y += 50;
        r.mrType = c.mrType;
        r.interMode = c.interMode;
        // The error column also selects the defect: a row expecting this error gets tool number
        // 300.
        if (c.error == kxCtlPtpCmdPointError) r.toolNum = 300;
        fillOtherQueues();
        EXPECT_EQ(-1, plan(r)) << c.name;
        EXPECT_EQ(c.error, mcb.cmdPointError) << c.name;
        EXPECT_EQ(0, mpb.hasNextMotionOn) << c.name;
        EXPECT_TRUE(allQueuesEmpty()) << c.name;
    }
}

}  // namespace
