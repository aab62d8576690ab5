// The road of a joint, a linear and an arc move: the builders queue them,
// the planner sets them up and makes them current, and the solve step runs
// the joint profile or the Cartesian main window with the per-cycle inverse
// kinematics; the command must end on each goal.

#include "planner_fixture.h"
#include "robpos_at.h"

#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class MoveRoadTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        mcb.mode = 0;
        mcb.speedScaleAuto = 1.0f;
        mcb.speedScaleAutoLast = 1.0f;
        mpb.minVelRatio = 1;
        mpb.minAccRatio = 1;
        for (int i = 0; i < 6; i++) {
            jlc.jmin[i] = -175;
            jlc.jmax[i] = 175;
        }
    }

    static ROBPOS pointAt(const JNTS &j) { return RobPosAt(j); }

    // One cycle: the control phase, then the branch of the running motion.
    static void cycle() {
        controlPhase();
        if (mcb.stopReq == 0 && mpb.cycle == 1) {
            const int num = mpb.ci.c;
            if (mpb.interMode == JOINT) {
                JNTS out = mpb.jC;
                kxmcComputeJointsLinAccVelPos(&out, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc,
                                              num);
                for (int i = 0; i < 6; i++) mpb.jC.v[i] = out.v[i];
            } else {
                int n = num;
                long blendTime = num;
                TRSF cur = mpb.tC, weaveSim = cur;
                const int ret = mpb.interMode == CARTESIANLIN ? jmcLinMotionCycle(&n, &blendTime, &cur, &weaveSim)
                                                              : jmcArcMotionCycle(&n, &blendTime, &cur, &weaveSim);
                ASSERT_EQ(ret, 0);
                double j[6];
                ASSERT_EQ(jmcCurTrsfToJc((unsigned long)num, cur, j), 0) << "cycle " << num;
                for (int i = 0; i < 6; i++) mpb.jC.v[i] = j[i];
            }
            mpb.tC = fk(mpb.jC);
        }
        mpb.j6 = mpb.jC;
    }

    // Distance of p from the straight line through a and b.
    static double offLine(const VECT &p, const VECT &a, const VECT &b) {
        const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
        const double c[3] = {d[1] * w[2] - d[2] * w[1], d[2] * w[0] - d[0] * w[2], d[0] * w[1] - d[1] * w[0]};
        return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }

    // Cycles until the planner is idle again; the number run.
    static int runToIdle(double *maxOffLine = nullptr, const TRSF *lineStart = nullptr, const TRSF *lineEnd = nullptr) {
        int n = 0;
        do {
            cycle();
            if (maxOffLine != nullptr) *maxOffLine = std::max(*maxOffLine, offLine(mpb.tC.p, lineStart->p, lineEnd->p));
        } while (mpb.state != TGEN_IDLE && ++n < 20000 && !::testing::Test::HasFatalFailure());
        return n;
    }
};

TEST_F(MoveRoadTest, JointLinearAndArcMovesEndOnTheirGoals) {
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};

    const JNTS ptpGoal = joints(10, -35, 65, 5, 40, 10);
    ASSERT_EQ(jmcPtp(0, 1, pointAt(ptpGoal), noAxes, dyn, ova, 0, 1), 0);
    EXPECT_GT(runToIdle(), 100);
    EXPECT_LT(maxJointDiff(mpb.jC, ptpGoal), 1e-3);

    const JNTS linGoal = joints(20, -30, 60, 5, 40, 20);
    ASSERT_EQ(jmcLin(0, 1, pointAt(linGoal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 2), 0);
    const TRSF lineStart = mpb.tC, lineEnd = fk(linGoal);
    double offLineMax = 0;
    EXPECT_GT(runToIdle(&offLineMax, &lineStart, &lineEnd), 100);
    EXPECT_LT(offLineMax, 1e-3);
    EXPECT_LT(posDiff(mpb.tC, fk(linGoal)), 1e-2);
    EXPECT_LT(maxJointDiff(mpb.jC, linGoal), 1e-2);

    const JNTS via = joints(25, -25, 55, 5, 40, 20);
    const JNTS arcGoal = joints(30, -30, 60, 5, 40, 25);
    ASSERT_EQ(jmcArc(0, pointAt(via), noAxes, pointAt(arcGoal), noAxes, dyn, ova, 0, 3), 0);
    EXPECT_GT(runToIdle(), 100);
    EXPECT_LT(posDiff(mpb.tC, fk(arcGoal)), 1e-2);
    EXPECT_LT(maxJointDiff(mpb.jC, arcGoal), 1e-2);
    EXPECT_EQ(mcb.cmdPointError, kxCtlCmdPointOK);
}

}  // namespace
