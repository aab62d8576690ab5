/*
 * Drives queued moves through the control phase one cycle at a time and checks the command stream
 * as a whole: no step beyond the speed limits, and the goal reached. In each cycle the control
 * phase works on the shared mpb and mcb blocks, the solve step turns the current count into
 * joints, and the last step stores speed and position for the next cycle to find.
 */
#include "online_fixture.h"

namespace {

// The planner stepped cycle by cycle, with a solve phase that samples the
// running plan and its blends at the current count (joints directly, poses
// through inverse kinematics) and drives that follow the command exactly.
class SequenceTest : public OnlineTest {
protected:
    static void solve() {
        bool braking = mcb.slowDownPause.pauseRecordFlag == 1;
        // Braking has to go on while cycle is not 1, so a running record keeps the solver going; a
        // stop request holds the command either way.
        if (mcb.stopReq != 0 || (mpb.cycle != 1 && !braking)) return;
        if (mpb.interMode == JOINT) {
            getMotionCmdAtAnyNum_PTP(mpb.ci.c, mpb.jC.v);
            // Runs after the plan's sample because both write jC: in the other order the sample
            // would overwrite the braking position.
            slowDownPauseComputePos_Joint();
            mpb.tC = fk(mpb.jC);
        } else if (mpb.interMode == CARTESIANLIN) {
            TRSF s, e, pose;
            getMotionPreEndTrsfEndTrsf(&s, &e);
            pose = mpb.tC;
            getMotionCmdAtAnyNum_LIN(s, e, mpb.ci.c, &pose);
            unsigned long config = 0;
            // The last command serves as the reference, copied because jC is also the output.
            double ref[6];
            for (int i = 0; i < 6; i++) ref[i] = mpb.jC.v[i];
            ASSERT_EQ(0, newInvKinematics(1, ref, mpb.jC.v, pose, &config));
            mpb.tC = pose;
        }
    }
    // The move builders give a line its goal joints too; the joint move after
    // it is planned from them.
    static void withGoalJoints(MOTION_REQUEST &r) {
        unsigned long config = 0;
        double ref[6];
        for (int i = 0; i < 6; i++) ref[i] = mpb.jC.v[i];
        ASSERT_EQ(0, newInvKinematics(1, ref, r.jointPos.v, r.goalPos, &config));
    }
    static void stepArm() {
        controlPhase();
        solve();
        // Has to precede the update of jCLast, or the difference would be zero. The unit is
        // degrees per cycle: 0.05 means 50 deg/s.
        for (int i = 0; i < 6; i++) mpb.jCvelRaw.v[i] = mpb.jC.v[i] - mpb.jCLast.v[i];
        mpb.jCLast = mpb.jC;
        mpb.tCLast = mpb.tC;
        mpb.j6 = mpb.jC;
    }
};

TEST_F(SequenceTest, BlendedLinesIntoAJointMoveStayContinuous) {
    const JNTS goal = joints(20, -20, 50, 10, 30, 10);
    MOTION_REQUEST first = linearRequest(100, 0, 0);
    first.blendR = 20;
    withGoalJoints(first);
    queue(first);
    MOTION_REQUEST second = linearRequest(100, 80, 0);  // relative to the start pose
    second.blendR = 20;
    withGoalJoints(second);
    queue(second);
    queue(jointRequest(goal));

    const double maxJointStep = 180 * 0.001;  // default joint speed, one cycle
    double worstJoint = 0, worstTcp = 0;
    bool blended = false;
    int cycles = 0;
    TRSF lastTcp = mpb.tC;
    JNTS lastJ = mpb.jC;
    // The minimum of 5 cycles keeps an idle state at the start from ending the loop before the
    // queue is taken up.
    do {
        stepArm();
        // An ASSERT in solve() returns from solve() alone, so the loop has to look for the failure
        // itself.
        if (HasFatalFailure()) return;
        cycles++;
        if (mpb.interMode == CARTESIANLIN && mpb.ci.blend_0[0] > 0) blended = true;
        worstJoint = std::max(worstJoint, maxJointDiff(lastJ, mpb.jC));
        // The joint move is left out, as the lines' path speed does not bound its TCP.
        if (mpb.interMode == CARTESIANLIN)
            worstTcp = std::max(worstTcp, std::sqrt(std::pow(mpb.tC.p.x - lastTcp.p.x, 2) +
                                                    std::pow(mpb.tC.p.y - lastTcp.p.y, 2) +
                                                    std::pow(mpb.tC.p.z - lastTcp.p.z, 2)));
        lastJ = mpb.jC;
        lastTcp = mpb.tC;
    } while ((mpb.state != TGEN_IDLE || cycles < 5) && cycles < 20000);

    EXPECT_TRUE(blended);
    EXPECT_LT(cycles, 20000);
    EXPECT_LT(worstJoint, maxJointStep);
    // 200 mm/s is 0.2 mm per cycle; with the 5 % margin a step must stay below 0.21 mm.
    EXPECT_LT(worstTcp, 200 * 0.001 * 1.05);  // the lines' path speed
    EXPECT_LT(maxJointDiff(goal, mpb.jC), 1e-3);
}

TEST_F(SequenceTest, PausedJointMoveBrakesAlongItsPlanAndResumesToTheGoal) {
    const JNTS goal = joints(60, -10, 40, 30, 20, 40);
    queue(jointRequest(goal));
    const double maxJointStep = 180 * 0.001;
    double worst = 0;
    JNTS last = mpb.jC;
    auto run = [&](int n) {
        for (int i = 0; i < n; i++) {
            stepArm();
            worst = std::max(worst, maxJointDiff(last, mpb.jC));
            last = mpb.jC;
        }
    };
    run(300);
    mcb.pauseReq = 1;
    run(1);
    ASSERT_EQ(TGEN_PAUSE, mpb.state);
    ASSERT_EQ(1, mcb.slowDownPause.pauseRecordFlag);  // a decelerated pause
    double restAt[6];
    for (int i = 0; i < 6; i++) restAt[i] = mcb.slowDownPause.pauseEndPos_Joint[i];
    // Braking at the fixed time takes about 301 cycles, so 400 leave room for it to finish.
    run(400);
    EXPECT_EQ(1.0, mcb.slowDownPause.pauseDoneFlag);
    const JNTS atRest = mpb.jC;
    run(50);
    EXPECT_EQ(0, maxJointDiff(atRest, mpb.jC));
    for (int i = 0; i < 6; i++) EXPECT_NEAR(restAt[i], mpb.jC.v[i], 1e-3) << i;

    mcb.pauseReq = 0;
    int cycles = 0;
    do {
        run(1);
        cycles++;
    } while (mpb.state != TGEN_IDLE && cycles < 20000);
    EXPECT_LT(worst, maxJointStep);
    EXPECT_LT(maxJointDiff(goal, mpb.jC), 1e-3);
}

}  // namespace
