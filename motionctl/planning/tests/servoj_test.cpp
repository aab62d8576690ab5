// Streamed set-points, their record queue, discrete points and the start of
// a Cartesian trajectory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "planning_fixture.h"
#include "motionctl/planning/jmcplanstate.h"

namespace {

using kintest::kStart;

// Fixture for streamed set-points. It empties the motion queue and the separate record queue,
// since both are global and would otherwise carry entries from one test to the next.
class ServoJTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        jmcMqInit();
        jmcServoJParaqInit();
        mpb.state = TGEN_IDLE;
        mcb.speedScaleAuto = 1.0f;
        mcb.speedScaleManual = 1.0f;
        plantest::setDefaultSpeeds();
    }

    // Full speed and acceleration with command number 7, so a test varies only the joints and the
    // interval.
    static SERVOJ_PARA para(const double *j, float interval = 0.008f) {
        SERVOJ_PARA p = {};
        p.servoJCmd.j1 = j[0], p.servoJCmd.j2 = j[1], p.servoJCmd.j3 = j[2];
        p.servoJCmd.j4 = j[3], p.servoJCmd.j5 = j[4], p.servoJCmd.j6 = j[5];
        p.vel = 100;
        p.acc = 100;
        p.interval = interval;
        p.servoJCmdNum = 7;
        return p;
    }

    static MOTION_REQUEST takeQueued() {
        MOTION_REQUEST mr;
        std::memset(&mr, 0, sizeof mr);
        // Fails the test if the queue is empty, so callers need not check the length before taking
        // a request.
        EXPECT_EQ(0, jmcMqGetAtHead(&mr));
        return mr;
    }

    static JNTS jnts(const double *v) {
        JNTS j = {};
        for (int i = 0; i < 6; i++) j.v[i] = v[i];
        return j;
    }
};

TEST_F(ServoJTest, InterpolationStepsAndTheTarget) {
    // The interval is rounded to whole 1 ms cycles: 0.0085 gives 9 steps, 0.0005 gives 1 and
    // 0.0004 gives 0, in which case the target is output at once. Step n lies at (n + 1) / steps
    // of the way, so over 8 steps joint 1 goes 1, 2, up to 8.
    const double a[6] = {0, 0, 0, 0, 0, 0}, b[6] = {8, -16, 24, 0, 0, 80};
    const struct {
        float interval;
        int steps;  // 0: the target at once
    } cases[] = {{0.008f, 8}, {0.0005f, 1}, {0.0004f, 0}, {0.0085f, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        JNTS out = {};
        if (c.steps == 0) {
            jmcComputeServoJPos(jnts(a), jnts(b), c.interval, 0, &out);
            for (int i = 0; i < 6; i++) EXPECT_EQ(b[i], out.v[i]);
            continue;
        }
        for (int n = 0; n < c.steps; n++) {
            jmcComputeServoJPos(jnts(a), jnts(b), c.interval, n, &out);
            EXPECT_NEAR(b[0] * (n + 1) / c.steps, out.v[0], 1e-6) << n;
        }
        for (int i = 0; i < 6; i++) EXPECT_NEAR(b[i], out.v[i], 1e-6) << "the target at n = steps - 1";
        // The request lasts one cycle more than its steps: that cycle holds the target.
        jmcComputeServoJPos(jnts(a), jnts(b), c.interval, c.steps, &out);
        EXPECT_NEAR(b[5], out.v[5], 1e-6);
    }
}

TEST_F(ServoJTest, BuilderChecksAndFillsTheRequest) {
    double j[6];
    std::memcpy(j, kStart, sizeof j);
    // `kStart` itself is a valid target, which makes the joints and the flange pose of the request
    // directly comparable.
    ASSERT_EQ(0, jmcServoJ(para(j), 11));
    MOTION_REQUEST mr = takeQueued();
    EXPECT_EQ(SERVOJOINT, mr.interMode);
    EXPECT_EQ(1, mr.targetFixed);
    EXPECT_FLOAT_EQ(0.008f, mr.interval);
    EXPECT_EQ(7u, mr.servoJCmdNum);
    EXPECT_EQ(kStart[2], mr.jointPos.v[2]);
    EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(kStart), mr.goalPos));
    EXPECT_DOUBLE_EQ(mpb.defaultJointVel.v[0], mr.jointVel.v[0]);

    // Exactly at a limit: refused with the PTP over-range word.
    j[3] = jlc.jmax[3];
    EXPECT_EQ(-2, jmcServoJ(para(j), 12));
    EXPECT_EQ(kxCtlPtpCmdOver, mcb.cmdPointError);
    EXPECT_EQ(12, mpb.currentLine);
    mcb.cmdPointError = kxCtlCmdPointOK;
    // Not a number is refused with the same -2 as the limit but sets no error word. The word is
    // reset first so that the one from the limit case cannot be mistaken for a new one.
    j[3] = NAN;
    EXPECT_EQ(-2, jmcServoJ(para(j), 13));
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError) << "not a number: a log line only";
    EXPECT_EQ(0, jmcMqLength());

    // A tool: the goal is the TCP.
    mpb.toolNum = 1;
    // The tool reaches 50 along the flange z axis, so the goal must be the flange pose multiplied
    // by `TOOL`, in that order.
    mpb.TOOL = kintest::poseTrsf(0, 0, 50, 0, 0, 0);
    ASSERT_EQ(0, jmcServoJ(para(kStart), 14));
    EXPECT_TRUE(kintest::sameTrsf(kintest::mult(kintest::flangeOf(kStart), mpb.TOOL), takeQueued().goalPos));
}

TEST_F(ServoJTest, TorqueStreamAndModeSwitches) {
    double t[6] = {0, 0, 0, 0, 0, 0};
    // Rated torques are not known yet (0): every torque is refused.
    EXPECT_EQ(-2, jmcServoJT(t, 0.008f, 3));
    // 2 is neither start (1) nor end (0) and is refused, yet its line number is still recorded.
    EXPECT_EQ(-1, jmcServoJStartEnd(2, 4));
    EXPECT_EQ(4, mpb.currentLine);
    EXPECT_EQ(0, jmcServoJStartEnd(1, 5));
    EXPECT_EQ(1, mcb.servoJStatus);
    // Set by hand so that the end command has a torque mode to leave; it must put the planner back
    // to `JOINT`.
    mpb.interMode = SERVOJTORQUE;
    EXPECT_EQ(0, jmcServoJTStartEnd(0, 6));
    EXPECT_EQ(JOINT, mpb.interMode);
}

TEST_F(ServoJTest, ExternalAxisStepsAndTheirSpeedCheck) {
    mcb.exAxisControl.exAxisNum = 1;
    mcb.exAxisControl.exAxisEnableState[0] = 1;
    // The speed is per second and a cycle is 1 ms, so the limit is 0.101 per cycle. The move of
    // 0.4 in four cycles needs 0.1 and passes. Axis 2 would need 1.25 per cycle, but it is not
    // enabled and is left out.
    mcb.exAxisJlc[0].exAxisVel = 101;  // just above 0.1 per cycle
    float start[4] = {0, 0, 0, 0}, end[4] = {0.4f, 5, 0, 0}, out[4];
    for (int n = 0; n < 4; n++) ASSERT_EQ(0, jmcComputeServoJExAxisPos(start, end, 0.004f, n, out));
    EXPECT_FLOAT_EQ(0.4f, how.auxAngSet[0]);
    EXPECT_EQ(0.0f, how.auxAngSet[1]) << "axis 2 is not enabled";
    // 0.8 in four cycles is 200 per second: refused, the last set-point kept.
    float far[4] = {1.2f, 0, 0, 0};
    // Begins at the 0.4 reached before. The refusal must come at step 0, before any part of the
    // move is written to `how.auxAngSet`.
    EXPECT_EQ(-1, jmcComputeServoJExAxisPos(end, far, 0.004f, 0, out));
    EXPECT_EQ(kxCtlExAxisCmdSpeedOver, mcb.cmdPointError);
    EXPECT_FLOAT_EQ(0.4f, how.auxAngSet[0]);
}

TEST_F(ServoJTest, RecordQueueTakes255InOrder) {
    SERVOJPARA_REQUEST r = {};
    // Each record is numbered by its position, so the reads below can prove both the order and
    // that no record was lost.
    for (int i = 0; i < 255; i++) {
        r.servoJCmdNum = i + 1;
        ASSERT_EQ(0, jmcServoJParaqAddToTail(r));
    }
    // Captured only around the refused 256th record, whose message on standard output is part of
    // the expected behaviour.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, jmcServoJParaqAddToTail(r));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("The cmd servojpara queue is full!!!"));
    SERVOJPARA_REQUEST got = {};
    EXPECT_EQ(0, jmcServoJParaqReadAtN(&got, 0));
    EXPECT_EQ(1u, got.servoJCmdNum);
    EXPECT_EQ(0, jmcServoJParaqReadAtN(&got, 254));
    EXPECT_EQ(255u, got.servoJCmdNum);
    EXPECT_EQ(-1, jmcServoJParaqReadAtN(&got, 255)) << "n counts from 0";
    // Reading at an index removes nothing: all 255 records still come out here, oldest first, and
    // only then does the queue report -1.
    for (int i = 0; i < 255; i++) {
        ASSERT_EQ(0, jmcServoJParaqGetAtHead(&got));
        EXPECT_EQ(uint64_t(i + 1), got.servoJCmdNum);
    }
    EXPECT_EQ(-1, jmcServoJParaqGetAtHead(&got));
}

TEST_F(ServoJTest, DiscretePointTakesTheLongerOfMoveAndTurnAtConstantSpeed) {
    const TRSF a = kintest::poseTrsf(0, 0, 0, 0, 0, 0);
    JMC_LIMITS_CART limits = {};
    limits.maxVel = 200;
    limits.maxVelRot = 50;
    const struct {
        TRSF b;
        double seconds;
    } cases[] = {
        {kintest::poseTrsf(100, 0, 0, 0, 0, 10), 0.5},   // 100 mm / 200, 10 deg / 50: 0.5 and 0.2
        {kintest::poseTrsf(10, 0, 0, 0, 0, 20), 0.4},    // the turn decides
        {kintest::poseTrsf(0, 0, 0, 0, 0, 10), 0.2},     // turn only
        {kintest::poseTrsf(0, 0, 0, 0, 0, 0), 0.001},    // neither: one cycle
    };
    // The longer of path time and turn time wins: 10 / 200 = 0.05 s against 20 / 50 = 0.4 s gives
    // 0.4. `tPs` and `tNgt` stay 0 because there are no ramps, and a target equal to the start
    // still takes one cycle.
    for (const auto &c : cases) {
        JMC_TIMES t = {};
        JMC_ACC_CART acc = {};
        discretePMotion(a, c.b, limits, &t, &acc);
        EXPECT_EQ(0, t.tPs);
        EXPECT_EQ(0, t.tNgt);
        EXPECT_NEAR(c.seconds, t.tCrs, 1e-9);
        // Constant speed: equal steps along the path; the goal at the end.
        TRSF prev = a, cur;
        double firstStep = -1;
        // Rounded, not truncated, because a time such as 0.4 s times 1000 may fall just below the
        // whole number and lose the last cycle. Here n runs from 1 to `cycles`, with the goal at n
        // = `cycles`, unlike the joint interpolation, which counts from 0.
        const int cycles = (int)std::lround(t.tCrs * 1000);
        for (int n = 1; n <= cycles; n++) {
            discretePMotionComputeAccVelPos(a, c.b, t, acc, n, &cur);
            const double step = std::hypot(cur.p.x - prev.p.x, cur.p.y - prev.p.y, cur.p.z - prev.p.z);
            if (firstStep < 0) firstStep = step;
            EXPECT_NEAR(firstStep, step, 1e-9) << n;
            prev = cur;
        }
        EXPECT_TRUE(kintest::sameTrsf(c.b, cur, 1e-9));
        // A turn only keeps the start position all the way.
        discretePMotionComputeAccVelPos(a, c.b, t, acc, 1, &cur);
        // Covers the turn-only case and the case without any movement. Both have path length 0,
        // where a division by the length would give values that are not numbers.
        if (c.b.p.x == 0) {
            EXPECT_EQ(0, cur.p.x);
            EXPECT_FALSE(std::isnan(cur.n.x));
        }
    }
}

TEST_F(ServoJTest, DiscretePointBuilderAndItsRefusals) {
    // Only the pose is filled in and the joints stay zero, so the builder has to solve for them.
    // The forward kinematics of its solution must lead back to the goal within 1e-3.
    ROBCARTPOS c = kintest::cartOf(kintest::flangeOf(kStart));
    ROBPOS p = {};
    p.a1 = c.x + 10, p.a2 = c.y, p.a3 = c.z, p.a4 = c.a, p.a5 = c.b, p.a6 = c.c;
    p.config = -1;
    const DYNAMIC dyn = {100, 100, 50, 100, 100, 100};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS none = {{0, 0, 0, 0}};
    ASSERT_EQ(0, jmcMoveDiscreteP(p, none, dyn, ova, 20, 4));
    MOTION_REQUEST mr = takeQueued();
    EXPECT_EQ(CARTDISCRETEP, mr.interMode);
    EXPECT_EQ(4, mr.discretePNum);
    // The 50 in `dyn` halves the default of 1000.
    EXPECT_FLOAT_EQ(500, mr.transVel);
    EXPECT_NEAR(c.x + 10, mr.goalPos.p.x, 1e-3);
    EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(mr.jointPos.v), mr.goalPos, 1e-3));

    p.a1 = 5000;  // out of reach: no solution
    EXPECT_EQ(-2, jmcMoveDiscreteP(p, none, dyn, ova, 21, 5));
    EXPECT_EQ(21, mpb.currentLine);

    // Manual mode from a wrist at 0: singular.
    mcb.mode = 1;
    mpb.j6.v[4] = 0.001;
    EXPECT_EQ(-2, jmcMoveDiscreteP(p, none, dyn, ova, 22, 6));
    // An unreachable point also returns -2, so it is `strangePos` that shows the singular wrist
    // was recognised.
    EXPECT_EQ(1, mpb.strangePos);
    EXPECT_EQ(-2, jmcMoveCartTrajectory(23));
    EXPECT_EQ(0, jmcMqLength());
    // Both conditions are undone before the accepted call. The trajectory start takes no target,
    // and its goal is the present pose, that of `kStart`.
    mcb.mode = 0;
    mpb.j6.v[4] = kStart[4];
    ASSERT_EQ(0, jmcMoveCartTrajectory(24));
    mr = takeQueued();
    EXPECT_EQ(CARTTRAJECTORY, mr.interMode);
    EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(kStart), mr.goalPos, 1e-3));
}

TEST_F(ServoJTest, DiscretePointNumberDuringAJointSplineSpeedChange) {
    int n = -1;
    mpb.curDiscretePNum = 5;
    jmcGetDiscretePNum(&n);
    EXPECT_EQ(5, n);
    // 40 points loaded, 17 left after the change re-based the set.
    jSplinePointNum = 40;
    // With speed flags 1, 3 and 4 the 40 - 17 = 23 points already passed are added to the current
    // number, 5 + 23 = 28. Flag 2 reports the plain 5.
    mpb.jSplinePPara.pointNum = 17;
    for (uint8_t flag : {1, 3, 4}) {
        mpb.jSplinePSpeed.speedFlag = flag;
        jmcGetDiscretePNum(&n);
        EXPECT_EQ(5 + 40 - 17, n) << int(flag);
    }
    mpb.jSplinePSpeed.speedFlag = 2;
    jmcGetDiscretePNum(&n);
    EXPECT_EQ(5, n);
}

}  // namespace
