// Conveyor picking and weaving end to end on the stepped simulated arm: the
// cabinet board's encoder counts a belt at 200 mm/s; an object is detected
// by a digital input, waited for in the window, caught by a catch-up line,
// gripped and raised at belt speed. A woven line runs with its weave and
// ends on its goal.

#include <math.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ecathal/tests/bus_fixture.h"
#include "fresh_arm_records.h"
#include "motioncycle_fixture.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "robpos_at.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/planning/jmcplanstate.h"
#include "motionctl/iofault/jmciooperation.h"
#include "pick_window.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

class ConveyorArmTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        FreshArmRecords();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        Millisecond();
        jmcEnable();
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        for (int j = 0; j < 6; ++j) startJoints[j] = how.ang[j];
    }

    void Millisecond()
    {
        Step();
        jmctimeout();
    }

    // Steps until the planner is idle with nothing queued; the cycles run.
    int RunToIdle(int limit = 20000)
    {
        int n = 0;
        while (n < limit && (mpb.state != TGEN_IDLE || jmcMqLength() != 0 || mpb.hasNextMotionOn == 1)) {
            Millisecond();
            ++n;
        }
        return n;
    }

    static TRSF FlangeAt(const double *joints)
    {
        TRSF t;
        unitTrsf(&t);
        unsigned long config = 0;
        newFwdKinematics(&t, &config, joints);
        return t;
    }
    static TRSF Commanded() { return FlangeAt(mpb.jC.v); }

    static double Distance(const VECT &a, const VECT &b)
    {
        return sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }

    // The belt: 20 counts a cycle, 0.01 mm a count, along base y 50 mm
    // below the flange; detection 50 mm before A, the window 110 mm long.
    // The object passes the sensor, the program's wait returns once it is in
    // the window and has a catch point (the blocking wait itself is stepped
    // in the stop test), and the catch line to it is queued.
    void QueueCatch()
    {
        ecrtSimSetBeltSpeed(0, 20);
        mcb.mode = 0;  // a pick cycle runs in the automatic mode, whose override the catch point scales
        mcb.speedScaleAuto = 1.0f;
        ASSERT_EQ(0, jmcSetConveyorPara(0, 10000, 100, 1, 0, 50, 0, 0, 1000));
        mcb.diConfig[0] = 3;  // DI 8 is the object sensor
        for (int i = 0; i < 120; ++i) Millisecond();  // a whole speed sample of the running belt
        double beltSpeed = 0;
        conveyorSpeedCalculate_mmps(&beltSpeed);
        ASSERT_NEAR(200, beltSpeed, 1e-9);

        CONVEYOR_PARA &cv = mcb.conveyorPara;
        SetPickWindow(Commanded(), cv.encoderPos);
        ASSERT_EQ(0, jmcConveyorTrackStartStop(1, 1));
        ASSERT_EQ(0, jmcIODetect(10000, 2));
        for (int i = 0; i < 5; ++i) Millisecond();  // armed with the sensor clear

        ecrtSimSetInput(0, 0x5F00, 0, 0x0100);
        for (int i = 0; i < 50; ++i) Millisecond();
        ecrtSimSetInput(0, 0x5F00, 0, 0);
        Millisecond();
        ASSERT_EQ(1, jmcCtqLength());

        while (conveyorCountDiff(cv.encoderPos, cv.pointIOEncoder) < 5000 + 2000) Millisecond();
        ASSERT_EQ(0, jmcObjPosCheck(1, 3));
        EXPECT_EQ(0, jmcCtqLength());

        ROBPOS catchPoint = {};
        float ovl = 100;
        ASSERT_EQ(0, jmcCatchPointInBase(&catchPoint, 100, &ovl));
        const double v = 0.5 * mpb.defaultTransVel;  // the speed ratio of the settings
        ASSERT_LE(2 * v, mpb.defaultTransAccel);
        // The acceleration that the catch point was planned with: twice the speed.
        const DYNAMIC dyn = {100, 100, 100, (float)(200 * v / mpb.defaultTransAccel), 100, 100};
        const SPEED_ACC_SCALE ova = {ovl, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        uint8_t turns[4] = {0, 0, 0, 0};
        ASSERT_EQ(0, jmcLin(0, 1, catchPoint, noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 4));
    }

    // Where the object is at this moment: the belt runs along base y.
    static VECT ObjectAt()
    {
        const CONVEYOR_PARA &cv = mcb.conveyorPara;
        const double along = (double)(conveyorCountDiff(cv.encoderPos, cv.cr.conveyorIOEncoder) - 5000) / 100;
        VECT p = cv.pointA.p;
        p.y += along;
        return p;
    }

    // Runs the queued catch to its end, paused for pauseCycles from its
    // cycle pauseAt on; the distance of the set-point from the object in
    // the catch's last cycle, and the largest step of the set-point.
    struct CatchRun {
        double offObject = 1e9;
        double largestStep = 0;
    };
    CatchRun RunCatch(int pauseAt = -1, int pauseCycles = 0)
    {
        CatchRun run;
        TRSF last = Commanded();
        int cycles = 0;
        do {
            if (cycles == pauseAt) jmcPause();
            if (cycles == pauseAt + pauseCycles) jmcResume();
            Millisecond();
            ++cycles;
            const TRSF now = Commanded();
            run.largestStep = fmax(run.largestStep, Distance(now.p, last.p));
            last = now;
            if (mpb.interMode == CARTESIANLIN && mpb.state == TGEN_SERVICE)
                run.offObject = Distance(now.p, ObjectAt());
        } while (cycles < 5000 && !(mpb.state == TGEN_IDLE && jmcMqLength() == 0 && mpb.hasNextMotionOn == 0));
        return run;
    }

    double startJoints[6] = {};
};

TEST_F(ConveyorArmTest, PickCycleCatchesTheMovingObjectAndRaisesItAtBeltSpeed)
{
    QueueCatch();
    if (HasFatalFailure()) return;
    CONVEYOR_PARA &cv = mcb.conveyorPara;

    // The catch move: at its last cycle the set-point is on the object.
    const CatchRun run = RunCatch();
    EXPECT_LT(run.offObject, 1.0) << "mm between the set-point and the object at the end of the catch";
    EXPECT_EQ(0u, mcb.cmdPointError & 0x00FFFFFFu);
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};

    // Gripping marks the object caught; the raise move follows the belt.
    ASSERT_EQ(0, jmcDout(0, 0, 1, 5, 0));
    EXPECT_EQ(2, cv.objCatch);
    ROBPOS raise = {};
    float raiseOvl = 100;
    ASSERT_EQ(0, jmcRaisePointInBase(&raise, 100, &raiseOvl));
    const DYNAMIC raiseDyn = {100, 100, 100, 100, 100, 100};
    ASSERT_EQ(0, jmcLin(0, 1, raise, noAxes, raiseDyn, SPEED_ACC_SCALE{raiseOvl, 100}, 0, 0, 0, 0, 0, 0, turns, 6));
    TRSF last = Commanded();
    double cruise = 0;
    int n = 0;
    do {
        Millisecond();
        ++n;
        const TRSF now = Commanded();
        cruise = fmax(cruise, Distance(now.p, last.p) * 1000);
        last = now;
    } while (n < 5000 && !(mpb.state == TGEN_IDLE && jmcMqLength() == 0 && mpb.hasNextMotionOn == 0));
    EXPECT_NEAR(200, cruise, 2.0) << "mm/s at the start of the raise";
    EXPECT_NEAR(cv.pointB.p.z + 2, Commanded().p.z, 0.05);
    EXPECT_EQ(0u, mcb.cmdPointError & 0x00FFFFFFu);
    ASSERT_EQ(0, jmcConveyorTrackStartStop(0, 7));
}

// The belt runs on while a catch stands paused: the resumed catch meets the
// object where it has gone, not the point planned when the catch was queued,
// and the set-point moves on from where the arm stands without a jump.
TEST_F(ConveyorArmTest, PausedCatchMeetsTheObjectWhereItHasGone)
{
    QueueCatch();
    if (HasFatalFailure()) return;
    const double v = 0.5 * mpb.defaultTransVel;  // the catch speed, mm/s
    // Paused for 30 ms, in which the belt runs 6 mm.
    const CatchRun run = RunCatch(20, 30);
    EXPECT_LT(run.offObject, 1.0) << "mm between the set-point and the object at the end of the catch";
    EXPECT_LT(run.largestStep, v * 0.001 * 1.2) << "mm in one cycle";
    EXPECT_EQ(0u, mcb.cmdPointError & 0x00FFFFFFu);
    EXPECT_EQ(kxCtlNoAlarm, mcb.alarm);
    ASSERT_EQ(0, jmcConveyorTrackStartStop(0, 7));
}

// Paused until the object can no longer be reached inside the window: the
// resumed catch is abandoned where the arm stands, with the catch-point
// alarm, as a catch point not found when the program waits for an object,
// and with the error of a catch that cannot be planned, which fails the
// catch line and stops the program.
TEST_F(ConveyorArmTest, CatchPausedUntilTheObjectIsOutOfReachIsAbandoned)
{
    QueueCatch();
    if (HasFatalFailure()) return;
    const CatchRun run = RunCatch(100, 150);
    const TRSF stood = Commanded();
    EXPECT_EQ(kxCtlCvrCatchPointFail, mcb.alarm);
    EXPECT_EQ(kxCtlLinCmdPointError, mcb.cmdPointError);
    EXPECT_NE(0, jmcGetAllError()) << "the waiting catch line sees an error";
    EXPECT_LT(run.largestStep, 0.5 * mpb.defaultTransVel * 0.001 * 1.2) << "mm in one cycle";
    EXPECT_EQ(TGEN_IDLE, mpb.state);
    for (int i = 0; i < 20; ++i) Millisecond();
    EXPECT_LT(Distance(Commanded().p, stood.p), 1e-6) << "mm: the arm stays where the catch was abandoned";
    ASSERT_EQ(0, jmcConveyorTrackStartStop(0, 7));
    mcb.alarm = kxCtlNoAlarm;
    mcb.cmdPointError = kxCtlCmdPointOK;
}

// A point taught while the cycle runs is the pose of the standing arm: the
// record takes the flange pose that the cycle stores meanwhile.
TEST_F(ConveyorArmTest, PointTaughtWhileTheCycleRunsIsWhereTheArmStands)
{
    ASSERT_EQ(0, jmcConveyorPointARecord());
    const TRSF standing = mcb.conveyorPara.pointA;
    std::atomic<bool> stop{false};
    std::thread cycle([&stop] {
        while (!stop.load()) jmcDoForwardKins();
    });
    double farthest = 0;
    for (int i = 0; i < 50; ++i) {
        jmcConveyorPointARecord();
        farthest = fmax(farthest, Distance(mcb.conveyorPara.pointA.p, standing.p));
    }
    stop = true;
    cycle.join();
    EXPECT_LT(farthest, 1e-9) << "mm";
}

TEST_F(ConveyorArmTest, StopRequestEndsTheWindowWaitOfTheProgram)
{
    mcb.conveyorPara.resolution = 10000;
    mcb.conveyorPara.encoderLead = 100;
    mcb.conveyorPara.pointAEncoder = 100000;  // far down the belt
    mcb.conveyorPara.pointBEncoder = 200000;
    jmcCtqAddToTail(CONVEYOR_REQUEST{(int32_t)mcb.conveyorPara.encoderPos, 0});
    std::atomic<int> result{99};
    std::thread waiter([&] { result = jmcObjPosCheck(0, 3); });
    // Only a stop requested after the wait began ends it: the wait has begun
    // once it holds the object.
    for (int i = 0; i < 10000 && !jmcCtqIsEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(jmcCtqIsEmpty()) << "the wait never took its object";
    for (int i = 0; i < 20; ++i) Millisecond();
    EXPECT_EQ(99, result.load());
    jmcStop();
    for (int i = 0; i < 2000 && result.load() == 99; ++i) {
        Millisecond();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    waiter.join();
    EXPECT_EQ(kObjWaitStopped, result.load());
}

TEST_F(ConveyorArmTest, WovenLineRunsWithItsWeaveAndEndsOnItsGoal)
{
    WEAVE_PARA &w = mcb.weavePara;
    w.weaveType = 0;
    w.weaveFrequency = 2;
    w.weaveIncStayTime = 1;
    w.weaveRange = 2;
    mcb.weldControl.weaveStart = 1;
    const JNTS goalJoints = {{startJoints[0] + 15, startJoints[1], startJoints[2], startJoints[3], startJoints[4],
                              startJoints[5]},
                             {},
                             0};
    const ROBPOS goal = RobPosAt(goalJoints);
    const TRSF start = Commanded(), end = FlangeAt(goalJoints.v);
    const DYNAMIC dyn = {20, 20, 20, 20, 20, 20};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    ASSERT_EQ(0, jmcLin(0, 1, goal, noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 8));
    // The largest distance of the set-point from the straight line.
    double offLine = 0;
    int n = 0;
    do {
        Millisecond();
        ++n;
        const VECT p = Commanded().p;
        const double d[3] = {end.p.x - start.p.x, end.p.y - start.p.y, end.p.z - start.p.z};
        const double q[3] = {p.x - start.p.x, p.y - start.p.y, p.z - start.p.z};
        const double c[3] = {d[1] * q[2] - d[2] * q[1], d[2] * q[0] - d[0] * q[2], d[0] * q[1] - d[1] * q[0]};
        offLine = fmax(offLine, sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) /
                                    sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    } while (n < 20000 && !(mpb.state == TGEN_IDLE && jmcMqLength() == 0 && mpb.hasNextMotionOn == 0));
    EXPECT_GT(n, 200);
    EXPECT_GT(offLine, 1.5) << "the weave's amplitude across the line";
    EXPECT_LT(offLine, 2.5);
    EXPECT_LT(Distance(Commanded().p, end.p), 0.05);
    EXPECT_EQ(0u, mcb.cmdPointError & 0x00FFFFFFu);
}

}  // namespace
