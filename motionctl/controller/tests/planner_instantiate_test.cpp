// Instantiation, completion and goal tracking, the delay line and the rings.

#include <atomic>
#include <thread>
#include <vector>

#include "basetools/sharedword.h"
#include "planner_fixture.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild_testhooks.h"

namespace {

// A move counted and numbered, as its append numbers it.
void countedMove(MOTION_REQUEST *mr)
{
    // After these two calls the request carries the shared count as just stepped: five calls after
    // a clear leave 5 in motionCmdNum. The threaded case and the seam case below both rest on
    // that.
    movebuild::countRequest(mr);
    movebuild::numberRequest(mr);
}

// Cases here mostly write planner fields by hand and call one planner function directly, without
// running whole cycles. The base fixture restores the shared blocks afterwards, so a case may
// leave them in any state.
class PlannerInstantiateTest : public PlannerTest {
protected:
    static TRSF pose(double x, double y, double z, double c) {
        TRSF t;
        unitTrsf(&t);
        // The fixed angles 10 and 5 keep the rotation general, so a product taken in the wrong
        // order or a transposed inverse shows up as a difference. The position is written after
        // the conversion and so is not affected by it.
        rpyToTrsf(&t, c, 10, 5);
        t.p.x = x;
        t.p.y = y;
        t.p.z = z;
        return t;
    }

    static TRSF product(const TRSF &a, const TRSF &b) {
        TRSF out;
        multTrsf(&out, &a, &b);
        return out;
    }

    static TRSF inverse(const TRSF &t) {
        TRSF out;
        invertTrsf(&out, &t);
        return out;
    }

    static double trsfDiff(const TRSF &a, const TRSF &b) {
        // Reads each transform as twelve consecutive doubles starting at n.x, so it depends on the
        // four vectors of TRSF lying next to each other, n first. The result is the largest single
        // difference, with direction components and positions held to the same limit.
        const double *x = &a.n.x, *y = &b.n.x;
        double m = 0;
        for (int i = 0; i < 12; i++) m = std::max(m, std::fabs(x[i] - y[i]));
        return m;
    }
};

TEST_F(PlannerInstantiateTest, GoalAndMiddlePosesBecomeFlangePosesByTheToolRule) {
    mpb.TOOLList[3] = pose(0, 0, 120, 30);
    mpb.TOOLList[25] = pose(10, 0, 80, 0);
    mpb.ETCPList[25] = pose(600, 100, 300, 90);
    MOTION_REQUEST r = linearRequest(0, 0, 0);
    // An arc is used because its middle pose has to go through the same conversion as its goal;
    // the line request only supplies plausible speeds.
    r.interMode = CARTESIANARC;
    r.goalPos = pose(400, 50, 300, 20);
    r.middlePos = pose(380, 80, 310, 10);

    // Tool 0 expects the request's poses unchanged, tool 3 is carried by the flange, and tool 25
    // has an entry in ETCPList as well and follows the rule for a TCP fixed in the cell.
    for (int tool : {0, 3, 25}) {
        r.toolNum = tool;
        // Placing the request here bypasses the queue and setupPendingMotion, so what is checked
        // comes from the instantiation alone.
        mpb.nextMotionRequest = r;
        instantiateMotionRequest(&mpb);
        TRSF goal = r.goalPos, middle = r.middlePos;
        if (tool == 3) {
            // The TCP pose is the flange pose times the tool, so the flange pose is the request's
            // pose times the inverse of the tool, multiplied on the right.
            goal = product(r.goalPos, inverse(mpb.TOOLList[3]));
            middle = product(r.middlePos, inverse(mpb.TOOLList[3]));
        } else if (tool == 25) {
            // The flange pose that puts the cell-fixed TCP at the request's pose.
            trsfToEndInBase(25, r.goalPos, &goal);
            trsfToEndInBase(25, r.middlePos, &middle);
        }
        EXPECT_LT(trsfDiff(mpb.goalPos, goal), 1e-9) << tool;
        EXPECT_LT(trsfDiff(mpb.middlePos, middle), 1e-9) << tool;
        // tC0 keeps the pose as requested, before any tool conversion, while goalPos holds the
        // flange pose.
        EXPECT_LT(trsfDiff(mpb.tC0, r.goalPos), 1e-12) << tool;
        EXPECT_EQ(tool, mpb.toolNum);
        EXPECT_EQ(0, mpb.hasNextMotionOn);
    }
}

TEST_F(PlannerInstantiateTest, CountOfAJointMoveIsItsLongestJointAndOfOtherMovesTheFirstCount) {
    struct Case {
        int interMode;
        int sigma;
    };
    // A streamed joint move counts like a joint move, but an external-axis move goes by the first
    // count in spite of the JOINT in its name.
    const Case cases[] = {{JOINT, 70}, {SERVOJOINT, 70}, {CARTESIANLIN, 40}, {TOOLLIN, 40}, {EXAXISJOINT, 40}};
    for (const Case &c : cases) {
        // The longest count, 70, is not in the first place, so the two rules give different
        // answers: 70 for the maximum, 40 for the first entry. The 69 at the end catches a search
        // that keeps the last large value.
        const int counts[6] = {40, 70, 10, 0, 5, 69};
        for (int i = 0; i < 6; i++) mpb.ci.count_0[i] = counts[i];
        MOTION_REQUEST r = jointRequest(mpb.jointPos);
        r.interMode = c.interMode;
        mpb.nextMotionRequest = r;
        // Leftovers of an earlier motion: the count of 33 and the expiring flag must both be back
        // at 0 once the new move has started.
        mpb.ci.c = 33;
        mpb.expiringCycles = 1;
        instantiateMotionRequest(&mpb);
        EXPECT_EQ(c.sigma, mpb.ci.sigma) << c.interMode;
        EXPECT_EQ(0, mpb.ci.c);
        EXPECT_EQ(1, mpb.cycle);
        EXPECT_EQ(1, mpb.motionHasTimeLimit);
        EXPECT_EQ(0, mpb.expiringCycles);
    }
}

TEST_F(PlannerInstantiateTest, BlendTimeAndArcOptionsAreTakenOnlyWhenPlannedForThisMove) {
    MOTION_REQUEST r = linearRequest(10, 0, 0);
    mpb.blendTau = 0.25;
    mpb.nextBlendTau = 0.75;
    // Blend counts of 0 and 1 both mean that no blend was planned: the count is still copied, but
    // blendTau stays at 0.25 and the 0.75 waiting in nextBlendTau is ignored.
    for (int blend : {0, 1}) {
        mpb.ci.blend_0[0] = blend;
        mpb.nextMotionRequest = r;
        instantiateMotionRequest(&mpb);
        EXPECT_EQ(0.25, mpb.blendTau) << blend;
        EXPECT_EQ(blend, mpb.ci.blend[0]);
    }
    mpb.ci.blend_0[0] = 40;
    mpb.nextMotionRequest = r;
    instantiateMotionRequest(&mpb);
    EXPECT_EQ(0.75, mpb.blendTau);
    EXPECT_EQ(40, mpb.ci.blend[0]);
    // The planned count is used up by the move that takes it; left at 40, it would make the
    // following move blend as well.
    EXPECT_EQ(0, mpb.ci.blend_0[0]);

    // A new-style spiral keeps the arc option and middle poses it had.
    mpb.arcOpt.nbCircle = 3;
    TRSF middle = mpb.middlePos;
    r.interMode = CARTESIANSPIRAL;
    r.newSpiralFlag = 1;
    r.newSpiralOpt.circleNum = 5;
    // The request differs from the block in both things that must be kept, 9 circles against 3 and
    // a middle pose 500 further along x, so a copy of either would be seen.
    r.arcOpt.nbCircle = 9;
    r.middlePos.p.x += 500;
    mpb.nextMotionRequest = r;
    instantiateMotionRequest(&mpb);
    EXPECT_EQ(3, mpb.arcOpt.nbCircle);
    EXPECT_EQ(5, mpb.newSpiralOpt.circleNum);
    EXPECT_LT(trsfDiff(mpb.middlePos, middle), 1e-12);
}

TEST_F(PlannerInstantiateTest, PlaybackTakesItsGoalFromTheLastRecordedSample) {
    // The request holds a bare pointer to this recording, so the recording must outlive the
    // instantiation.
    auto recording = std::make_unique<TPD>();
    memset(recording.get(), 0, sizeof(TPD));
    recording->num = 3;
    for (int k = 0; k < 3; k++) {
        TPDPOS &s = recording->tpdpos[k];
        // Joint 1 runs 10, 20, 30 over the three samples, so the goal must come from index num - 1
        // = 2. The request's own jointPos is the start pose with joint 1 at 0, which would give a
        // different goal.
        s.j1 = 10.0f * (k + 1);
        s.j2 = -30;
        s.j3 = 60;
        s.j5 = 45;
    }
    MOTION_REQUEST r = jointRequest(mpb.jointPos);
    r.mrType = TPDCmd;
    r.nextTPD = recording.get();
    mpb.ci.count_0[0] = 120;
    mpb.nextMotionRequest = r;
    instantiateMotionRequest(&mpb);
    JNTS expected = joints(30, -30, 60, 0, 45, 0);
    EXPECT_LT(maxJointDiff(mpb.jointPos, expected), 1e-6);
    EXPECT_LT(trsfDiff(mpb.goalPos, fk(expected)), 1e-6);
    EXPECT_EQ(TPDCmd, mpb.mpbType);
    EXPECT_EQ(120, mpb.ci.sigma);
    EXPECT_EQ(0, mpb.hasNextMotionOn);
}

TEST_F(PlannerInstantiateTest, IdleReSynchronisesTheGoalOnlyOnceTheArmHasReachedTheCommand) {
    struct Case {
        double offset;
        bool follows;
    };
    // The two offsets bracket the limit on a single joint. The fixture has posCmdDoneRange at 0.2,
    // yet 0.006 already keeps the old goal, so this limit is much finer than that range.
    const Case cases[] = {{0.004, true}, {0.006, false}};
    for (const Case &c : cases) {
        mpb.jC = joints(10, -20, 50, 0, 45, 0);
        mpb.tC = fk(mpb.jC);
        mpb.j6 = mpb.jC;
        mpb.j6.v[4] += c.offset;
        // The goal is put far from the command first, so that a goal which follows can be told
        // from one that was left alone.
        mpb.jointPos = joints(0, 0, 0, 0, 0, 0);
        unitTrsf(&mpb.goalPos);
        instantiateIdleState(&mpb);
        EXPECT_EQ(c.follows, maxJointDiff(mpb.jointPos, mpb.jC) < 1e-12) << c.offset;
        EXPECT_EQ(c.follows, posDiff(mpb.goalPos, mpb.tC) < 1e-9) << c.offset;
        EXPECT_EQ(0, mpb.motionHasTimeLimit);
        EXPECT_EQ(TARGET_B, mpb.targetType);
    }
    // A range that was never set is taken as 0.2.
    mpb.posCmdDoneRange = 0;
    instantiateIdleState(&mpb);
    EXPECT_DOUBLE_EQ(0.2, mpb.posCmdDoneRange);
}

TEST_F(PlannerInstantiateTest, AskedGoalUpdateIsCarriedOutOnceByTheCycleEvenBeforeTheArmSettles) {
    for (uint8_t streamAxes : {0, 1}) {
        mpb.jC = joints(10, -20, 50, 0, 45, 0);
        mpb.tC = fk(mpb.jC);
        mpb.j6 = joints(0, 0, 0, 0, 0, 0);  // far from the command: idle alone keeps the goal
        mpb.jointPos = joints(0, 0, 0, 0, 0, 0);
        unitTrsf(&mpb.goalPos);
        mpb.externalAxisPos[2] = 30;
        // Axis 3 of the stream starts at 0 while the real axis stands at 30, so the final value
        // tells whether the request also carried the axes over: 30 with streamAxes set, 0 without.
        mpb.servoJExAxisPos[2] = 0;
        serveGoalUpdateRequest(&mcb, &mpb);
        EXPECT_GT(maxJointDiff(mpb.jointPos, mpb.jC), 1.0) << "nothing was asked";

        jmcRequestGoalUpdate(streamAxes);
        EXPECT_GT(maxJointDiff(mpb.jointPos, mpb.jC), 1.0) << "the asking thread leaves the goal alone";
        serveGoalUpdateRequest(&mcb, &mpb);
        EXPECT_LT(maxJointDiff(mpb.jointPos, mpb.jC), 1e-12) << int(streamAxes);
        EXPECT_LT(posDiff(mpb.goalPos, mpb.tC), 1e-9) << int(streamAxes);
        EXPECT_EQ(streamAxes ? 30.0f : 0.0f, mpb.servoJExAxisPos[2]);

        // The goal is spoiled again without a new request; it has to stay spoiled, which shows
        // that serving the request also cleared it.
        mpb.jointPos = joints(0, 0, 0, 0, 0, 0);
        serveGoalUpdateRequest(&mcb, &mpb);
        EXPECT_GT(maxJointDiff(mpb.jointPos, mpb.jC), 1.0) << "one request, one update";
    }
}

TEST_F(PlannerInstantiateTest, LeavingAPauseRestoresTheSavedGoalButNotAnOlderCount) {
    mpb.goalPos = pose(1, 2, 3, 0);
    // A pause forces this flag to 1, so starting from 0 shows that the resume brings back the
    // saved value and does not just leave the forced one.
    mpb.targetFixed = 0;
    mpb.ci.c = 200;
    mcb.slowDownPause.pauseRecordFlag = 1;
    mcb.slowDownPause.pauseRecordNum = 260;  // where the braking ended
    instantiatePauseState(&mpb);
    EXPECT_EQ(260, mpb.ci.c);
    // The recorded count replaces the 200 in the saved copy too, so both agree on where the arm
    // really stopped.
    EXPECT_EQ(260, mpb.SAVEci.c);
    EXPECT_EQ(1, mpb.targetFixed);
    EXPECT_EQ(0, mpb.cycle);

    mpb.goalPos = pose(9, 9, 9, 0);
    // The goal is restored from the saved copy but the count is not: putting back 260 here would
    // jump past the 110 counts that the new plan still has to run.
    mpb.ci.c = 150;  // re-planned by the resume
    clearPauseState(&mpb);
    EXPECT_EQ(1.0, mpb.goalPos.p.x);
    EXPECT_EQ(0, mpb.targetFixed);
    EXPECT_EQ(150, mpb.ci.c);
    // The count advances only while cycle is 1, so the resume must set it again or the motion
    // would stand still.
    EXPECT_EQ(1, mpb.cycle);
    EXPECT_EQ(TARGET_KNOWN, mpb.targetType);
}

TEST_F(PlannerInstantiateTest, MotionEndResetsTheCountsAndCountsDownPlaybacks) {
    mpb.ci.c = 57;
    mpb.ci.sigma = 60;
    mpb.cycle = 1;
    mpb.jC = joints(1, 2, 3, 4, 5, 6);
    mpb.mpbType = TPDCmd;
    tpdControl.TPDMRNum = 0;
    motionDoneResetPara(&mpb);
    EXPECT_EQ(0, mpb.ci.c);
    EXPECT_EQ(0, mpb.ci.sigma);
    EXPECT_EQ(0, mpb.cycle);
    EXPECT_EQ(1, mpb.expiringCycles);
    EXPECT_EQ(ON_NORMAL, mpb.finishCode);
    // The command at the end becomes the start value jC0.
    EXPECT_LT(maxJointDiff(mpb.jC0, mpb.jC), 1e-12);
    // With no playback outstanding the counter stays at 0 and does not go negative; the second
    // call, starting from 2, takes it to 1.
    EXPECT_EQ(0, tpdControl.TPDMRNum);
    tpdControl.TPDMRNum = 2;
    motionDoneResetPara(&mpb);
    EXPECT_EQ(1, tpdControl.TPDMRNum);
}

TEST_F(PlannerInstantiateTest, OutputsDeferredToTheMotionEndSwitchAtTheEndOfAnyMotion) {
    mpb.setAOBlend = 1;
    mpb.setAOBlendNO = 1;
    // The value waits in the parameter block until a completion copies it to the output record,
    // and the flag and channel number above say that it is due.
    mpb.dacOutput[1] = 2048;
    mpb.curLineSave = 42;
    mpb.currentLine = 5;

    // The completion of a start from idle or from a pause ends no motion.
    for (int from : {TGEN_IDLE, TGEN_PAUSE}) {
        // lastState decides here: coming from idle or pause, the completion leaves the output, its
        // flag and the saved line number untouched.
        mpb.lastState = from;
        doCompletion(&mcb, &mpb);
        EXPECT_EQ(0, howOutputBuf.dacOutput[1]) << from;
        EXPECT_EQ(1, mpb.setAOBlend) << from;
        EXPECT_EQ(42, mpb.curLineSave) << from;
    }

    // A motion that ends with no blend into a next one switches them.
    mpb.lastState = TGEN_SERVICE;
    mpb.updateBlending = 0;
    doCompletion(&mcb, &mpb);
    EXPECT_EQ(2048, howOutputBuf.dacOutput[1]);
    EXPECT_EQ(0, mpb.setAOBlend);
    EXPECT_EQ(42, mpb.currentLine);
    EXPECT_EQ(0, mpb.curLineSave);

    mpb.setExtDOBlend = 1;
    mpb.setExtDOBlendNO = 7;
    // The word has its highest and lowest of sixteen bits set, so a copy narrowed to a byte would
    // not compare equal.
    mpb.extPioOutput[7] = 0x8001;
    mpb.curLineSave = 43;
    // The first motion end ran with updateBlending at 0 and this one runs with 1; the deferred
    // output and the line number must be handed over in both.
    mpb.updateBlending = 1;
    doCompletion(&mcb, &mpb);
    EXPECT_EQ(0x8001, howOutputBuf.extPioOutput[7]);
    EXPECT_EQ(0, mpb.setExtDOBlend);
    EXPECT_EQ(43, mpb.currentLine);

    // A channel outside the output record is not written past it.
    mpb.setExtAOBlend = 1;
    mpb.setExtAOBlendNO = 4;
    // The two earlier outputs have already cleared their flags, so only the out-of-range one is
    // pending and the whole record must compare equal afterwards.
    HOW_OUTPUT_BUF before = howOutputBuf;
    doCompletion(&mcb, &mpb);
    EXPECT_EQ(0, memcmp(&before, &howOutputBuf, sizeof before));
}

TEST_F(PlannerInstantiateTest, BlendIntoThePendingMotionStartsOnceAndAStopDropsIt) {
    // The pending motion is only flagged, with no request behind it; a nonzero nextCount is the
    // mark that the blend has been decided.
    mpb.hasNextMotionOn = 1;
    mpb.nextCount = 0;
    mpb.updateBlending = 1;
    monitorPendingMotion(&mcb, &mpb);
    const int decided = mpb.nextCount;
    monitorPendingMotion(&mcb, &mpb);
    EXPECT_NE(0, decided);
    EXPECT_EQ(decided, mpb.nextCount);  // taken once

    MOTION_REQUEST r = jointRequest(mpb.jointPos);
    jmcMqAddToTail(&r);
    // With a stop requested, the monitor drops the pending motion, empties the queue and sets
    // updateBlending back to 1, so nothing queued before the stop can start after it.
    mcb.stopReq = 1;
    mpb.updateBlending = 0;
    monitorPendingMotion(&mcb, &mpb);
    EXPECT_EQ(0, mpb.hasNextMotionOn);
    EXPECT_EQ(1, mpb.updateBlending);
    EXPECT_EQ(0, jmcMqLength());
}

TEST_F(PlannerInstantiateTest, WeldTrackedMotionEndsAfterASecondWithoutSeamPoints) {
    mcb.weldControl.weldTrack = 1;
    mpb.cycle = 1;
    // Earlier calls may have counted already: run to the first trip.
    int calls = 0;
    // The empty-cycle counter is not among the things the fixture resets, so its value is unknown
    // here. The first trip brings it to a known start, and the limit of 2000 ends the loop if no
    // trip ever comes.
    while (mcb.cmdPointError == kxCtlCmdPointOK && calls < 2000) {
        laserCmdEmptyJudge();
        calls++;
    }
    ASSERT_LE(calls, 1001);
    // The trip has set the error and cleared cycle, so both are put back before the exact count:
    // 1000 calls pass and the next one trips.
    mcb.cmdPointError = kxCtlCmdPointOK;
    mpb.cycle = 1;
    for (int i = 0; i < 1000; i++) laserCmdEmptyJudge();
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_EQ(1, mpb.cycle);
    laserCmdEmptyJudge();
    EXPECT_EQ((uint32_t)kxCtlLaserCmdEmptyError, mcb.cmdPointError);
    EXPECT_EQ(0, mpb.cycle);
    EXPECT_EQ(ON_NORMAL, mpb.finishCode);
}

TEST_F(PlannerInstantiateTest, JointCommandIsDelayedByFourCyclesAndARefreshRefills) {
    double in[6] = {}, out[6] = {};
    in[0] = 100;
    // A refresh fills the whole line with the present input and returns it at once, so the old
    // values cannot reach the drives.
    jointCmdDelayProcess(1, in, out);
    EXPECT_EQ(100, out[0]);
    std::vector<double> seen;
    for (int t = 1; t <= 8; t++) {
        in[0] = 100 + t;
        jointCmdDelayProcess(0, in, out);
        seen.push_back(out[0]);
    }
    // The inputs are 101 to 108. The first four outputs still come from the refill with 100, then
    // the input of cycle 1 appears in cycle 5, and so on up to 104 in cycle 8.
    const std::vector<double> expected = {100, 100, 100, 100, 101, 102, 103, 104};
    EXPECT_EQ(expected, seen);
    in[0] = 7;
    jointCmdDelayProcess(1, in, out);
    EXPECT_EQ(7, out[0]);
    in[0] = 8;
    // The values 105 to 108 were still in the line before the refresh; getting 7 here shows that
    // they were dropped.
    jointCmdDelayProcess(0, in, out);
    EXPECT_EQ(7, out[0]);
}

// The four rings share their behaviour: 255 usable slots, first in first
// out, and refusals that leave the ring as it was.
template <typename Record>
void checkRing(const char *name, int (*clear)(void), int (*length)(void), int (*isFull)(void),
               int (*add)(Record), int (*take)(Record *), int &(*keyOf)(Record &)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(1, clear());
    Record r;
    memset(&r, 0, sizeof r);
    EXPECT_EQ(-1, take(&r));
    for (int i = 0; i < 255; i++) {
        keyOf(r) = i;
        // A failed ASSERT leaves only this helper, so the caller still goes on to the next ring.
        ASSERT_EQ(0, add(r));
    }
    EXPECT_EQ(1, isFull());
    EXPECT_EQ(255, length());
    // The refused record has a key outside 0 to 254, so it would stand out in the drain below if
    // it had been stored.
    keyOf(r) = 999;
    EXPECT_EQ(-1, add(r));
    for (int i = 0; i < 255; i++) {
        ASSERT_EQ(0, take(&r));
        EXPECT_EQ(i, keyOf(r));
    }
    EXPECT_EQ(0, length());
    EXPECT_EQ(-1, take(&r));
}

// The key comes back as a reference, so the shared check can both write and read it without
// knowing the record type.
int &ioKey(SOFTPLC_IO_REQUEST &r) { return r.no; }
int &ctKey(CONVEYOR_REQUEST &r) { return r.objDetectCount; }

TEST_F(PlannerInstantiateTest, RingsHoldTwoHundredFiftyFiveRecordsInOrder) {
    checkRing<SOFTPLC_IO_REQUEST>("ioq", jmcIOqClear, jmcIOqLength, jmcIOqIsFull, jmcIOqAddToTail,
                                  jmcIOqGetAtHead, ioKey);
    checkRing<CONVEYOR_REQUEST>("ctq", jmcCtqClear, jmcCtqLength, jmcCtqIsFull, jmcCtqAddToTail,
                                jmcCtqGetAtHead, ctKey);

    // External-axis and streamed-record rings, across the wrap of the indices.
    EXAXIS_REQUEST er = {};
    SERVOJPARA_REQUEST sp = {};
    // 300 rounds exceed the 255 slots. The external-axis ring gives back each record at once and
    // so runs past its index wrap, while the streamed ring is never drained and refuses rounds 255
    // to 299.
    for (int i = 0; i < 300; i++) {
        er.exAxisVel = i;
        sp.servoJCmdNum = (uint64_t)i;
        ASSERT_EQ(0, jmcExqAddToTail(er));
        ASSERT_EQ(i < 255 ? 0 : -1, jmcServoJParaqAddToTail(sp));
        ASSERT_EQ(0, jmcExqGetAtHead(&er));
        ASSERT_EQ(i, er.exAxisVel);
    }
    EXPECT_EQ(1, jmcExqIsEmpty());
    EXPECT_EQ(1, jmcServoJParaqIsFull());
    SERVOJPARA_REQUEST seen;
    // Reading at a position does not remove the record: the length is still 255 after the reads.
    // Valid positions run from 0 to length - 1.
    EXPECT_EQ(0, jmcServoJParaqReadAtN(&seen, 254));
    EXPECT_EQ(254u, seen.servoJCmdNum);
    EXPECT_EQ(-1, jmcServoJParaqReadAtN(&seen, 255));
    EXPECT_EQ(0, jmcServoJParaqReadAtN(&seen, 0));
    EXPECT_EQ(255, jmcServoJParaqLength());

    // Streamed records are refused while hand guiding.
    jmcServoJParaqClear();
    // The ring has just been emptied, so the refusal below can come only from the drag state and
    // not from a full ring.
    mpb.state = TGEN_DRAG;
    EXPECT_EQ(-1, jmcServoJParaqAddToTail(sp));
    EXPECT_EQ(1, jmcServoJParaqIsEmpty());

    // Emptying the IO ring also ends an input wait and the command count.
    mcb.sPLCInFlag = 1;
    mcb.softPLCIOControl.motionCmdNum = 12;
    jmcIOqClear();
    EXPECT_EQ(-1, mcb.sPLCInFlag);
    EXPECT_EQ(0, mcb.softPLCIOControl.motionCmdNum);
}

// The program thread numbers its moves and polls its input wait while the
// motion thread's stops empty the IO ring, restart the count and end the
// wait: after the last stop the count starts again at 1. No clear is lost
// under an increment: right after a clear the count holds at most the moves
// counted since (and the one being counted), however the two interleave.
TEST_F(PlannerInstantiateTest, MovesAreCountedWhileAStopClearsTheCount)
{
    jmcIOqClear();
    constexpr long kMoves = 4000000;
    std::atomic<long> counted{0};
    std::atomic<bool> stop{false};
    // These need no atomics: the stop thread alone writes them, and the test reads them after the
    // join.
    long clears = 0, lostClears = 0;
    std::thread stops([&] {
        long lastClear = 0;
        while (!stop.load()) {
            // A few moves counted between two clears, so that a lost clear
            // leaves more than one behind.
            if (counted.load() < lastClear + 8) {
                std::this_thread::yield();
                continue;
            }
            // The three reads must keep this order around the clear. With before = 100 and after =
            // 103, at most 4 moves may be left: three published and one counted but not yet
            // published. A lost clear leaves at least the 8 moves waited for on top, which breaks
            // the bound.
            const long before = counted.load();
            jmcIOqClear();
            const int left = SharedLoad(mcb.softPLCIOControl.motionCmdNum);
            const long after = counted.load();
            if (left > after - before + 1) ++lostClears;
            ++clears;
            lastClear = after;
        }
    });
    MOTION_REQUEST mr = {};
    int outOfRange = 0, waitNotEnded = 0;
    for (long i = 0; i < kMoves; ++i) {
        countedMove(&mr);
        counted.store(i + 1);
        // A number is taken after its own step, so even straight after a clear it is at least 1,
        // and without clears it could reach i + 1 at most.
        if (mr.motionCmdNum > i + 1 || mr.motionCmdNum < 1) ++outOfRange;
        if (jmcGetSoftPLCInFlag() != -1) ++waitNotEnded;
    }
    // The thread is joined before the last clear, so no other clear can fall between it and the
    // final count.
    stop = true;
    stops.join();
    EXPECT_EQ(0, outOfRange);
    EXPECT_EQ(0, waitNotEnded);
    EXPECT_EQ(0, lostClears) << "of " << clears << " clears";
    jmcIOqClear();
    countedMove(&mr);
    EXPECT_EQ(1, mr.motionCmdNum);
}

// A stop's clear set at each place of one count, the count stepped by hand:
// a clear that falls between the count's read and its store is not lost.
int s_countSeamCalls = 0;
bool s_clearInSeam = false;

void clearOnceInTheCount()
{
    ++s_countSeamCalls;
    if (s_clearInSeam) {
        // Disarmed before clearing, so a count that runs the hook more than once still meets
        // exactly one clear.
        s_clearInSeam = false;
        jmcIOqClear();
    }
}

TEST_F(PlannerInstantiateTest, AClearBetweenTheCountsReadAndItsStoreIsKept)
{
    // The sixth move gets 6 if nothing intervenes. When the clear falls after the 5 has been read,
    // storing 6 would undo it, so the count has to start over from 0 and give 1.
    struct Case {
        const char *where;
        bool clearBefore, clearBetween;
        int counted;  // the number the sixth move gets
    } cases[] = {
        {"no clear", false, false, 6},
        {"clear before the count", true, false, 1},
        {"clear between read and store", false, true, 1},
    };
    // Removes the hook on every way out, including a failed ASSERT, so later cases do not run with
    // it.
    struct SeamOff {
        ~SeamOff() { movebuild::setCountSeamForTest(nullptr); }
    } seamOff;
    movebuild::setCountSeamForTest(clearOnceInTheCount);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        jmcIOqClear();
        MOTION_REQUEST mr = {};
        for (int i = 0; i < 5; ++i) countedMove(&mr);
        ASSERT_EQ(5, mr.motionCmdNum);
        if (c.clearBefore) jmcIOqClear();
        // Armed after the first five moves, because the hook runs during those as well and would
        // use up the clear too early.
        s_clearInSeam = c.clearBetween;
        s_countSeamCalls = 0;
        countedMove(&mr);
        ASSERT_GE(s_countSeamCalls, 1) << "the count no longer runs its seam";
        // A flag still set would mean that the clear never took place, and the expected number
        // would prove nothing.
        EXPECT_FALSE(s_clearInSeam);
        EXPECT_EQ(c.counted, mr.motionCmdNum);
        EXPECT_EQ(c.counted, SharedLoad(mcb.softPLCIOControl.motionCmdNum));
    }
}

}  // namespace
