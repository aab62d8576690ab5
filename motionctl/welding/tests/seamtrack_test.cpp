// Seam-tracking start motion, compensation from seam point to seam point,
// the seam speed estimate and the external-axis seam adjustment.

#include <math.h>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/welding/jmcweldexaxisadjust.h"
#include "motionctl/welding/jmcweldtrack.h"
#include "motionctl/welding/jmcweldtrack_testhooks.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

using kintest::flangeOf;
using kintest::poseTrsf;

void Queue(const TRSF &t)
{
    WELDTRACK_REQUEST wr;
    wr.weldGoalPos = t;
    jmcWtqAddToTail(wr);
}

// All points share one orientation, so a motion between two of them is a pure shift and its length
// is the difference of the coordinates.
TRSF At(double x, double y, double z)
{
    TRSF t = poseTrsf(0, 0, 0, 150, 0, 10);
    t.p = VECT{x, y, z};
    return t;
}

class SeamTrackTest : public kintest::KinematicsTest {
protected:
    void SetUp() override
    {
        KinematicsTest::SetUp();
        jmcWtqClear();
        // One cycle is a millisecond, so the cycle counts below can be read as milliseconds.
        mpb.sampleTime = 0.001f;
        mpb.posCmdDoneRange = 0.3;
        mcb.weldControl.laserSensorPeriod = 10;
        WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
        // 0 makes the next compensation call fetch a point from the queue; a 1 left by an earlier
        // test would continue that test's segment.
        t.getCmdFlag = 0;
        t.weldTrackCount = 0;
    }
    void TearDown() override { jmcWtqClear(); }
};

TEST_F(SeamTrackTest, StartMotionWithoutCruiseWhenTheSeamIsNear)
{
    JMC_LIMITS_CART lim{};
    lim.maxAcc = 1000;
    lim.maxVel = 100;  // 5 mm to reach cruise
    JMC_TIMES t;
    JMC_ACC_CART a;
    weldTrackStartMotion(At(0, 0, 0), At(2, 0, 0), lim, &t, &a);
    // The 2 mm are covered by acceleration alone: 2 = 1000 * t * t / 2 gives t = sqrt(4 / 1000),
    // about 0.063 s. The motion does not brake at the seam point, hence tNgt 0.
    EXPECT_NEAR(sqrt(4.0 / 1000), t.tPs, 1e-12);
    EXPECT_EQ(0, t.tCrs);
    EXPECT_EQ(0, t.tNgt);
    EXPECT_EQ(1000, a.aPs);
    TRSF p;
    // The first whole cycle after tPs, here 64. The pose has to stand on the goal there and not
    // run past it.
    const unsigned long end = (unsigned long)(t.tPs * 1000) + 1;
    weldTrackStartComputeAccVelPos(At(0, 0, 0), At(2, 0, 0), t, a, 0, &p);
    weldTrackStartComputeAccVelPos(At(0, 0, 0), At(2, 0, 0), t, a, end, &p);
    EXPECT_NEAR(2, p.p.x, 1e-9);
    weldTrackStartMotion(At(0, 0, 0), At(20, 0, 0), lim, &t, &a);
    // 0.1 s of acceleration covers 5 mm, and the other 15 mm at 100 mm/s take 0.15 s.
    EXPECT_NEAR(0.1, t.tPs, 1e-12);
    EXPECT_NEAR(0.15, t.tCrs, 1e-12);
    // A start pose on the seam point: no motion and no division by zero.
    weldTrackStartMotion(At(1, 1, 1), At(1, 1, 1), lim, &t, &a);
    weldTrackStartComputeAccVelPos(At(1, 1, 1), At(1, 1, 1), t, a, 0, &p);
    weldTrackStartComputeAccVelPos(At(1, 1, 1), At(1, 1, 1), t, a, 5, &p);
    EXPECT_EQ(1, p.p.x);
    EXPECT_FALSE(std::isnan(p.n.x));
}

TEST_F(SeamTrackTest, StartMotionTurnsTheShortWayRound)
{
    // The short way is 20 degrees through 180; plain interpolation of the angles would turn 340
    // degrees through 0.
    const TRSF from = poseTrsf(0, 0, 0, 170, 0, 0), to = poseTrsf(10, 0, 0, -170, 0, 0);
    JMC_TIMES t = {0.1, 0.1, 0};
    JMC_ACC_CART a{};
    a.aPs = 1000;
    TRSF p;
    weldTrackStartComputeAccVelPos(from, to, t, a, 0, &p);
    // The times add up to 200 cycles, so cycle 100 has turned 10 of the 20 degrees.
    weldTrackStartComputeAccVelPos(from, to, t, a, 100, &p);  // half way in time
    double rz, ry, rx;
    const VECT ref = {180, 0, 0};
    trsfToRpyRt(&rz, &ry, &rx, &p, &ref);
    // 180 and -180 are the same orientation, so either sign is accepted.
    EXPECT_NEAR(180, fabs(rx), 1e-6);  // through 180, not through 0
    // Twice the duration of the motion: the orientation must stay at the goal and not turn
    // further.
    weldTrackStartComputeAccVelPos(from, to, t, a, 400, &p);
    trsfToRpyRt(&rz, &ry, &rx, &p, &ref);
    EXPECT_NEAR(-170, rx, 1e-6);
}

TEST_F(SeamTrackTest, NearPointsAreDroppedAndTwoMillimetresTakeFortyCycles)
{
    WELD_CONTROL &w = mcb.weldControl;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    w.weldTrack = 1;
    t.firstPoints = 0;
    t.firstTrjTime = JMC_TIMES{0.05, 0, 0};
    t.firstTrjAcc.aPs = 1000;  // cruise 50 mm/s: 0.5 mm per 10 ms
    // Distances to queued points are taken from here. The first two lie 0.2 and 0.45 mm away, less
    // than the 0.5 mm of one reading, so only the third starts a segment.
    t.lastTrsf = At(0, 0, 0);
    t.startTrsf = t.lastTrsf;
    Queue(At(0.2, 0, 0));
    Queue(At(0.45, 0, 0));
    Queue(At(2, 0, 0));
    TRSF out;
    // The programmed sample (9, 9, 9) is far from the seam, so out shows whether the pose came
    // from tracking or from the program.
    ASSERT_EQ(0, weldTrackCompensation(At(9, 9, 9), 300, &out));
    // 2 mm at 50 mm/s take 40 ms, which is 40 cycles of 0.05 mm.
    EXPECT_EQ(40, t.totalCount);
    EXPECT_EQ(0, jmcWtqLength());
    EXPECT_NEAR(0.05, out.p.x, 1e-12);
    // Starts at 2 because the call above was already the first step of the segment.
    for (int n = 2; n <= 40; ++n) ASSERT_EQ(0, weldTrackCompensation(At(9, 9, 9), 300 + n, &out));
    EXPECT_NEAR(2, out.p.x, 1e-12);
    // The last step ends the segment, so the next call looks for a new point.
    EXPECT_EQ(0, t.getCmdFlag);
    EXPECT_NEAR(2, t.weldTrackActDist, 1e-12);
    // Empty at the next segment: -1, the caller holds the last tracked pose.
    TRSF kept = At(-1, -1, -1);
    EXPECT_EQ(-1, weldTrackCompensation(At(9, 9, 9), 400, &kept));
    EXPECT_NEAR(2, weldTrackHoldPose().p.x, 1e-12);
    // Synchronous external-axis motion without an axis: the programmed sample.
    mcb.exAxisControl.exAxisRequest.synFlag = 1;
    Queue(At(5, 0, 0));
    ASSERT_EQ(0, weldTrackCompensation(At(9, 9, 9), 401, &out));
    EXPECT_EQ(9, out.p.x);
}

TEST_F(SeamTrackTest, FirstCycleWithoutASeamHoldsTheStart)
{
    WELD_CONTROL &w = mcb.weldControl;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    w.weldTrack = 1;
    mpb.limitsGoto.maxAcc = 1000;
    mpb.limitsGoto.maxVel = 100;
    // With nothing queued the result is -1 and the start pose itself becomes the first goal, with
    // no start cycles.
    EXPECT_EQ(-1, weldTrackInit(At(1, 2, 3), At(101, 2, 3), 0));
    EXPECT_EQ(0, t.firstPoints);
    EXPECT_EQ(1, t.wrFirst.weldGoalPos.p.x);
    TRSF out;
    EXPECT_EQ(-1, weldTrackCompensation(At(1.5, 2, 3), 1, &out));
    EXPECT_EQ(1, weldTrackHoldPose().p.x);
    TRSF p;
    // Start and goal coincide here, so the length is zero, and the pose must still come out as the
    // start without a NaN.
    weldTrackStartComputeAccVelPos(At(1, 2, 3), t.wrFirst.weldGoalPos, t.firstTrjTime, t.firstTrjAcc, 0, &p);
    weldTrackStartComputeAccVelPos(At(1, 2, 3), t.wrFirst.weldGoalPos, t.firstTrjTime, t.firstTrjAcc, 50, &p);
    EXPECT_EQ(1, p.p.x);
    EXPECT_FALSE(std::isnan(p.n.x));

    // With a queued point the start motion heads for it.
    Queue(At(11, 2, 3));
    EXPECT_EQ(0, weldTrackInit(At(1, 2, 3), At(101, 2, 3), 0));
    EXPECT_EQ(11, t.wrFirst.weldGoalPos.p.x);
    // 10 mm take 0.1 s of acceleration and 0.05 s of cruise. 0.001f is slightly more than 0.001,
    // so the quotient truncates to 149 and firstPoints is 150; the expression has to divide by the
    // same sampleTime to agree.
    EXPECT_EQ((int)((0.1 + 0.05) / mpb.sampleTime) + 1, t.firstPoints);
    EXPECT_EQ(100, t.weldTrackPlanDist);
}

TEST_F(SeamTrackTest, PlateTypeThreeBlendsAndAZeroLengthMoveKeepsTheStart)
{
    WELD_CONTROL &w = mcb.weldControl;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    w.weldTrack = 1;
    w.weldRecord = 1;
    w.weldPlateType = 3;
    mpb.finalTrjTime = JMC_TIMES{0.05, 1, 0.05};
    mpb.finalTrjAcc.aPs = 1000;
    // The two poses differ only in rz, 0 against 40 degrees, so the blend can be read from that
    // one angle.
    const TRSF s = poseTrsf(0, 0, 0, 150, 0, 0), e = poseTrsf(0, 0, 0, 150, 0, 40);
    weldTrackInit(s, s, 0);  // no length
    Queue(At(5, 0, 0));
    TRSF out;
    ASSERT_EQ(0, weldTrackCompensation(s, 0, &out));
    EXPECT_FALSE(std::isnan(out.n.x));
    TRSF s2 = s, e2 = e;
    e2.p.x = 100;
    weldTrackInit(s2, e2, 0);
    // 50 of the 100 mm planned, so half of the 40 degrees: rz 20.
    t.weldTrackActDist = 50;  // half way along
    // Marks a segment of 1000 cycles as running, so that the call continues it instead of fetching
    // a point.
    t.getCmdFlag = 1;
    t.totalCount = 1000;
    ASSERT_EQ(0, weldTrackCompensation(s2, 5, &out));
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &out, &mpb.rpyRef);
    EXPECT_NEAR(20, rz, 1e-6);
}

TEST_F(SeamTrackTest, SpeedEstimateEveryFiftyOneCalls)
{
    weldTrackSpeedReset();
    // Not 0, so the checks below prove that each of the first 51 calls writes the output.
    double v = -1;
    for (int n = 1; n <= 51; ++n) {
        weldTrackSpeedCalculate(n * 0.1, 0, 0, &v);
        ASSERT_EQ(0, v) << n;
    }
    weldTrackSpeedCalculate(5.2, 0, 0, &v);
    // The 52nd call gives the first estimate: the distance from the point of the first call, 5.2 -
    // 0.1 = 5.1, times 20 is 102.
    EXPECT_NEAR((5.2 - 0.1) * 20, v, 1e-9);
}

// ---- external-axis seam adjustment ----

class SeamAdjustTest : public SeamTrackTest {
protected:
    void SetUp() override
    {
        SeamTrackTest::SetUp();
        mpb.jCLast = mpb.jC;
        // Joints and flange poses, present and last, describe the same standing arm, so any change
        // seen later comes from the adjustment.
        mpb.tC = mpb.tCLast = flangeOf(mpb.jC.v);
        EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
        ex.exAxisMotionStatus = 1;
        ex.exAxisRequest.synFlag = 0;
        // Well past 501, the count at which the adjustment starts, so only the test of the delay
        // has to set it.
        ex.exAxisMotionCount = 1000;
        mcb.weldControl.weldRecord = 4;
        mcb.weldControl.posSensorRecordSpeed = 100;
        mcb.weldTrackControl.firstCmdFlag = 0;
        mcb.weldTrackControl.delayPara = POS_SENSOR_DELAYPARA{0, 500, 1, 0, 0.5f};
        mcb.weldControl.posSensorSensitiveX = mcb.weldControl.posSensorSensitiveY =
            mcb.weldControl.posSensorSensitiveZ = 1;
        tool = flangeOf(mpb.jC.v);
    }
    TRSF tool;
};

TEST_F(SeamAdjustTest, StartsAfterTheDelayAndStepsAtTheRecordingPace)
{
    // The last count that still waits: the call returns 0, the joints stay and the point remains
    // queued.
    mcb.exAxisControl.exAxisMotionCount = 500;
    TRSF goal = tool;
    goal.p.x += 1;
    Queue(goal);
    const JNTS before = mpb.jC;
    EXPECT_EQ(0, exAxisMotion_RobotPosAdjust());
    EXPECT_EQ(before.v[0], mpb.jC.v[0]);
    EXPECT_EQ(1, jmcWtqLength());
    mcb.exAxisControl.exAxisMotionCount = 501;
    EXPECT_EQ(0, exAxisMotion_RobotPosAdjust());
    EXPECT_EQ(0, jmcWtqLength());
    // A segment lasts the sensor period times 100 / speed: 10 cycles at speed 100, 20 at 50.
    EXPECT_EQ(10, mcb.weldTrackControl.totalCount);
    EXPECT_NE(before.v[0], mpb.jC.v[0]);
    for (int n = 2; n <= 10; ++n) ASSERT_EQ(0, exAxisMotion_RobotPosAdjust());
    EXPECT_NEAR(goal.p.x, mpb.tC.p.x, 1e-6);
    EXPECT_NEAR(goal.p.y, mpb.tC.p.y, 1e-6);

    // Speed 50 doubles a segment, speed 0 means 100.
    mcb.weldControl.posSensorRecordSpeed = 50;
    Queue(goal);
    exAxisMotion_RobotPosAdjust();
    EXPECT_EQ(20, mcb.weldTrackControl.totalCount);
    // Drops the 20-cycle segment just begun; otherwise the next call would continue it and leave
    // the new point in the queue.
    mcb.weldTrackControl.getCmdFlag = 0;
    mcb.weldControl.posSensorRecordSpeed = 0;
    Queue(goal);
    exAxisMotion_RobotPosAdjust();
    EXPECT_EQ(10, mcb.weldTrackControl.totalCount);
    // The replacement for 0 is written back to the setting.
    EXPECT_EQ(100, mcb.weldControl.posSensorRecordSpeed);
}

TEST_F(SeamAdjustTest, UsageTwoLimitsEachStepAndTheDrift)
{
    mcb.weldControl.posSensorUsage = 2;  // limit 0.3 * 0.5 = 0.15 mm
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    TRSF seam = tool;
    // A first point on the tool itself gives a segment without motion, so the steps below are
    // measured from a known pose.
    Queue(seam);
    for (int n = 0; n < 10; ++n) exAxisMotion_RobotPosAdjust();
    for (int k = 1; k <= 6; ++k) {
        // The seam moves 2 mm per segment, far more than the pose may follow: after six segments
        // it is 12 mm ahead, against at most 6 * 0.3 = 1.8 mm of motion.
        seam.p.y += 2;
        Queue(seam);
        const double before = t.lastTrsf.p.y;
        for (int n = 0; n < 10; ++n) ASSERT_EQ(0, exAxisMotion_RobotPosAdjust());
        // The step of 0.15 and a drift correction of at most 0.15.
        EXPECT_LE(t.lastTrsf.p.y - before, 0.3 + 1e-9) << k;
        EXPECT_GE(t.lastTrsf.p.y - before, 0.15 - 1e-9) << k;
    }
    EXPECT_NEAR(tool.p.x, t.lastTrsf.p.x, 1e-3);
}

TEST_F(SeamAdjustTest, RecordingAloneNeverMoves)
{
    mcb.weldControl.weldRecord = 2;
    TRSF goal = tool;
    goal.p.x += 5;
    Queue(goal);
    const JNTS before = mpb.jC;
    for (int n = 0; n < 20; ++n) EXPECT_EQ(0, exAxisMotion_RobotPosAdjust());
    EXPECT_EQ(before.v[0], mpb.jC.v[0]);
    EXPECT_EQ(1, jmcWtqLength());
    // Now the mode would allow motion, so synFlag alone has to keep the point in the queue.
    mcb.weldControl.weldRecord = 4;
    mcb.exAxisControl.exAxisRequest.synFlag = 1;  // a synchronous motion is the move's own
    EXPECT_EQ(0, exAxisMotion_RobotPosAdjust());
    EXPECT_EQ(1, jmcWtqLength());
}

TEST_F(SeamAdjustTest, WristSingularityStopsAndKeepsTheCommand)
{
    // Joint 5 at 0 from the start: the solution stays near it.
    mpb.jC.v[4] = 0.001;
    // The last command and the poses follow the changed joint; left alone, they would still
    // describe the fixture's arm.
    mpb.jCLast = mpb.jC;
    tool = flangeOf(mpb.jC.v);
    mpb.tC = mpb.tCLast = tool;
    TRSF goal = tool;
    // A tiny shift, so that the pose is reachable and only the nearness of joint 5 to 0 can refuse
    // it.
    goal.p.z += 0.0001;
    Queue(goal);
    mcb.stopReq = 0;
    EXPECT_EQ(-1, exAxisMotion_RobotPosAdjust());
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ(1, mpb.strangePos);
    // Compared exactly: the refused solution must leave no trace in the joint command.
    EXPECT_EQ(0.001, mpb.jC.v[4]);
}

}  // namespace
