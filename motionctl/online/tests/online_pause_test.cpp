#include "online_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class PauseTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        mpb.state = TGEN_SERVICE;
        mpb.cycle = 1;
        mpb.posCmdDoneRange = 0.01;
    }
    static SLOWDOWN_PAUSE &rec() { return mcb.slowDownPause; }
    static void clearRec() { memset(&mcb.slowDownPause, 0, sizeof mcb.slowDownPause); }

    // A full circle from s through m and m2 under way.
    static void runningCircle(const TRSF &s, const TRSF &m, const TRSF &m2) {
        runningLine(s, m2, 0);
        mpb.interMode = CARTESIANCIRCLE;
        mpb.middlePos = m;
        mpb.middlePos2 = m2;
    }

    static void pausedJointMove(int c, int sigma) {
        runningJointMoves(kStartJoints(), joints(30, -20, 50, 10, 40, 20), joints(0, 0, 0, 0, 0, 0), 0);
        mpb.ci.c = c;
        mpb.ci.sigma = sigma;
        mpb.ci.count[0] = sigma;
        mpb.jCvelRaw.v[0] = 0.05;
        clearRec();
    }
    static void pausedLine(int c, int sigma, double speed) {
        runningLine(at(400, 0, 300), at(700, 0, 300), 0);
        mpb.ci.c = c;
        mpb.ci.sigma = sigma;
        mpb.ci.count[0] = sigma;
        mpb.tcpCmdVel = speed;
        clearRec();
    }
    static double distance(const VECT &a, const VECT &b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
};

TEST_F(PauseTest, EndCountTable) {
    struct Case {
        const char *what;
        bool linear;
        int c, sigma;
        int expected;
    } cases[] = {
        {"joint move mid-way", false, 500, 2000, 600},
        {"joint move near its end", false, 1950, 2000, 1997},
        {"short line", true, 60, 2000, 90},
        {"line past the first 100 cycles", true, 100, 2000, 200},
        {"short line bounded by the end", true, 60, 80, 77},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.linear) {
            pausedLine(k.c, k.sigma, 100);
        } else {
            pausedJointMove(k.c, k.sigma);
        }
        // The joint plan stands on its goal by then: at its own speed the way
        // ahead needs no more than the fixed count. The lines take their
        // speed from the same last cycle.
        const double lastCycle = mpb.jCvelRaw.v[0];
        if (!k.linear) mpb.jCvelRaw.v[0] = 0;
        slowDownPauseRecordProcess();
        mpb.jCvelRaw.v[0] = lastCycle;
        EXPECT_EQ(1, rec().pauseRecordFlag);
        EXPECT_EQ(k.expected, rec().pauseRecordNum);
        int num = 0;
        slowDownPauseRecordNum(&num);
        EXPECT_EQ(k.expected, num);
    }
}

TEST_F(PauseTest, RecordOfJointMoveFollowsThePlanAndACollisionNeedsNoBraking) {
    pausedJointMove(500, 2000);
    slowDownPauseRecordProcess();
    double at500[6], at600[6];
    getMotionCmdAtAnyNum_PTP(500, at500);
    getMotionCmdAtAnyNum_PTP(600, at600);
    EXPECT_DOUBLE_EQ(50, rec().pauseVel_Joint[0]);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(at500[i], rec().pauseStartPos_Joint[i]);
        EXPECT_EQ(at600[i], rec().pauseEndPos_Joint[i]);
    }
    // A second call in the same pause changes nothing.
    SLOWDOWN_PAUSE first = rec();
    mpb.ci.c = 700;
    slowDownPauseRecordProcess();
    EXPECT_EQ(0, memcmp(&first, &rec(), sizeof first));

    pausedJointMove(500, 2000);
    mcb.collisionError = kxCtlCollisionOK + 2;
    slowDownPauseRecordProcess();
    EXPECT_EQ(0, rec().pauseRecordFlag);
    EXPECT_EQ(1.0, rec().pauseDoneFlag);
    EXPECT_EQ(500, rec().pauseRecordNum);
    for (int i = 0; i < 6; i++) EXPECT_EQ(rec().pauseStartPos_Joint[i], rec().pauseEndPos_Joint[i]);
    int num = 0;
    slowDownPauseRecordNum(&num);
    EXPECT_EQ(mpb.ci.c, num);
}

TEST_F(PauseTest, PausesThatAreNotBrakedClearTheRecord) {
    struct Case {
        const char *what;
        void (*arrange)();
    } cases[] = {
        {"slow line", [] { mpb.tcpCmdVel = 8; }},
        {"first cycle", [] { mpb.ci.c = 1; }},
        {"weaving", [] { mcb.weldControl.weaveStart = 1; }},
        {"seam tracking", [] { mcb.weldControl.weldTrack = 1; }},
        {"conveyor tracking", [] { mcb.conveyorPara.conveyorTrack = 1; }},
        {"constant force", [] { mcb.forceControl.constForceFlag = 1; }},
        {"spline", [] { mpb.interMode = 4; }},
        {"joint move in its first cycle", [] {
             mpb.interMode = JOINT;
             mpb.ci.c = 1;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        pausedLine(500, 2000, 100);
        mcb.weldControl.weaveStart = mcb.weldControl.weldTrack = 0;
        mcb.conveyorPara.conveyorTrack = 0;
        mcb.forceControl.constForceFlag = 0;
        rec().pauseVel_Cart = 55;  // left over from an earlier pause
        k.arrange();
        slowDownPauseRecordProcess();
        SLOWDOWN_PAUSE zero;
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(0, memcmp(&zero, &rec(), sizeof zero));
    }
}

// A line's braking starts from the TCP's speed over the last cycle sent, in
// the current tool and work piece or about an external tool. A speed taken
// from float poses lies a few parts in ten thousand off, far from the base,
// and the braking's first cycle takes that up in one step of the joints.
TEST_F(PauseTest, ALinesBrakingStartsFromTheTcpSpeedOfTheLastCycleUnrounded) {
    struct Case {
        const char *what;
        int tool, workPiece;
    } cases[] = {
        {"flange in the base", 0, 0},
        {"tool in a work piece far off", 3, 2},
        {"about an external tool", 25, 2},
    };
    TRSF tool3, wp2, tool25, etcp25;
    rpyToTrsf(&tool3, 30, -10, 5);
    tool3.p = VECT{10, -20, 120};
    rpyToTrsf(&wp2, 60, 0, 0);
    wp2.p = VECT{3000, -2500, 800};
    rpyToTrsf(&tool25, 0, 0, 0);
    tool25.p = VECT{0, 0, 50};
    rpyToTrsf(&etcp25, 0, 0, 180);
    etcp25.p = VECT{800, 100, 300};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        pausedLine(500, 2000, 100);
        mpb.TOOLList[3] = mpb.TOOL = tool3;
        mpb.WPList[2] = wp2;
        mpb.TOOLList[25] = tool25;
        mpb.ETCPList[25] = etcp25;
        if (k.tool == 25) mpb.TOOL = tool25;
        mpb.toolNum = k.tool;
        mpb.workPieceNum = k.workPiece;
        const JNTS now = joints(5, -32, 61, 3, 44, 7);
        const JNTS step = joints(0.010, -0.008, 0.012, 0.020, -0.015, 0.010);  // deg per cycle
        JNTS before = now;
        for (int i = 0; i < 6; i++) before.v[i] -= step.v[i];
        mpb.jCLast = now;
        mpb.jCvelRaw = step;
        // The TCP's frame at both ends of the cycle (a work piece moves both
        // alike); an external tool's TCP is taken in the tool's frame.
        auto tcp = [&](const JNTS &j) {
            TRSF flange = fk(j), out;
            if (k.tool == 0) return flange;
            TRSF withTool;
            multTrsf(&withTool, &flange, k.tool == 25 ? &tool25 : &tool3);
            if (k.tool != 25) return withTool;
            invertTrsf(&out, &withTool);
            TRSF inTool;
            multTrsf(&inTool, &out, &etcp25);
            return inTool;
        };
        const TRSF a = tcp(before), b = tcp(now);
        double turn = 0;
        VECT axis;
        calRotAxisSita(a, b, &turn, &axis);
        slowDownPauseRecordProcess();
        ASSERT_EQ(1, rec().pauseRecordFlag);
        // The record keeps floats: within their rounding of the speed itself.
        const double speed = distance(a.p, b.p) * 1000;
        EXPECT_NEAR(speed, rec().pauseVel_Cart, speed * 1e-6) << "mm/s";
        EXPECT_NEAR(turn * 1000, rec().pauseVel_CartOri, turn * 1000 * 1e-6) << "deg/s";
    }
}

// A circle brakes on the path clock, along its own path within the joint
// limits, and resumes from where it stands: no braking record is taken.
TEST_F(PauseTest, ACirclesPauseTakesNoBrakingRecord) {
    const TRSF s = at(400, 0, 300), m = at(450, 50, 300), m2 = at(500, 0, 300);
    runningCircle(s, m, m2);
    memset(&mpb.arcOpt, 0, sizeof mpb.arcOpt);
    kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, s, m, m2, mpb.arcOpt, mpb.limitsGoto);
    mpb.ci.c = 200;
    mpb.ci.sigma = cyclesOf(mpb.finalTrjTime);
    mpb.tcpCmdVel = 100;
    clearRec();
    slowDownPauseRecordProcess();
    EXPECT_EQ(0, rec().pauseRecordFlag);
}

TEST_F(PauseTest, JointBrakingFollowsTheCubicForThreeHundredAndOneCycles) {
    mpb.interMode = JOINT;
    clearRec();
    rec().pauseRecordFlag = 1;
    for (int i = 0; i < 6; i++) rec().pauseStartPos_Joint[i] = rec().pauseEndPos_Joint[i] = mpb.jC.v[i] = 10.0 * i;
    rec().pauseVel_Joint[0] = 50;
    rec().pauseEndPos_Joint[0] = 5;
    mpb.jCLast = mpb.jC;  // the arm was last sent to the braking's start
    int calls = 0;
    double last = mpb.jC.v[0];
    while (rec().pauseRecordFlag == 1 && calls < 1000) {
        slowDownPauseComputePos_Joint();
        calls++;
        // The first cycle too: one step on from the start, not two.
        double t = calls / 1000.0, speed = (mpb.jC.v[0] - last) * 1000.0;
        double expected = 50 * (1 - (t - 0.0005) / 0.3) * (1 - (t - 0.0005) / 0.3);
        if (calls <= 300) { ASSERT_NEAR(expected, speed, 0.2) << calls; }
        last = mpb.jC.v[0];
        for (int i = 1; i < 6; i++) ASSERT_DOUBLE_EQ(10.0 * i, mpb.jC.v[i]);
    }
    EXPECT_EQ(301, calls);
    EXPECT_EQ(1.0, rec().pauseDoneFlag);
    EXPECT_NEAR(5.0, mpb.jC.v[0], 1e-3);

    // At standstill the braking ends in its first call.
    clearRec();
    rec().pauseRecordFlag = 1;
    slowDownPauseComputePos_Joint();
    EXPECT_EQ(0, rec().pauseRecordFlag);
    EXPECT_EQ(1.0, rec().pauseDoneFlag);
}

// Under a FIR profile the arm is last sent off the plan, and the braking
// starts there with its own way: at 300 deg/s a joint of 720 deg/s^2 needs
// 62.5 degrees and 0.42 s to stop, more than the fixed braking time gives.
TEST_F(PauseTest, JointBrakingFromTheLastCommandStopsEachJointWithinItsLimit) {
    mpb.interMode = JOINT;
    clearRec();
    rec().pauseRecordFlag = 1;
    for (int i = 0; i < 6; i++) {
        rec().pauseStartPos_Joint[i] = rec().pauseEndPos_Joint[i] = 10.0 * i;
        mpb.jC.v[i] = mpb.jCLast.v[i] = 10.0 * i;
        mpb.jointPos.v[i] = 10.0 * i;
    }
    const double limit = mpb.defaultJointAccel.v[0];
    ASSERT_LT(limit * 0.3, 300) << "deg/s^2: the fixed time is too short to stop at the limit";
    rec().pauseVel_Joint[0] = 300;
    mpb.jC.v[0] = mpb.jCLast.v[0] = 5;  // degrees off the plan's point at the pause
    mpb.jointPos.v[0] = 200;
    double last = mpb.jC.v[0], lastSpeed = 300, worst = 0;
    int calls = 0;
    while (rec().pauseRecordFlag == 1 && calls < 2000) {
        slowDownPauseComputePos_Joint();
        calls++;
        const double speed = (mpb.jC.v[0] - last) * 1000.0;
        worst = std::max(worst, std::fabs(speed - lastSpeed) * 1000.0);
        last = mpb.jC.v[0];
        lastSpeed = speed;
    }
    EXPECT_EQ(1.0, rec().pauseDoneFlag);
    EXPECT_LE(worst, limit * 1.001) << "deg/s^2 in a cycle";
    EXPECT_NEAR(5 + 300.0 * 300.0 / 2 / limit, mpb.jC.v[0], 1e-3) << "degrees: the braking's end";
    EXPECT_NEAR(300 / limit * 1000, calls, 2) << "cycles";
}

TEST_F(PauseTest, CartesianBrakingShapes) {
    struct Case {
        const char *what;
        int mode;
        double turnDeg, oriSpeed;
        int expectedCalls;
    } cases[] = {
        {"line, position only", CARTESIANLIN, 0, 0, 200},
        {"line, orientation slower than position", CARTESIANLIN, 5, 25, 400},
        {"arc on a 50 mm radius", CARTESIANARC, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        mpb.interMode = k.mode;
        clearRec();
        SLOWDOWN_PAUSE &r = rec();
        r.pauseRecordFlag = 1;
        r.pauseVel_Cart = 100;
        r.pauseVel_CartOri = k.oriSpeed;
        const VECT centre{450, 0, 300};
        const double arcAngle = 10.0;  // degrees of arc to the end
        r.pauseStartPos_Cart = at(k.mode == CARTESIANLIN ? 400 : 500, 0, 300);
        r.pauseEndPos_Cart = k.mode == CARTESIANLIN
                                 ? at(410, 0, 300)
                                 : at(450 + 50 * std::cos(arcAngle * M_PI / 180), 50 * std::sin(arcAngle * M_PI / 180),
                                      300);
        if (k.turnDeg != 0) {
            TRSF turn;
            unitTrsf(&turn);
            rpyToTrsf(&turn, k.turnDeg, 0, 0);
            TRSF rotated;
            multTrsf(&rotated, &r.pauseStartPos_Cart, &turn);
            rotated.p = r.pauseEndPos_Cart.p;
            r.pauseEndPos_Cart = rotated;
        }
        r.pauseArcCenter = centre;
        r.pauseArcNorm = VECT{0, 0, 1};
        // Arc: omega = 100 / 50 rad/s = 114.59 deg/s; the braking time is twice angle over speed.
        int expected = k.expectedCalls != 0 ? k.expectedCalls : (int)(2 * arcAngle / (100.0 / 50 * 180 / M_PI) * 1000);
        int calls = 0;
        TRSF pose = r.pauseStartPos_Cart;
        double lastStep = 1e9;
        VECT last = pose.p;
        while (r.pauseDoneFlag != 1.0 && calls < 2000) {
            slowDownPauseComputePos_Cart(&pose);
            calls++;
            double step = distance(pose.p, last);
            ASSERT_LE(step, lastStep + 1e-9) << calls;  // the speed only falls
            lastStep = step;
            last = pose.p;
            if (k.mode == CARTESIANARC) { ASSERT_NEAR(50.0, distance(pose.p, centre), 1e-9); }
        }
        EXPECT_NEAR(expected, calls, 1);
        EXPECT_LT(distance(pose.p, r.pauseEndPos_Cart.p), 1e-3);
        EXPECT_NEAR(r.pauseEndPos_Cart.n.x, pose.n.x, 1e-6);
        EXPECT_NEAR(r.pauseEndPos_Cart.n.y, pose.n.y, 1e-6);
    }
}

TEST_F(PauseTest, ResumeReplansTheRestAndReopensTheBlend) {
    // Joint move braked to a point of its plan.
    pausedJointMove(500, 2000);
    mpb.ci.blend[0] = 12;
    mpb.ci.blend_0[2] = 30;
    rec().pauseDoneFlag = 1.0;
    const JNTS from = joints(20, -25, 55, 5, 42, 10);
    for (int i = 0; i < 6; i++) rec().pauseEndPos_Joint[i] = from.v[i];
    slowDownPauseResumeProcess();
    EXPECT_EQ(0.0, rec().pauseDoneFlag);
    EXPECT_EQ(0, maxJointDiff(from, mpb.preJntPos));
    EXPECT_EQ(0, mpb.ci.c);
    const JMC_TIMES &t = mpb.finalJntTime;
    EXPECT_EQ((int)((t.tPs + t.tCrs + t.tNgt) / mpb.sampleTime) + 1, mpb.ci.sigma);
    EXPECT_EQ(mpb.ci.sigma, mpb.ci.count[0]);
    EXPECT_EQ(0, mpb.ci.blend[0]);
    EXPECT_EQ(1, mpb.updateBlending);
    EXPECT_EQ(0, mpb.nextCount);
    JNTS end;
    kxmcComputeJointsLinAccVelPos(&end, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc,
                                  mpb.ci.sigma);
    EXPECT_LT(maxJointDiff(end, mpb.jointPos), 1e-9);

    // Line that was to blend out: no blend in, the blend out planned again.
    pausedLine(500, 2000, 100);
    mpb.ci.blend_0[0] = 40;
    mpb.nextCount = 1;
    mpb.updateBlending = 0;
    mpb.tfBlendPar.nbPt2 = 33;
    rec().pauseDoneFlag = 1.0;
    rec().pauseEndPos_Cart = at(550, 0, 300);
    slowDownPauseResumeProcess();
    EXPECT_LT(posDiff(at(550, 0, 300), mpb.preGoalPos), 1e-9);
    EXPECT_EQ(0u, mpb.tfBlendPar.nbPt2);
    EXPECT_EQ(1, mpb.updateBlending);
    EXPECT_EQ(0, mpb.nextCount);
    JMC_TIMES rest;
    JMC_ACC_CART restAcc;
    kxmcComputeCartLinMotion(&rest, &restAcc, at(550, 0, 300), mpb.goalPos, mpb.curLimitsGoto);
    EXPECT_EQ(rest.tPs + rest.tCrs + rest.tNgt, mpb.trjTime.tPs + mpb.trjTime.tCrs + mpb.trjTime.tNgt);

    // A pause without braking resumes on the old plan.
    pausedLine(500, 2000, 100);
    slowDownPauseResumeProcess();
    EXPECT_EQ(500, mpb.ci.c);
}

TEST_F(PauseTest, CircleRestIsFinishedAsAnArc) {
    const TRSF s = at(400, 0, 300), m = at(450, 50, 300), m2 = at(500, 0, 300);
    runningCircle(s, m, m2);
    mpb.goalPos = s;
    mpb.arcOpt.spiralAddon = 3;
    mpb.ci.sigma = 3000;
    clearRec();
    rec().pauseDoneFlag = 1.0;
    rec().pauseRecordNum = 2999;
    rec().pauseEndPos_Cart = at(450, -50, 300);
    rec().pauseNewMiddlePos_Cart = at(400 + 50 * (1 - std::sqrt(0.5)), -50 * std::sqrt(0.5), 300);
    slowDownPauseResumeProcess();
    EXPECT_EQ(1, mpb.circleResumeFlag);
    EXPECT_EQ(0.0, mpb.arcOpt.spiralAddon);
    EXPECT_EQ(0, mpb.ci.c);
    EXPECT_LT(posDiff(rec().pauseNewMiddlePos_Cart, mpb.middlePos), 1e-9);

    // Braked to its last cycle: not re-planned.
    mpb.ci.c = 42;
    rec().pauseDoneFlag = 1.0;
    rec().pauseRecordNum = mpb.ci.sigma;
    slowDownPauseResumeProcess();
    EXPECT_EQ(0, mpb.circleResumeFlag);
    EXPECT_EQ(42, mpb.ci.c);
    EXPECT_EQ(0.0, rec().pauseDoneFlag);
}

}  // namespace
