// Lines whose pose is not the plain profile: conveyor catch, raise and
// follow segments, the seam approach and the weave modes.

#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/planning/jmcconveyor.h"
#include "planner_fixture.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Plans a 100 mm line along x with the belt running along y, so a belt correction and the line's
// own progress show up on different axes. One encoder count is 100 / 10000 = 0.01 mm of belt.
class LinModifierTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        start = mpb.goalPos;
        end = start;
        end.p.x += 100;
        JMC_LIMITS_CART l = {};
        l.maxVel = 200;
        l.maxAcc = 1000;
        l.maxVelRot = 90;
        l.maxAccRot = 360;
        limits = l;
        kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, end, limits);
        CONVEYOR_PARA &c = mcb.conveyorPara;
        c.resolution = 10000;
        c.encoderLead = 100;
        unitTrsf(&c.pointA);
        unitTrsf(&c.pointB);
        c.pointB.p.y = 500;  // the belt runs along base y
        memset(&howInputBuf, 0, sizeof howInputBuf);
        jmcInputStateReset();  // no debounced input accepted that the cleared image lacks
    }

    // The unmodified line at index n, read with the times mpb holds at the moment of the call; a
    // test that plans again gets the new profile.
    static TRSF plainAt(const TRSF &s, const TRSF &e, long n) {
        TRSF t;
        kxmcComputeCartLinAccVelPos(&t, s, e, mpb.finalTrjTime, mpb.finalTrjAcc, n);
        return t;
    }

    TRSF start, end;
    JMC_LIMITS_CART limits;
};

TEST_F(LinModifierTest, CatchSegmentIsCorrectedForTheBeltSpeedError) {
    CONVEYOR_PARA &c = mcb.conveyorPara;
    c.conveyorTrack = 1;
    c.objCatch = 0;
    c.catchPointCyrVel = 100;
    c.conveyorSpeed = 10500;  // 105 mm/s measured
    // Plans the catch for the expected belt speed of 100 mm/s; the cycles then have to make up the
    // difference to the measured speed.
    conveyorTrackStartMotion(start, end, limits, 100, &mpb.finalTrjTime, &mpb.finalTrjAcc);
    TRSF cur = start;
    for (long n = 0; n < 200; n++) ASSERT_EQ(0, jmcLinConveyorCycle(start, end, n, &cur));
    TRSF plain;
    conveyorTrackStartComputeAccVelPos(start, end, mpb.finalTrjTime, mpb.finalTrjAcc, 199, &plain);
    // The belt is 5 mm/s faster than planned, which adds 0.005 mm in each 1 ms cycle. Indexes 0 to
    // 199 are 200 cycles, hence 1.0 mm along y; the sum builds up call by call, so no index may be
    // left out.
    EXPECT_NEAR(1.0, cur.p.y - plain.p.y, 1e-9);
    EXPECT_NEAR(0, cur.p.x - plain.p.x, 1e-9);
    // A new segment starts its correction again.
    jmcLinConveyorCycle(start, end, 0, &cur);
    conveyorTrackStartComputeAccVelPos(start, end, mpb.finalTrjTime, mpb.finalTrjAcc, 0, &plain);
    // Index 0 clears the sum and already adds its own share, so one step of 0.005 mm is left
    // rather than zero.
    EXPECT_NEAR(0.005, cur.p.y - plain.p.y, 1e-9);
}

TEST_F(LinModifierTest, RaiseSegmentIsCorrectedAlongItsOwnDirectionUnlessItHasNone) {
    CONVEYOR_PARA &c = mcb.conveyorPara;
    c.conveyorTrack = 1;
    c.objCatch = 2;
    c.raisePointCyrVel = 100;
    c.conveyorSpeed = 10500;
    const struct {
        const char *name;
        TRSF goal;
        double shiftX;
    } cases[] = {{"along x", end, 0.1}, {"no length", start, 0}};
    // Twenty cycles of 0.005 mm give 0.1 mm along the segment, here x, although the belt runs
    // along y. A segment whose goal equals its start has no direction to correct along, so its
    // shift has to stay 0.
    for (const auto &k : cases) {
        conveyorSyncMotion(start, k.goal, limits, &mpb.finalTrjTime, &mpb.finalTrjAcc);
        TRSF cur = start;
        for (long n = 0; n < 20; n++) jmcLinConveyorCycle(start, k.goal, n, &cur);
        TRSF plain;
        conveyorSyncMotionComputeAccVelPos(start, k.goal, mpb.finalTrjTime, mpb.finalTrjAcc, 19, &plain);
        EXPECT_NEAR(k.shiftX, cur.p.x - plain.p.x, 1e-9) << k.name;
        EXPECT_NEAR(0, cur.p.y - plain.p.y, 1e-9) << k.name;
    }
}

TEST_F(LinModifierTest, FollowModeShiftsOnlyTheChosenAxisByTheBeltTravel) {
    CONVEYOR_PARA &c = mcb.conveyorPara;
    c.conveyorTrack = 2;
    c.followType = 1;
    c.workPieceAxis = 1;
    // The second start lies 2000 counts below the largest 32-bit value, so adding 5000 wraps the
    // stored position to -2147480649. Only a difference taken modulo 2^32 still gives 5000 counts,
    // or 50 mm. The sum is formed in 64 bits so that the test itself does not overflow.
    const int64_t starts[] = {1000, 2147483647LL - 2000};  // far from and across the counter's wrap
    for (int64_t s : starts) {
        c.followStartEncoderPos = (int32_t)(uint32_t)s;
        c.encoderPos = (int32_t)(uint32_t)(s + 5000);  // 50 mm of belt
        TRSF cur = start;
        jmcLinConveyorCycle(start, end, 300, &cur);
        const TRSF plain = plainAt(start, end, 300);
        EXPECT_NEAR(50, cur.p.y - plain.p.y, 1e-6) << s;
        EXPECT_NEAR(0, cur.p.x - plain.p.x, 1e-12) << s;
        EXPECT_NEAR(0, cur.p.z - plain.p.z, 1e-12) << s;
    }
}

TEST_F(LinModifierTest, SeamApproachMovesEnabledAxesByTheTravelAlongXAndNothingWhileRecording) {
    EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    ex.exAxisNum = 3;
    ex.exAxisEnableState[0] = ex.exAxisEnableState[1] = 1;
    for (int i = 0; i < 4; i++) {
        // Each axis gets its own start position, and -1 marks an output that was never written.
        ex.exAxisRequest.exAxisStartPos[i] = 10.0 * (i + 1);
        how.auxAngSet[i] = -1;
    }
    // Begins at the line's end, so sampling index 5, which lies near the start, would visibly
    // change the pose.
    TRSF held = end;
    mcb.weldControl.weldRecord = 1;
    jmcLinSeamApproachCycle(start, end, 5, &held);
    EXPECT_EQ(end.p.x, held.p.x);  // nothing sampled
    EXPECT_EQ(-1.0f, how.auxAngSet[0]);

    mcb.weldControl.weldRecord = 0;
    TRSF cur = end;
    jmcLinSeamApproachCycle(start, end, 5, &cur);
    const float travel = (float)(cur.p.x - start.p.x);
    EXPECT_FLOAT_EQ(10 + travel, how.auxAngSet[0]);
    EXPECT_FLOAT_EQ(20 + travel, how.auxAngSet[1]);
    // The third axis is counted in exAxisNum but not enabled, so its output keeps the marker.
    EXPECT_EQ(-1.0f, how.auxAngSet[2]);
}

// The weave frame is solved for this line before the first cycle, because both the modifiers and
// the expected value below work in it.
TEST_F(LinModifierTest, WeaveModesShadowAndPreSimulation) {
    WEAVE_PARA &w = mcb.weavePara;
    w.weaveType = 0;
    w.weaveFrequency = 2;
    w.weaveIncStayTime = 1;
    w.weaveRange = 3;
    kxmcitSolveWeaveTcfAuto(&mpb.finalWeaveInBase, start.a, start, end);
    mcb.weldControl.weaveStart = 2;
    const TRSF plain = plainAt(start, end, 0);
    TRSF cur = plain, sim = plain;
    for (long n = 0; n <= 120; n++) {
        // The modifiers change the pose in place, so each cycle gets a freshly sampled line point;
        // index 0 begins the sequence and the following ones run without gaps.
        cur = plainAt(start, end, n);
        jmcLinWeldModifiers(start, end, (int)n, n, &cur, &sim);
    }
    const TRSF at120 = plainAt(start, end, 120);
    EXPECT_EQ(at120.p.y, cur.p.y);  // the arm keeps to the plain line
    // Adds the y and z offsets because the weave may lie in either direction.
    EXPECT_GT(std::fabs(sim.p.y - at120.p.y) + std::fabs(sim.p.z - at120.p.z), 0.5);  // only the simulation weaves

    // Pre-simulation at point index 10 weaves and checks path points 50 to
    // 54 with the arm held at the start.
    mcb.weldControl.weaveStart = 3;
    for (long n = 0; n <= 10; n++) {
        cur = plainAt(start, end, n);
        jmcLinWeldModifiers(start, end, (int)n, n, &cur, &sim);
    }
    EXPECT_EQ(start.p.x, cur.p.x);
    // Rebuilds the last simulated point by hand: start, end and path point 54 go into the weave
    // frame, the sine weave is applied there, and the result returns to base. Each cycle covers
    // five path points, so index 10 covers 50 to 54 and leaves 54 in sim.
    TRSF invWeave, startP, endP, curP, woven, expected;
    invertTrsf(&invWeave, &mpb.finalWeaveInBase);
    const TRSF p54 = plainAt(start, end, 54);
    multTrsf(&startP, &invWeave, &start);
    multTrsf(&endP, &invWeave, &end);
    multTrsf(&curP, &invWeave, &p54);
    WEAVE_STATUS status = {};
    kxmcitWeaveSineComputeAccVelPosLIN(w, w, 0, startP, endP, curP, mpb.finalTrjTime, 54, &woven, &status);
    multTrsf(&expected, &mpb.finalWeaveInBase, &woven);
    EXPECT_NEAR(expected.p.x, sim.p.x, 1e-9);
    EXPECT_NEAR(expected.p.y, sim.p.y, 1e-9);
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);

    // A woven point beyond a joint limit is reported; the cycle goes on.
    jlc.jmax[0] = mpb.jC.v[0] - 1;
    jmcLinWeldModifiers(start, end, 11, 11, &cur, &sim);
    EXPECT_EQ((uint32_t)kxCtlWeaveSimLimitError, mcb.cmdPointError);
}

TEST_F(LinModifierTest, TrackingCurrentIsTheInputOnFiveHundredAmperesFullScale) {
    mcb.arcWeldTraceChannel = 2;
    howInputBuf.extAdcInput[2] = 2047;
    // 2047 * 500 / 4095 is 249.94, and the expected 249 shows that the fraction is cut off, not
    // rounded. Full scale, 4095, gives exactly 500.
    EXPECT_EQ(249.0, jmcWeldTraceCurrent());
    howInputBuf.extAdcInput[2] = 4095;
    EXPECT_EQ(500.0, jmcWeldTraceCurrent());
    mcb.arcWeldTraceChannel = 4;  // no such input
    EXPECT_EQ(0.0, jmcWeldTraceCurrent());
}

}  // namespace
