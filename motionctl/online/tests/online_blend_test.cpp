/*
 * Checks how the blending calls decide the corner between the running move and the pending one,
 * for Cartesian and joint moves. Each case loads both moves into the shared mpb block, makes one
 * blending call and reads the outcome back from the same block. An accepted corner shortens the
 * running move's counts and sets updateBlending, while a refused one leaves the blend lengths at
 * zero and nextCount at 1. The last test covers the call that closes a corner without blending.
 */
#include "online_fixture.h"

namespace {

class BlendTest : public OnlineTest {};

void expectRefused() {
    EXPECT_EQ(0, mpb.ci.blend_0[0]);
    EXPECT_EQ(0u, mpb.nextTfBlendPar.nbPt1);
    EXPECT_EQ(0.0, mpb.nextTfBlendPar.blendtime);
    EXPECT_EQ(0, mpb.updateBlending);
    EXPECT_EQ(1, mpb.nextCount);
}

// Corner at B of a 100 mm line followed by a 60 mm one: half the shorter is 30.
TEST_F(BlendTest, CartesianCornerAcceptTable) {
    const TRSF a = at(400, 0, 300), b = at(500, 0, 300), c = at(500, 60, 300);
    struct Case {
        const char *what;
        double blendR;
        bool arc;
        uint8_t arcStrategy;
        bool back;
        int cycle;
        bool blends;
    } cases[] = {
        {"radius below the minimum", 0.0009, false, 0, false, 0, false},
        {"minimum radius", 0.001, false, 0, false, 0, true},
        {"half the shorter segment", 30.0, false, 0, false, 0, true},
        {"beyond half the shorter segment", 30.01, false, 0, false, 0, false},
        {"line back to its start", 10, false, 0, true, 0, false},
        {"arc back to the start is not a reversal", 10, true, 0, true, 0, true},
        {"arc posture strategy leaves line-arc corners", 10, true, 1, false, 0, false},
        {"arc posture strategy keeps line-line corners", 10, false, 1, false, 0, true},
        {"request arrives after the blend start", 10, false, 0, false, 100000, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Set on every row because mcb outlives the row: a strategy of 1 left standing would
        // refuse later line-arc corners.
        mcb.arccirclePostureStrategy = k.arcStrategy;
        runningLine(a, b, k.blendR);
        mpb.ci.c = k.cycle;
        const TRSF goal = k.back ? a : c;
        if (k.arc)
            pendingArc(at(540, 30, 300), goal);
        else
            pendingLine(goal);
        // Read before the call, since an accepted blend shortens this count.
        int count0 = mpb.ci.count_0[0];
        if (k.arc)
            jmcLinArcBlendingProcess();
        else
            jmcLinLinBlendingProcess();
        if (!k.blends) {
            expectRefused();
            continue;
        }
        const JMC_CARTESIAN_BLEND_PARAMS &p = mpb.nextTfBlendPar;
        ASSERT_GT(p.blendtime, 0.0);
        // Adding 1.0 before truncation makes the blend at least one cycle long: 10.4 samples give
        // 11, and exactly 10 also give 11.
        int blendOut = (int)(p.blendtime / mpb.sampleTime + 1.0);
        EXPECT_EQ(blendOut, mpb.ci.blend_0[0]);
        // The halving is in whole cycles, so a blend of 11 contributes 5 here and in count_0
        // below.
        EXPECT_EQ((int)p.nbPt1 + blendOut / 2, mpb.ci.count[0]);
        EXPECT_EQ(mpb.ci.count[0] + 1, mpb.ci.sigma);
        EXPECT_EQ(count0 - (int)p.nbPt2 + blendOut / 2, mpb.ci.count_0[0]);
        EXPECT_EQ(1, mpb.updateBlending);
        EXPECT_EQ(0, mpb.nextCount);  // the monitor counts the decision
    }
}

TEST_F(BlendTest, JointCornerBlendsPerJointAndSmallBlendsKeepSigma) {
    const JNTS a = kStartJoints(), b = joints(30, -20, 50, 10, 40, 20), c = joints(60, -30, 70, 0, 30, 40);
    runningJointMoves(a, b, c, 0.0005);
    // A marker value: an accepted blend would overwrite sigma with count + 1.
    mpb.ci.sigma = 1234;
    int count = mpb.ci.count[0];
    jmcJointBlendingProcess();
    EXPECT_EQ(1234, mpb.ci.sigma);
    EXPECT_EQ(count, mpb.ci.count[0]);  // no blend into this move either
    EXPECT_EQ(0, mpb.updateBlending);
    EXPECT_EQ(1, mpb.nextCount);
    for (int j = 0; j < 6; j++) EXPECT_EQ(0, mpb.ci.blend_0[j]);

    runningJointMoves(a, b, c, 50);
    jmcJointBlendingProcess();
    const JMC_JOINT_BLEND_PARAMS &p = mpb.nextJntBlendPar;
    ASSERT_GT(p.jbldTime.v[0], 0.0);
    // Joint blends round to the nearest cycle, 10.4 samples giving 10, and each joint has its own
    // length. The move's count below follows joint 0 alone.
    for (int j = 0; j < 6; j++) EXPECT_EQ((int)(p.jbldTime.v[j] / mpb.sampleTime + 0.5), mpb.ci.blend_0[j]) << j;
    EXPECT_EQ((int)p.nbjPt1[0] + mpb.ci.blend_0[0] / 2, mpb.ci.count[0]);
    EXPECT_EQ(mpb.ci.count[0] + 1, mpb.ci.sigma);
    EXPECT_EQ(1, mpb.updateBlending);

    // Too late for the blend: the move runs to its goal.
    runningJointMoves(a, b, c, 50);
    mpb.ci.c = 100000;
    jmcJointBlendingProcess();
    EXPECT_EQ(0, mpb.ci.blend_0[0]);
    EXPECT_EQ(0, mpb.updateBlending);
}

TEST_F(BlendTest, UnqualifiedPendingMotionClosesTheCornerOnlyForProgramMoves) {
    runningLine(at(400, 0, 300), at(500, 0, 300), 10);
    pendingLine(at(500, 60, 300));
    // Seeded non-zero so that the zero expected below must come from the call.
    mpb.ci.blend_0[0] = 40;
    mpb.updateBlending = 0;
    jmcCurMotionBlendingProcess();
    EXPECT_EQ(0, mpb.ci.blend_0[0]);
    EXPECT_EQ(1, mpb.nextCount);

    runningJointMoves(kStartJoints(), joints(30, -20, 50, 10, 40, 20), joints(0, 0, 0, 0, 0, 0), 0);
    mpb.ci.blend[0] = 10;
    mpb.jntBlendPar.nbjPt2[0] = 20;
    int count = mpb.ci.count[0];
    jmcCurMotionBlendingProcess();
    // The blend in already took part of this move: with a count of 500, 20 points go and half of
    // the 10 blend cycles return, leaving 485.
    EXPECT_EQ(count - 20 + 5, mpb.ci.count[0]);
    EXPECT_EQ(mpb.ci.count[0], mpb.ci.sigma);
    EXPECT_EQ(1, mpb.nextCount);

    // A jog move leaves the decision open.
    mpb.nextCount = 0;
    mpb.mpbType = 3;
    jmcCurMotionBlendingProcess();
    EXPECT_EQ(0, mpb.nextCount);
}

}  // namespace
