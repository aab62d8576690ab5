/*
 * Steps the line and arc set-point cycles directly, one profile index at a time, and compares each
 * sampled pose with a worked angle or with the profile function called on its own. The fixture
 * plans a move into the shared motion block, a test then changes the times, frames or flags there,
 * and linAt or arcAt runs one cycle from that state. Index 0 is sampled before any later index of
 * a segment, and one index stands for one millisecond of the profile. The override test calls the
 * target-speed function alone, without a motion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

using kintest::poseTrsf;
using kintest::sameTrsf;

// Angle in degrees of the single rotation that leads from one orientation to the other; the axis
// is dropped, so the result tells how far the tool turned but not which way.
double turnedAngle(const TRSF &from, const TRSF &to) {
    double sita = 0;
    VECT axis;
    calRotAxisSita(from, to, &sita, &axis);
    return sita;
}

// Holds one planned line whose start and goal differ by 100 mm in x, 100 mm in y and a 90 degree
// turn. The cycle functions read the plan from mpb, so a test that changes start, goal or limits
// has to write the change there as well.
class CartesianCycleTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        mcb.mode = 0;
        // Both override scales are 1, so the planned speed applies unscaled until a test changes
        // them.
        mcb.speedScaleAuto = 1.0f;
        mcb.speedScaleAutoLast = 1.0f;
        start = poseTrsf(400, 0, 300, 180, 0, 0);
        goal = poseTrsf(500, 100, 300, 180, 0, 90);
        mpb.preGoalPos = start;
        mpb.goalPos = goal;
        mpb.interMode = CARTESIANLIN;
        JMC_LIMITS_CART limits = {};
        limits.maxVel = 250;
        limits.maxAcc = 2500;
        limits.maxVelRot = 90;
        limits.maxAccRot = 900;
        mpb.curLimitsGoto = limits;
        // The times depend on start, goal and limits, so they are computed last; a test that
        // alters the limits has to plan again.
        kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, goal, limits);
    }

    // Runs the line's main window at profile index n (n = 0 is its first cycle).
    TRSF linAt(long n) {
        // The index goes in twice, as cycle number and as blend time, through local copies because
        // the cycle takes pointers. Pose and weave pose begin at start on every call, so nothing
        // carries over between calls through these arguments.
        int num = (int)n;
        long blendTime = n;
        TRSF cur = start, weaveSim = start;
        EXPECT_EQ(jmcLinMotionCycle(&num, &blendTime, &cur, &weaveSim), 0);
        return cur;
    }

    // The goal turned as before over the start's own position.
    void turnInPlace() {
        goal = poseTrsf(400, 0, 300, 180, 0, 90);
        mpb.goalPos = goal;
    }

    TRSF start, goal;
};

// A line that goes somewhere turns the tool in step with its way: at every
// cycle the share of the turn is the share of the way gone, so the tool's
// path along the line is the same at every speed it is planned at.
TEST_F(CartesianCycleTest, UnblendedLineTurnsInStepWithItsWay) {
    const double length = sqrt(100.0 * 100.0 * 2);
    for (double maxVel : {250.0, 25.0}) {
        JMC_LIMITS_CART limits = mpb.curLimitsGoto;
        limits.maxVel = maxVel;
        // The turning limit shrinks with the path limit, 25 mm/s giving 9 deg/s, so both runs keep
        // the same ratio of turn to way.
        limits.maxVelRot = maxVel * 90 / 250;
        kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, goal, limits);
        const JMC_TIMES &t = mpb.finalTrjTime;
        const long end = std::lround((t.tPs + t.tCrs + t.tNgt) * 1000);
        linAt(0);
        // The whole-number step gives about 40 samples and needs end to be at least 40, or n would
        // stand still. The steps can miss the last index, which is why the goal angle is checked
        // separately below.
        for (long n = 1; n <= end; n += end / 40) {
            const TRSF cur = linAt(n);
            const double gone = sqrt(pow(cur.p.x - start.p.x, 2) + pow(cur.p.y - start.p.y, 2)) / length;
            EXPECT_NEAR(turnedAngle(start, cur), 90 * gone, 1e-6) << maxVel << " mm/s at " << n;
        }
        EXPECT_NEAR(turnedAngle(start, linAt(end)), 90, 1e-6) << maxVel;
    }
}

// A line that turns the tool in place turns on its own trapezoid.
TEST_F(CartesianCycleTest, UnblendedLineTurnsOnItsOwnTrapezoid) {
    turnInPlace();
    const struct {
        double tPs, tCrs, tNgt, t, theta;
    } cases[] = {
        {0.2, 0.6, 0.2, 0.2, 11.25},
        {0.2, 0.6, 0.2, 0.9, 87.1875},
        {0.2, 0.6, 0.2, 1.0, 90},
        // Deceleration longer than acceleration: cruise 100 deg/s, braking
        // at 250 deg/s^2 over tNgt, ending on the goal orientation.
        {0.2, 0.6, 0.4, 0.8, 70},
        {0.2, 0.6, 0.4, 1.2, 90},
        {0.2, 0.6, 0.1, 0.85, 88.5},
        {0.2, 0.6, 0.1, 0.9, 90},
    };
    // The cruise rate is 90 degrees over tPs/2 + tCrs + tNgt/2. With 0.2, 0.6 and 0.2 s that is 90
    // / 0.8 = 112.5 deg/s, so the turn is 0.5 * 112.5 * 0.2 = 11.25 degrees when acceleration
    // ends. With tNgt 0.1 it is 120 deg/s, and 0.05 s into braking the angle is 12 + 72 + 4.5 =
    // 88.5.
    for (const auto &c : cases) {
        mpb.finalTrjTime.tPs = c.tPs;
        mpb.finalTrjTime.tCrs = c.tCrs;
        mpb.finalTrjTime.tNgt = c.tNgt;
        linAt(0);
        const TRSF cur = linAt(std::lround(c.t * 1000));
        EXPECT_NEAR(turnedAngle(start, cur), c.theta, 1e-3) << c.tNgt << " at " << c.t;
    }
}

TEST_F(CartesianCycleTest, OrientationNeverOvershootsNorTurnsBack) {
    for (double tNgt : {0.05, 0.2, 0.5}) {
        mpb.finalTrjTime.tPs = 0.2;
        mpb.finalTrjTime.tCrs = 0.6;
        mpb.finalTrjTime.tNgt = tNgt;
        linAt(0);
        double last = 0;
        // Runs 50 indexes past the end of the profile, so the turn also has to stay at 90 degrees
        // once the time is used up.
        const long end = std::lround((0.8 + tNgt) * 1000) + 50;
        for (long n = 1; n <= end; n += 5) {
            const double theta = turnedAngle(start, linAt(n));
            EXPECT_GE(theta, last - 1e-9) << tNgt << " at " << n;
            EXPECT_LE(theta, 90 + 1e-6) << tNgt << " at " << n;
            last = theta;
        }
        EXPECT_NEAR(last, 90, 1e-6) << tNgt;
    }
}

// With no acceleration time an in-place turn does not start at all: well into the cruise time, at
// index 300, the tool still has its start orientation.
TEST_F(CartesianCycleTest, NoAccelerationPhaseKeepsTheStartOrientation) {
    turnInPlace();
    mpb.finalTrjTime.tPs = 0;
    linAt(0);
    EXPECT_NEAR(turnedAngle(start, linAt(300)), 0, 1e-9);
}

TEST_F(CartesianCycleTest, BlendedLineKeepsTheProfileOrientation) {
    // A non-zero blend switches the line to the orientation of the profile function itself, so the
    // whole pose has to match that function and not the in-step turn of an unblended line.
    mpb.ci.blend[0] = 40;
    TRSF expected;
    kxmcComputeCartLinAccVelPos(&expected, start, goal, mpb.finalTrjTime, mpb.finalTrjAcc, 300);
    linAt(0);
    EXPECT_TRUE(sameTrsf(linAt(300), expected, 1e-9));
}

TEST_F(CartesianCycleTest, OverrideBackFromZeroScalesFromTheLastNonZero) {
    SPEED_OVERRIDE_MEMORY memory = {0, 0};
    double target = 0;
    uint8_t *flag = nullptr;
    float newScale = 0, oldScale = 0;
    mcb.speedScaleAuto = 0;
    mcb.speedScaleAutoLast = 0.8f;
    mcb.speedAutoChangeFlag = 1;
    ASSERT_EQ(jmcOverrideTargetSpeed(250, &memory, &target, &flag, &newScale, &oldScale), 0);
    EXPECT_EQ(flag, &mcb.speedAutoChangeFlag);
    // No change raised when the override was read: the engine is handed a
    // flag that stays down, not the mode's.
    mcb.speedAutoChangeFlag = 0;
    ASSERT_EQ(jmcOverrideTargetSpeed(250, &memory, &target, &flag, &newScale, &oldScale), 0);
    EXPECT_NE(flag, &mcb.speedAutoChangeFlag);
    EXPECT_EQ(0, *flag);
    // The pair handed over is 0 and 0.8, and the memory keeps 0.8. When the scale then rises from
    // 0 to 0.5, the previous scale of 0 cannot serve as divisor, so the target becomes 250 * 0.5 /
    // 0.8 = 156.25.
    jmcOverrideRemember(&memory, newScale, oldScale);
    mcb.speedScaleAutoLast = 0;
    mcb.speedScaleAuto = 0.5f;
    ASSERT_EQ(jmcOverrideTargetSpeed(250, &memory, &target, &flag, &newScale, &oldScale), 0);
    EXPECT_NEAR(target, 250 * 0.5 / 0.8, 1e-4);

    SPEED_OVERRIDE_MEMORY never = {0, 0};
    ASSERT_EQ(jmcOverrideTargetSpeed(250, &never, &target, &flag, &newScale, &oldScale), 0);
    EXPECT_DOUBLE_EQ(target, 250);  // nothing remembered: the planned speed stays
    mcb.mode = 2;
    EXPECT_EQ(jmcOverrideTargetSpeed(250, &never, &target, &flag, &newScale, &oldScale), -1);
}

// Replans the fixture's move as an arc through a via point half way through the turn. The base
// set-up runs first because it supplies start, goal and limits; its line times are then
// overwritten by the arc's.
class ArcCycleTest : public CartesianCycleTest {
protected:
    void SetUp() override {
        CartesianCycleTest::SetUp();
        via = poseTrsf(450, 80, 300, 180, 0, 45);
        mpb.middlePos = via;
        mpb.interMode = CARTESIANARC;
        // The options are cleared first and the two transforms set to unit afterwards, since an
        // all-zero transform is not a rotation.
        std::memset(&mpb.arcOpt, 0, sizeof mpb.arcOpt);
        unitTrsf(&mpb.arcOpt.tiltPoint);
        unitTrsf(&mpb.arcOpt.viaPoint3);
        kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, via, goal, mpb.arcOpt,
                                 mpb.curLimitsGoto);
    }

    TRSF arcAt(long n) {
        int num = (int)n;
        long blendTime = n;
        TRSF cur = start, weaveSim = start;
        EXPECT_EQ(jmcArcMotionCycle(&num, &blendTime, &cur, &weaveSim), 0);
        return cur;
    }

    TRSF via;
};

// The start is given in work piece 2 while the motion runs in work piece 3, so it goes through
// base into the new frame; via and goal are taken as they stand.
TEST_F(ArcCycleTest, StartPoseIsCarriedIntoTheCurrentWorkPiece) {
    mpb.WPList[2] = poseTrsf(100, 0, 0, 0, 0, 30);
    mpb.WPList[3] = poseTrsf(0, 50, 20, 0, 0, -20);
    mpb.lastWorkPieceNum = 2;
    mpb.workPieceNum = 3;
    TRSF inBase, expected;
    workPieceTrsfToBase(2, start, &inBase);
    baseTrsfToWorkPiece(3, inBase, &expected);
    TRSF sampled;
    kxmcComputeCartArcAccVelPos(&sampled, expected, via, goal, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, 0);
    EXPECT_TRUE(sameTrsf(arcAt(0), sampled, 1e-6));
}

TEST_F(ArcCycleTest, ExternalTcpPosesStayOutOfTheWorkPieceFrames) {
    const int tool = 25;
    mpb.toolNum = tool;
    mpb.ETCPList[tool] = poseTrsf(600, 0, 200, 0, 0, 0);
    mpb.WPList[2] = poseTrsf(100, 0, 0, 0, 0, 30);
    // Work piece 2 is shifted and turned, so carrying the start out of it, as an ordinary tool
    // would need, would show up in the comparison.
    mpb.lastWorkPieceNum = 2;
    mpb.workPieceNum = 0;
    // Expresses a flange pose relative to the external TCP and rebuilds a transform from the six
    // values, so the expected arc is sampled between the converted start, via and goal.
    const auto etcp = [&](const TRSF &flange) {
        double x, y, z, r1, r2, r3;
        trsfToEtcpInEtool(tool, flange, &x, &y, &z, &r1, &r2, &r3);
        TRSF t;
        unitTrsf(&t);
        rpyToTrsf(&t, r1, r2, r3);
        t.p = {x, y, z};
        return t;
    };
    TRSF sampled;
    kxmcComputeCartArcAccVelPos(&sampled, etcp(start), etcp(via), etcp(goal), mpb.arcOpt, mpb.finalTrjTime,
                                mpb.finalTrjAcc, 200);
    arcAt(0);
    EXPECT_TRUE(sameTrsf(arcAt(200), sampled, 1e-6));
}

TEST_F(ArcCycleTest, ResumedCircleRunsItsRestAsAnArcToTheGoal) {
    mpb.interMode = CARTESIANCIRCLE;
    mpb.circleResumeFlag = 1;
    mpb.middlePos2 = poseTrsf(300, 300, 300, 180, 0, 0);  // not used by the rest of the circle
    const long last = std::lround((mpb.finalTrjTime.tPs + mpb.finalTrjTime.tCrs + mpb.finalTrjTime.tNgt) * 1000);
    mpb.ci.count[0] = (int)last;  // the planner's count of the profile
    arcAt(0);
    // With the resume flag set, the last index has to land on the goal, which the circle through
    // middlePos2 is not asked to do.
    const TRSF end = arcAt(last);
    EXPECT_NEAR(end.p.x, goal.p.x, 1e-3);
    EXPECT_NEAR(end.p.y, goal.p.y, 1e-3);

    mpb.circleResumeFlag = 0;  // the full circle goes through the second via point instead
    TRSF full;
    kxmcComputeCartArcAccVelPos(&full, start, via, mpb.middlePos2, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc,
                                last / 2);
    EXPECT_TRUE(sameTrsf(arcAt(last / 2), full, 1e-6));
}

}  // namespace
