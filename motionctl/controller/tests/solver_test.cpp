// The set-point solver stepped cycle by cycle behind the planner.

#include <vector>

#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "planner_fixture.h"

namespace {

class SolverTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        memset(how.angSet, 0, sizeof how.angSet);
        mcb.mode = 0;
    }

    // One whole motion cycle: control phase, solve phase, ideal drives.
    static int cycle() {
        controlPhase();
        int rc = jmcSetpointSolve();
        if (mpb.state != TGEN_DRAG) mpb.j6 = mpb.jC;
        return rc;
    }

    static JNTS angSet() {
        JNTS j;
        memset(&j, 0, sizeof j);
        for (int i = 0; i < 6; i++) j.v[i] = how.angSet[i];
        return j;
    }

    // A running Cartesian motion of a type whose set-point nothing samples.
    static void runUnsampledCartesian(int interMode) {
        mpb.mpbType = MotionCmd;
        mpb.interMode = interMode;
        mpb.cycle = 1;
        mpb.motionHasTimeLimit = 1;
        mpb.ci.c = 0;  // first cycle: the joint speed check takes its reference
        mpb.ci.count[0] = 1000;
        mpb.ci.sigma = 1000;
        mpb.state = TGEN_SERVICE;
    }
};

TEST(SolverWindow, BlendWindowsOfTheCycleIndex) {
    struct Case {
        int num, blendIn, count, blendOut;
        long nbPt2;
        int window;
        long index;
    };
    const Case cases[] = {
        {0, 7, 1000, 0, 4, SOLVE_WINDOW_START, 3},  // an odd blend of 7 gives 3 start cycles
        {2, 7, 1000, 0, 4, SOLVE_WINDOW_START, 5},
        {3, 7, 1000, 0, 4, SOLVE_WINDOW_MAIN, 4},   // the main window begins at nbPt2
        {500, 0, 1000, 0, 0, SOLVE_WINDOW_MAIN, 500},
        {900, 0, 1000, 200, 0, SOLVE_WINDOW_MAIN, 900},
        {901, 0, 1000, 200, 0, SOLVE_WINDOW_END, 1},  // the blend-out starts at index 1
        {1000, 0, 1000, 200, 0, SOLVE_WINDOW_END, 100},
        {1000, 0, 1000, 0, 0, SOLVE_WINDOW_MAIN, 1000},
    };
    for (const Case &c : cases) {
        long index = -1;
        EXPECT_EQ(c.window, jmcSolveWindow(c.num, c.blendIn, c.count, c.blendOut, c.nbPt2, &index)) << c.num;
        EXPECT_EQ(c.index, index) << c.num;
    }
}

TEST_F(SolverTest, JointMoveIsSampledToItsGoalAndReachesTheDrivesFourCyclesLater) {
    JNTS goal = joints(15, -20, 50, 10, 35, -10);
    queue(jointRequest(goal));
    std::vector<JNTS> commands;
    int n = 0;
    do {
        ASSERT_EQ(0, cycle());
        commands.push_back(mpb.jC);
        if (commands.size() > 4) {
            EXPECT_LT(maxJointDiff(angSet(), commands[commands.size() - 5]), 1e-4) << n;
        }
        n++;
    } while (mpb.state != TGEN_IDLE && n < 20000);
    EXPECT_LT(maxJointDiff(mpb.jC, goal), 1e-4);
    EXPECT_LT(posDiff(mpb.tC, fk(mpb.jC)), 1e-9);
    // The commanded path moves: the first cycle is at the start, later ones are not.
    EXPECT_LT(maxJointDiff(commands[0], joints(0, -30, 60, 0, 45, 0)), 1e-6);
    EXPECT_GT(maxJointDiff(commands[commands.size() / 2], commands[0]), 1.0);
    for (int i = 0; i < 4; i++) cycle();
    EXPECT_LT(maxJointDiff(angSet(), mpb.jC), 1e-4);
}

TEST_F(SolverTest, FailedFocusTracingHoldsTheLastAcceptedJointCommand) {
    // A turn of the wrist's last joint leaves the TCP where it is. Halfway,
    // the focus tracing is switched on with the focus point straight below
    // the TCP: an aim along the reference axis, which the tracing refuses.
    queue(jointRequest(joints(0, -30, 60, 0, 45, 60)));
    for (int n = 0; n < 100; n++) ASSERT_EQ(0, cycle());
    ASSERT_GT(fabs(mpb.jC.v[5]), 1.0);  // moving
    ROBCARTPOS tcp;
    jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &tcp);
    mpb.focusPointXYZ = VECT{tcp.x, tcp.y, tcp.z - 300.0};
    mpb.focusInputPara.type = 1;
    kxmcAutoFocusTraceInit(&mpb.focusCtlPara);
    mcb.focusCtl = 1;
    for (int n = 0; n < 3; n++) {
        const JNTS accepted = mpb.jC;
        ASSERT_EQ(0, cycle()) << n;  // the cycle goes on
        EXPECT_EQ(kxCtlFocusPlanError, mcb.cmdPointError) << n;
        EXPECT_LT(maxJointDiff(mpb.jC, accepted), 1e-12) << n;
    }
}

TEST_F(SolverTest, TimeOptimalJointProfileReplacesThePlannedOneOrStopsTheSolver) {
    // With FIR joint planning on, the first cycle of a joint move takes the
    // FIR profile's length and drops the blends; the move ends at its goal.
    struct FirOffAtTheEnd {
        ~FirOffAtTheEnd() { kxmcPtpFIRPlanningStartEnd(0, 0); }
    } firOff;
    const JNTS goal = joints(20, -10, 40, 10, 35, -10);
    kxmcPtpFIRPlanningStartEnd(1, 100.0f);
    queue(jointRequest(goal));
    long planned = -1, fir = -1;
    int n = 0;
    do {
        controlPhase();
        const bool first = mpb.cycle != 0 && mpb.ci.c == 0 && planned < 0;
        if (first) planned = mpb.ci.count[0];
        ASSERT_EQ(0, jmcSetpointSolve()) << n;
        if (first) {
            fir = mpb.ci.count[0];
            for (int j = 0; j < 6; j++) EXPECT_EQ(0, mpb.ci.blend[j]) << j;
        }
        mpb.j6 = mpb.jC;
        n++;
    } while (mpb.state != TGEN_IDLE && n < 60000);
    EXPECT_GT(fir, 0);
    EXPECT_EQ(0, fir % 4);  // four windows of whole cycles
    EXPECT_NE(planned, fir);
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_LT(maxJointDiff(mpb.jC, goal), 1e-6);

    // A refused FIR plan (negative acceleration limit): the first cycle sets
    // the point error and returns -1 before the output stage, so the drives
    // keep their set-points.
    kxmcPtpFIRPlanningStartEnd(1, -5.0f);
    queue(jointRequest(joints(0, -30, 60, 0, 45, 0)));
    int rc = 0;
    for (n = 0; n < 100 && rc == 0; n++) {
        const JNTS drives = angSet();
        controlPhase();
        rc = jmcSetpointSolve();
        if (rc == -1) { EXPECT_LT(maxJointDiff(angSet(), drives), 1e-12); }
        mpb.j6 = mpb.jC;
    }
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(kxCtlPtpCmdPointError, mcb.cmdPointError);
}

TEST_F(SolverTest, JoggingSendsTheCommandWithoutDelay) {
    for (int i = 0; i < 5; i++) cycle();
    // Steps within the joint speed limit of 360 deg/s per cycle.
    mpb.jC.v[0] = 0.3;
    cycle();
    EXPECT_NEAR(0, how.angSet[0], 1e-6);  // still behind the delay line
    mpb.mpbType = JOGCmd;
    mpb.jC.v[0] = 0.4;
    cycle();
    EXPECT_NEAR(0.4, how.angSet[0], 1e-6);
    // Back to an ordinary request: the line was refilled, no older command shows.
    mpb.mpbType = MotionCmd;
    for (int i = 0; i < 6; i++) {
        cycle();
        EXPECT_NEAR(0.4, how.angSet[0], 1e-6) << i;
    }
}

TEST_F(SolverTest, CartesianCycleWithoutASamplerHoldsTheArm) {
    for (int tool : {0, 3}) {
        mpb.toolNum = tool;
        unitTrsf(&mpb.TOOLList[3]);
        mpb.TOOLList[3].p.z = 150;
        mpb.TOOL = mpb.TOOLList[tool];
        JNTS held = mpb.jC;
        mpb.tCLast = mpb.tC = fk(held);
        mpb.jCLast = held;
        runUnsampledCartesian(LASERRECORD);
        for (int i = 0; i < 20; i++) {
            EXPECT_EQ(0, jmcSetpointSolve()) << tool;
            mpb.ci.c += 1;
        }
        EXPECT_LT(maxJointDiff(mpb.jC, held), 1e-6) << tool;
        EXPECT_EQ(0, mpb.strangePos);
    }
}

TEST_F(SolverTest, RefusedCartesianCycleKeepsTheLastSetPointAndRaisesTheAlarm) {
    for (int i = 0; i < 6; i++) cycle();
    JNTS held = mpb.jC;
    JNTS sent = angSet();
    runUnsampledCartesian(CARTESIANLIN);
    // The last accepted pose lies far out of reach.
    mpb.tCLast.p.x += 5000;
    EXPECT_EQ(-1, jmcSetpointSolve());
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ(1, mpb.strangePos);
    EXPECT_EQ((uint32_t)kxCtlStrangPosAlarm, mcb.motionAlarm);
    EXPECT_LT(maxJointDiff(mpb.jC, held), 1e-12);
    EXPECT_LT(maxJointDiff(angSet(), sent), 1e-12);
}

TEST_F(SolverTest, WristNearTheSingularityRefusesTheCycleUnlessProtected) {
    struct Case {
        double j5;
        uint8_t protect;
        bool refused;
    };
    const Case cases[] = {{0.0099, 0, true}, {-0.0099, 0, true}, {0.0101, 0, false}, {0.0099, 1, false}};
    for (const Case &c : cases) {
        mcb.stopReq = 0;
        mcb.strangeProtectFlag = c.protect;
        mpb.jC = joints(0, -30, 60, 0, c.j5, 0);
        mpb.jCLast = mpb.jC;
        mpb.tC = mpb.tCLast = fk(mpb.jC);
        runUnsampledCartesian(LASERRECORD);
        EXPECT_EQ(c.refused ? -1 : 0, jmcSetpointSolve()) << c.j5 << " " << (int)c.protect;
        EXPECT_EQ(c.refused ? 1 : 0, mcb.stopReq) << c.j5;
    }
}

TEST_F(SolverTest, ServoInterpolatesLinearlyBetweenStreamedTargets) {
    mpb.mpbType = MotionCmd;
    mpb.interMode = SERVOJOINT;
    mpb.cycle = 1;
    mpb.preJntPos = mpb.jC;
    mpb.jointPos = mpb.jC;
    mpb.jointPos.v[0] += 8;
    mpb.interval = 0.008f;
    // 1 degree per cycle is within twice this joint's speed limit.
    mpb.defaultJointVel.v[0] = 600;
    const double start = mpb.preJntPos.v[0];
    for (int c = 0; c < 8; c++) {
        mpb.ci.c = c;
        ASSERT_EQ(0, jmcSetpointSolve());
        EXPECT_NEAR(start + (c + 1), mpb.jC.v[0], 1e-9) << c;
    }
    EXPECT_LT(posDiff(mpb.tC, fk(mpb.jC)), 1e-9);

    // Stopped, the servo computes nothing and the command stays.
    mcb.stopReq = 1;
    mpb.jointPos.v[0] += 8;
    mpb.ci.c = 0;
    jmcSetpointSolve();
    EXPECT_NEAR(start + 8, mpb.jC.v[0], 1e-9);
}

TEST_F(SolverTest, DisabledDrivesFollowTheCommandWithAZeroVelocityEstimate) {
    mcb.enabled = 0;
    mpb.jCvel.v[2] = 5;
    mpb.jC.v[2] += 1;
    jmcSetpointSolve();
    EXPECT_EQ(0, mpb.jCvel.v[2]);
    EXPECT_LT(maxJointDiff(mpb.jCLast, mpb.jC), 1e-12);
}

}  // namespace
