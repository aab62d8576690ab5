/*
 * Checks which plan a sample at a given cycle count is taken from: the blend in near the start,
 * the move's own plan in the middle or the blend out near the end. Each test plans real motions
 * and blends, overwrites blend lengths with small odd numbers, and compares the sampler's result
 * with the matching evaluator called at an index worked out by hand. The planning steps write into
 * the shared mpb block, so their order matters.
 */
#include "online_fixture.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

class SampleTest : public OnlineTest {};

// Joint move B -> C with a planned blend in from A and out to D, forced to
// known blend lengths so that the windows fall on chosen counts.
TEST_F(SampleTest, JointWindowsPerJoint) {
    const JNTS a = kStartJoints(), b = joints(30, -20, 50, 10, 40, 20), c = joints(60, -30, 70, 0, 30, 40),
               d = joints(20, -40, 80, 10, 50, 0);
    // Has to come before the blends are computed: it clears jntBlendPar and fills in the jntTime
    // and nextJntTime that they are computed from.
    runningJointMoves(b, c, d, 20);
    JMC_TIMES tIn;
    JMC_ACC_JNTS accIn;
    kxmcComputeJointsLinMotion(&tIn, &accIn, a, b, mpb.limitsJnt);
    JNTS blend = joints(20, 20, 20, 20, 20, 20);
    kxmcComputeJointsBlending(&mpb.jntBlendPar, tIn, mpb.jntTime, a, b, c, accIn, mpb.jntAcc, blend, mpb.limitsJnt);
    kxmcComputeJointsBlending(&mpb.nextJntBlendPar, mpb.jntTime, mpb.nextJntTime, b, c, d, mpb.jntAcc,
                              mpb.nextJntAcc, blend, mpb.limitsJnt);
    const int N = 500;
    mpb.ci.count[0] = N;
    // Joints 1 to 5 keep zero lengths, so joint 1 shows that the windows are chosen for each joint
    // by itself.
    for (int j = 0; j < 6; j++) mpb.ci.blend[j] = mpb.ci.blend_0[j] = 0;
    mpb.ci.blend[0] = 7;     // h_in 3
    mpb.ci.blend_0[0] = 9;   // h_out 4
    const long pt2_0 = (long)mpb.jntBlendPar.nbjPt2[0], pt2_1 = (long)mpb.jntBlendPar.nbjPt2[1];

    auto blendIn = [](long k, int j) {
        JNTS o;
        kxmcComputeJointsBlendingAccVelPos(&o, mpb.jntBlendPar, k);
        return o.v[j];
    };
    auto own = [](long k, int j) {
        JNTS o;
        kxmcComputeJointsLinAccVelPos(&o, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc, k);
        return o.v[j];
    };
    auto blendOut = [](long k, int j) {
        JNTS o;
        kxmcComputeJointsBlendingAccVelPos(&o, mpb.nextJntBlendPar, k);
        return o.v[j];
    };
    // With h_in = 3, count 0 enters the blend in at index 3, and count 3 is the first on the own
    // plan, at index nbjPt2. The blend out starts past N - h_out = 496: count 496 is still own, at
    // 496 - 3 + nbjPt2, and count 497 takes index 1. Joint 1 adds its nbjPt2 even with no blend.
    struct Case {
        int n;
        double joint0, joint1;  // joint 1 has no blends
    } cases[] = {
        {0, blendIn(3, 0), own(0 + pt2_1, 1)},
        {2, blendIn(5, 0), own(2 + pt2_1, 1)},
        {3, own(pt2_0, 0), own(3 + pt2_1, 1)},
        {N - 4, own(N - 4 - 3 + pt2_0, 0), own(N - 4 + pt2_1, 1)},
        {N - 3, blendOut(1, 0), own(N - 3 + pt2_1, 1)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        double result[6] = {0, 0, 0, 0, 0, 0};
        EXPECT_EQ(0, getMotionCmdAtAnyNum_PTP(k.n, result));
        EXPECT_DOUBLE_EQ(k.joint0, result[0]);
        EXPECT_DOUBLE_EQ(k.joint1, result[1]);
    }
}

TEST_F(SampleTest, CartesianWindowsAndTypeMismatch) {
    const TRSF a = at(400, 0, 300), b = at(500, 0, 300), c = at(500, 80, 300), d = at(420, 80, 300);
    // Blend into B -> C planned at B, blend out planned at C.
    runningLine(a, b, 20);
    pendingLine(c);
    jmcLinLinBlendingProcess();
    ASSERT_GT(mpb.ci.blend_0[0], 0);
    // Copied now because the second blending run writes its blend out to the same nextTfBlendPar.
    JMC_CARTESIAN_BLEND_PARAMS in = mpb.nextTfBlendPar;
    runningLine(b, c, 20);
    // runningLine has just set lastInterMode to JOINT and zeroed tfBlendPar, so the blend in is
    // put back after it.
    mpb.lastInterMode = CARTESIANLIN;
    mpb.tfBlendPar = in;
    pendingLine(d);
    jmcLinLinBlendingProcess();
    ASSERT_GT(mpb.ci.blend_0[0], 0);
    mpb.ci.blend[0] = 7;
    mpb.ci.blend_0[0] = 9;
    const int N = mpb.ci.count[0];
    const long pt2 = (long)in.nbPt2;

    TRSF expected, result;
    struct Case {
        int n;
        int window;  // 0 in, 1 own, 2 out
        long k;
    } cases[] = {{0, 0, 3}, {2, 0, 5}, {3, 1, pt2}, {N - 4, 1, N - 4 - 3 + pt2}, {N - 3, 2, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        if (k.window == 0) kxmcComputeCartBlendingLinLinAccVelPos(&expected, mpb.tfBlendPar, k.k);
        if (k.window == 1) kxmcComputeCartLinAccVelPos(&expected, b, c, mpb.finalTrjTime, mpb.finalTrjAcc, k.k);
        if (k.window == 2) kxmcComputeCartBlendingLinLinAccVelPos(&expected, mpb.nextTfBlendPar, k.k);
        getMotionCmdAtAnyNum_LIN(b, c, k.n, &result);
        EXPECT_LT(posDiff(expected, result), 1e-9);
        EXPECT_NEAR(expected.n.x, result.n.x, 1e-12);
    }

    // Joint samples of a running line leave the result as it was.
    double joints6[6] = {1, 2, 3, 4, 5, 6};
    // Returns 0 as for a joint move, so the return value does not tell a caller that nothing was
    // written.
    EXPECT_EQ(0, getMotionCmdAtAnyNum_PTP(10, joints6));
    EXPECT_EQ(1, joints6[0]);
    EXPECT_EQ(6, joints6[5]);
}

}  // namespace

namespace {

TEST_F(SampleTest, ArcPosturePlanReplacesTheOrientationInTheOwnWindowOnly) {
    const TRSF a = at(350, 0, 300), s = at(400, 0, 300), m = at(450, 50, 300);
    TRSF e = at(500, 0, 300);
    rpyToTrsf(&e, 30, 10, 180);
    // Blend in from a line a -> s, planned at s.
    runningLine(a, s, 10);
    pendingArc(m, e);
    jmcLinArcBlendingProcess();
    ASSERT_GT(mpb.ci.blend_0[0], 0);
    const JMC_CARTESIAN_BLEND_PARAMS in = mpb.nextTfBlendPar;

    mpb.interMode = CARTESIANARC;
    mpb.lastInterMode = CARTESIANLIN;
    memset(&mpb.arcOpt, 0, sizeof mpb.arcOpt);
    kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, s, m, e, mpb.arcOpt, mpb.limitsGoto);
    const JMC_LIMITS_CART &l = mpb.limitsGoto;
    PVTinputParam p = {0, l.maxVel, 0, l.maxAcc, l.maxAcc, 0, l.maxVelRot, 0, l.maxAccRot, l.maxAccRot};
    kxmcArcCirclePosePlanning(s, m, e, 0, mpb.finalTrjTime, p, 1, mpb.cubicCoeff, &mpb.calcPVT);
    mcb.arccirclePostureStrategy = 1;
    // Clears the blend out planned above as well, which leaves a blend in followed by the own
    // window.
    memset(&mpb.ci, 0, sizeof mpb.ci);
    mpb.ci.count[0] = cyclesOf(mpb.finalTrjTime);
    mpb.ci.blend[0] = 7;
    mpb.tfBlendPar = in;

    // Count 200 lies past h_in = 3, so both plans are read at 200 - 3 + nbPt2; position and
    // posture share one index.
    const long k = 200 - 3 + (long)in.nbPt2;
    TRSF arc, posture, result;
    kxmcComputeCartArcAccVelPos(&arc, s, m, e, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, k);
    kxmcArcCirclePoseInterpolation(mpb.cubicCoeff, mpb.calcPVT, 1, (int)k, &posture);
    getMotionCmdAtAnyNum_ARC(s, m, e, 200, &result);
    // Without a difference here the checks below would pass whichever plan gave the orientation.
    ASSERT_GT(std::fabs(arc.n.x - posture.n.x) + std::fabs(arc.o.y - posture.o.y), 1e-6);  // the plans differ
    EXPECT_LT(posDiff(arc, result), 1e-9);
    EXPECT_DOUBLE_EQ(posture.n.x, result.n.x);
    EXPECT_DOUBLE_EQ(posture.o.y, result.o.y);
    EXPECT_DOUBLE_EQ(posture.a.z, result.a.z);

    TRSF blend;
    // Count 1 is still in the blend in, at index 3 + 1 = 4. There the blend gives the orientation
    // too, although arccirclePostureStrategy is still 1.
    kxmcComputeCartBlendingLinArcAccVelPos(&blend, mpb.tfBlendPar, 3 + 1);
    getMotionCmdAtAnyNum_ARC(s, m, e, 1, &result);
    EXPECT_LT(posDiff(blend, result), 1e-9);
    EXPECT_DOUBLE_EQ(blend.n.x, result.n.x);
    EXPECT_DOUBLE_EQ(blend.a.y, result.a.y);
}

}  // namespace
