// The supervision checks of the motion cycle, called one cycle at a time the
// way the set-point and fault-check phases call them.

#include <math.h>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatintf_testhooks.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "iofault_fixture.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

class SupervisionTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        memset(&jlc, 0, sizeof jlc);
        for (int i = 0; i < 6; i++) {
            jlc.jmin[i] = -170;
            jlc.jmax[i] = 170;
            mpb.defaultJointVel.v[i] = 180;
            mpb.defaultJointAccel.v[i] = 720;
        }
        mpb.ffMaxVel = 180;
        mpb.defaultTransVel = 250;
        mpb.defaultRotVel = 180;
        mpb.slaveNum = 8;
        mcb.enabled = 1;
        mpb.interMode = JOINT;
        unitTrsf(&mpb.tC);
        mpb.tC.p.x = 500;
        mpb.tCLast = mpb.tC;
        resetMoveAverage(mcb.average_filter_jcvel);
        // A healthy bus seen by the HAL; one healthy cycle clears every filter.
        memset(&ms_info, 0, sizeof ms_info);
        jecatAccessorStateReset();
        ms_info.master_diagnostic_info.wMainSlaveCount = 8;
        checkForSlaveComFaults();
        mcb.stopReq = 0;
    }

    static void setSlaveState(int s, uint32_t value) { ms_info.slaves_diagnostic_inof[s].dwDiagState = value; }
};

// ---- command speed ----

TEST_F(SupervisionTest, JointStepAtTwiceTheLimitPassesAndAboveTripsWithTheJointsCode)
{
    // 125 deg/s: twice the limit is a step of exactly 0.25 degrees.
    for (int joint : {0, 3, 5}) {
        mpb.defaultJointVel.v[joint] = 125;
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.stopReq = 0;
        mpb.jC.v[joint] = mpb.jCLast.v[joint] + 0.25;
        EXPECT_EQ(0, checkForPosCmdSpeedOverError()) << joint;
        EXPECT_EQ(mpb.jC.v[joint], mpb.jCLast.v[joint]);  // accepted, the reference advanced
        EXPECT_EQ(0, mcb.stopReq);

        const JNTS accepted = mpb.jC;
        mpb.jC.v[joint] += 0.2500001;
        mpb.tC.p.y += 1;
        EXPECT_EQ(-1, checkForPosCmdSpeedOverError()) << joint;
        EXPECT_EQ((uint32_t)(kxCtlJoint1CmdSpeedOver + joint), mcb.cmdPointError);
        EXPECT_EQ(1, mcb.stopReq);
        EXPECT_EQ(accepted.v[joint], mpb.jC.v[joint]);  // the command is put back
        EXPECT_EQ(mpb.tCLast.p.y, mpb.tC.p.y);
        mpb.defaultJointVel.v[joint] = 180;
    }
}

TEST_F(SupervisionTest, CartesianMotionJudgesTheTcpSpeedNotTheJointSteps)
{
    mpb.interMode = CARTESIANLIN;
    // A joint step of 1000 deg/s is only logged in Cartesian motion.
    mpb.jC.v[2] += 1.0;
    mpb.tC.p.x += 1.0;  // exactly 4 x 250 mm/s
    EXPECT_EQ(0, checkForPosCmdSpeedOverError());
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_EQ(0, mcb.stopReq);

    const TRSF accepted = mpb.tC;
    mpb.tC.p.x += 1.000001;
    EXPECT_EQ(-1, checkForPosCmdSpeedOverError());
    EXPECT_EQ((uint32_t)kxCtlCartCmdSpeedOver, mcb.cmdPointError);
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ(accepted.p.x, mpb.tC.p.x);
    EXPECT_EQ(accepted.p.x, mpb.tCLast.p.x);
}

// A Cartesian trip that a reset cleared is no longer the run's only one: a
// later trip logs its reason as the first did.
TEST_F(SupervisionTest, EachCartesianTripAfterAResetLogsItsReason)
{
    // The lines are counted as this test writes them out: no writer thread
    // of the log may take them first.
    LogModuleResetForTest(0);
    mpb.interMode = CARTESIANLIN;
    LogWriterCycle();
    int written[2] = {0, 0};
    for (int &lines : written) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        EXPECT_EQ(0, checkForPosCmdSpeedOverError());  // a passing cycle
        LogWriterCycle();
        mpb.tC.p.x += 2.0;
        EXPECT_EQ(-1, checkForPosCmdSpeedOverError());
        EXPECT_EQ((uint32_t)kxCtlCartCmdSpeedOver, mcb.cmdPointError);
        lines = LogWriterCycle();
    }
    EXPECT_GT(written[0], 0);
    EXPECT_EQ(written[0], written[1]) << "the second trip logged no reason";
    mcb.cmdPointError = kxCtlCmdPointOK;
    mcb.stopReq = 0;
    checkForPosCmdSpeedOverError();  // the log flags back as they were
    LogWriterCycle();
    LogModuleResetForTest(1);
}

TEST_F(SupervisionTest, AngularSpeedOnTheZAxisTripsWhenMovingAndNotWhenStill)
{
    mpb.interMode = SLIN;
    mpb.tC.p = {0, 0, 400};
    mpb.tCLast = mpb.tC;
    mpb.jCLast = mpb.jC;
    EXPECT_EQ(0, checkForPosCmdSpeedOverError());  // 0 / 0 gives no number
    EXPECT_EQ(0, mcb.stopReq);

    const JNTS jBefore = mpb.jC;
    mpb.tC.p.z += 0.01;  // 10 mm/s on the axis: infinite angular speed
    mpb.jC.v[0] += 0.01;
    EXPECT_EQ(-1, checkForPosCmdSpeedOverError());
    EXPECT_EQ((uint32_t)kxCtlCartCmdSpeedOver, mcb.cmdPointError);
    // The same end state as after a translational trip.
    EXPECT_EQ(400, mpb.tC.p.z);
    EXPECT_EQ(400, mpb.tCLast.p.z);
    EXPECT_EQ(jBefore.v[0], mpb.jC.v[0]);
    EXPECT_EQ(jBefore.v[0], mpb.jCLast.v[0]);
}

TEST_F(SupervisionTest, UnsupervisedModesAndSingularPositionsDoNotTrip)
{
    for (int mode : {TOOLLIN, EXAXISJOINT, WORKPIECELIN, SERVOJTORQUE}) {
        mpb.interMode = mode;
        mpb.jCvel.v[0] = 0.05;
        const JNTS last = mpb.jCLast;
        mpb.jC.v[0] = last.v[0] + 5;
        EXPECT_EQ(0, checkForPosCmdSpeedOverError()) << mode;
        EXPECT_EQ(last.v[0], mpb.jCLast.v[0]);  // not advanced
        EXPECT_EQ(0.05, mpb.jCvel.v[0]);        // estimate untouched
        mpb.jC = last;
    }
    mpb.interMode = JOINT;
    mpb.strangePos = 1;
    mpb.jC.v[1] += 5;
    EXPECT_EQ(0, checkForPosCmdSpeedOverError());
    EXPECT_EQ(mpb.jC.v[1], mpb.jCLast.v[1]);
    EXPECT_EQ(0, mcb.stopReq);
}

TEST_F(SupervisionTest, SafetyBoardOverSpeedCodeNamesTheJoint)
{
    struct Case {
        uint8_t mode;
        uint16_t code;
        uint32_t expected;
    };
    const Case cases[] = {
        {2, 17, kxCtlJoint3CmdSpeedOver}, {2, 15, kxCtlJoint1CmdSpeedOver}, {2, 20, kxCtlJoint6CmdSpeedOver},
        {2, 14, kxCtlCmdPointOK},         {2, 21, kxCtlCmdPointOK},         {1, 17, kxCtlCmdPointOK},
    };
    for (const Case &c : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.stopReq = 0;
        mcb.safetyPara.safetyStopEnable = c.mode;
        mcb.safetyPara.safetyIslandErrorCode = c.code;
        // The board's report alone stops but does not refuse the cycle.
        EXPECT_EQ(0, checkForPosCmdSpeedOverError()) << c.code;
        EXPECT_EQ(c.expected, mcb.cmdPointError) << (int)c.mode << " " << c.code;
        EXPECT_EQ(c.expected == kxCtlCmdPointOK ? 0 : 1, mcb.stopReq) << c.code;
    }
}

TEST_F(SupervisionTest, VelocityEstimateSlewsThreeDegreesPerSecondPerCycle)
{
    // The command jumps to 100 deg/s and keeps it.
    double previous = 0;
    for (int c = 0; c < 10; c++) {
        mpb.jC.v[0] += 0.1;
        ASSERT_EQ(0, checkForPosCmdSpeedOverError());
        EXPECT_NEAR(0.1, mpb.jCvelRaw.v[0], 1e-12);
        EXPECT_LE(mpb.jCvel.v[0] - previous, 0.003 + 1e-12) << c;
        // The first three samples after a reset pass the average unchanged.
        if (c < 3) { EXPECT_NEAR(0.003 * (c + 1), mpb.jCvel.v[0], 1e-12) << c; }
        previous = mpb.jCvel.v[0];
    }
    EXPECT_LT(mpb.jCvel.v[0], 0.03 + 1e-12);
}

// A latched collision holds the raw step and its change at rest while the
// command stands, so the halt is not fed forward as a deceleration peak; a
// command that moves on under the latch is estimated as ever.
TEST_F(SupervisionTest, ALatchedCollisionHoldsTheRawPairOnlyWhileTheCommandStands)
{
    for (int c = 0; c < 5; c++) {
        mpb.jC.v[0] += 0.1;
        ASSERT_EQ(0, checkForPosCmdSpeedOverError());
    }
    ASSERT_NEAR(0.1, mpb.jCvelRaw.v[0], 1e-12);
    mcb.collisionError = kxCtlJ1CollisionError;
    // The frozen cycle and the next: no step, no change of it.
    for (int c = 0; c < 2; c++) {
        ASSERT_EQ(0, checkForPosCmdSpeedOverError());
        EXPECT_EQ(0, mpb.jCvelRaw.v[0]) << c;
        EXPECT_EQ(0, mpb.jCaccRaw.v[0]) << c;
    }
    // Moving on under the latch: the real step and its change from rest.
    mpb.jC.v[0] += 0.05;
    ASSERT_EQ(0, checkForPosCmdSpeedOverError());
    EXPECT_NEAR(0.05, mpb.jCvelRaw.v[0], 1e-12);
    EXPECT_NEAR(0.05, mpb.jCaccRaw.v[0], 1e-12);
    mpb.jC.v[0] += 0.06;
    ASSERT_EQ(0, checkForPosCmdSpeedOverError());
    EXPECT_NEAR(0.06, mpb.jCvelRaw.v[0], 1e-12);
    EXPECT_NEAR(0.01, mpb.jCaccRaw.v[0], 1e-12);
    mcb.collisionError = kxCtlCollisionOK;
}

// ---- feedback and current ----

TEST_F(SupervisionTest, MeasuredJumpToZeroTripsOnlyAboveFortyTimesTheLimit)
{
    struct Case {
        double from, to;
        bool trips;
    };
    const Case cases[] = {
        {20, 0, true},     // 20000 deg/s > 7200 to exactly zero
        {20, 0.5, false},  // not zero
        {5, 0, false},     // 5000 deg/s
    };
    for (const Case &c : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.stopReq = 0;
        mpb.j6Last.v[1] = c.from;
        mpb.j6.v[1] = c.to;
        EXPECT_EQ(0, checkForPosBackSpeedOverError());
        EXPECT_EQ(c.trips ? (uint32_t)kxCtlJointBackSpeedOver : (uint32_t)kxCtlCmdPointOK, mcb.cmdPointError)
            << c.from << " " << c.to;
        EXPECT_EQ(c.trips ? 1 : 0, mcb.stopReq);
        EXPECT_EQ(c.to, mpb.j6Last.v[1]);
    }
}

TEST_F(SupervisionTest, CurrentFeedForwardLimitIs3000Inclusive)
{
    struct Case {
        int16_t value;
        int result;
    };
    const Case cases[] = {{3000, 0}, {-3000, 0}, {3001, -1}, {-3001, -1}, {-32768, -1}};
    for (const Case &c : cases) {
        memset(how.currentSet, 0, sizeof how.currentSet);
        mcb.cmdPointError = kxCtlCmdPointOK;
        mcb.stopReq = 0;
        how.currentSet[4] = c.value;
        EXPECT_EQ(c.result, checkForCurremtCmdOverError()) << c.value;
        EXPECT_EQ(c.result ? (uint32_t)kxCtlCurrentCmdOver : (uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
        EXPECT_EQ(c.result ? 1 : 0, mcb.stopReq);
    }
}

TEST_F(SupervisionTest, ExternalAxisAwayFromItsSetPositionOnlyWarns)
{
    mcb.exAxisControl.exAxisNum = 3;
    mcb.exAxisControl.exAxisEnableState[0] = 1;
    mcb.exAxisControl.exAxisEnableState[1] = 1;
    mpb.posCmdDoneRange = 0.05;
    how.auxAngSet[1] = 11;
    how.auxAng[1] = 10;
    for (int i = 0; i < 3; i++) EXPECT_EQ(0, checkForExAxisCmdBackDiffOverError());
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_EQ(0, mcb.stopReq);
}

// ---- drives and bus ----

TEST_F(SupervisionTest, SlaveErrorsNeedTheirCycleCounts)
{
    struct Case {
        uint32_t value;
        int cycles;
        uint32_t expected;
    };
    // Value 1 is filtered by the HAL first; the counts here are those of the
    // check itself, fed through the HAL's state read.
    const Case cases[] = {
        {2, 499, kxCtlSlaveOK}, {2, 500, kxCtlErrorEcatState}, {32, 500, kxCtlMailboxInitCmdError},
        {3, 600, kxCtlSlaveOK},  // two bits: no error
    };
    for (const Case &c : cases) {
        setSlaveState(4, 0);
        checkForSlaveComFaults();
        mcb.stopReq = 0;
        setSlaveState(4, c.value);
        for (int i = 0; i < c.cycles; i++) checkForSlaveComFaults();
        EXPECT_EQ(c.expected, mcb.slaveError[4]) << c.value << " " << c.cycles;
        EXPECT_EQ(c.value == 3 ? 0 : 1, mpb.slaveStateAbnormal) << c.value;
        EXPECT_EQ(c.expected == kxCtlSlaveOK ? 0 : 1, mcb.stopReq) << c.value;
    }
    setSlaveState(4, 0);
    checkForSlaveComFaults();
    EXPECT_EQ((uint32_t)kxCtlSlaveOK, mcb.slaveError[4]);
}

TEST_F(SupervisionTest, AnySlaveInErrorMakesTheBusAbnormal)
{
    setSlaveState(2, 2);
    checkForSlaveComFaults();
    EXPECT_EQ(1, mpb.slaveStateAbnormal);  // slave 3 reports, the tool board does not
    setSlaveState(2, 0);
    checkForSlaveComFaults();
    EXPECT_EQ(0, mpb.slaveStateAbnormal);
}

TEST_F(SupervisionTest, WrongAliveCountTripsInTheHundredthCycle)
{
    ms_info.master_diagnostic_info.wMainSlaveCount = 7;
    int seen = 8;
    while (seen == 8) kxHalGetNumbAliveSlave(&seen);  // past the HAL's own filter
    for (int i = 0; i < 99; i++) checkForSlaveComFaults();
    EXPECT_EQ(1, mpb.slaveNumAbnormal);
    EXPECT_EQ(7, mpb.aliveSlaveNum);
    EXPECT_EQ((uint32_t)kxCtlSlaveNumOK, mcb.slaveNumError);
    EXPECT_EQ(0, mcb.stopReq);
    assignDo(10, 33);  // slave-count error
    checkForSlaveComFaults();
    EXPECT_EQ((uint32_t)kxCtlAliveSlaveNumError, mcb.slaveNumError);
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_TRUE(doIsOn(10));
    ms_info.master_diagnostic_info.wMainSlaveCount = 8;
    checkForSlaveComFaults();
    EXPECT_EQ((uint32_t)kxCtlSlaveNumOK, mcb.slaveNumError);
    EXPECT_EQ(0, mpb.slaveNumAbnormal);
    EXPECT_FALSE(doIsOn(10));
}

TEST_F(SupervisionTest, DriveErrorsAndAlarmsBySafetyStopMode)
{
    struct Case {
        int serError;
        uint16_t code1, code2;
        uint8_t mode;
        uint32_t servoError, servoAlarm;
        int stop;
    };
    const Case cases[] = {
        {3, 0, 0, 0, kxCtlServo3Error, kxCtlServoAlarmOK, 1},
        {7, 0, 0, 0, kxCtlServoOK, kxCtlServoAlarmOK, 0},
        {0, 0, 250, 0, kxCtlServoOK, kxCtlServoAlarmOK, 0},
        {0, 0, 250, 1, kxCtlServoOK, kxCtlServo2Alarm, 0},
        {0, 0, 250, 2, kxCtlServoOK, kxCtlServo2Alarm, 1},
    };
    for (const Case &c : cases) {
        mcb.stopReq = 0;
        mcb.serError = c.serError;
        how.errorCode[0] = c.code1;
        how.errorCode[1] = c.code2;
        mcb.safetyPara.safetyStopEnable = c.mode;
        checkForServoError();
        EXPECT_EQ(c.servoError, mcb.servoError) << c.serError << " " << (int)c.mode;
        EXPECT_EQ(c.servoAlarm, mcb.servoAlarm) << c.serError << " " << (int)c.mode;
        EXPECT_EQ(c.stop, mcb.stopReq) << c.serError << " " << (int)c.mode;
    }
}

TEST_F(SupervisionTest, DriveCollisionAlarmPausesInSafetyStopModeOne)
{
    mcb.safetyPara.safetyStopEnable = 1;
    how.errorCode[3] = 201;
    for (int i = 0; i < 3; i++) {
        mcb.pauseReq = 0;
        checkForServoError();
        checkForServoCollisionAlarm();
        EXPECT_EQ((uint32_t)kxCtlServo4Alarm, mcb.servoAlarm);
        EXPECT_EQ(1, mcb.pauseReq) << i;  // a pause every cycle
        EXPECT_EQ(0, mcb.stopReq);
    }
}

TEST_F(SupervisionTest, SoftLimitsStopOnlyInAutoAndNameTheHighestJoint)
{
    struct Case {
        unsigned mode;
        int stop;
    };
    assignDo(8, 1);   // error stop
    assignDo(9, 31);  // soft-limit error
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        mcb.mode = c.mode;
        mcb.stopReq = 0;
        how.angSet[1] = 170.001f;
        mpb.j6.v[4] = -170.01;
        checkForSoftLimitError();
        EXPECT_EQ((uint32_t)kxCtlJ5SoftLimitError, mcb.softLimitError);
        EXPECT_EQ(c.stop, mcb.stopReq);
        EXPECT_TRUE(doIsOn(8) && doIsOn(9)) << c.mode;
        how.angSet[1] = 170;  // on the limit is inside
        mpb.j6.v[4] = -170;
        checkForSoftLimitError();
        EXPECT_EQ((uint32_t)kxCtlSoftLimitOK, mcb.softLimitError);
        EXPECT_FALSE(doIsOn(8) || doIsOn(9)) << c.mode;
    }
    mcb.safetyPara.safetyStopEnable = 2;
    mcb.safetyPara.safetyIslandErrorCode = 23;
    checkForSoftLimitError();
    EXPECT_EQ((uint32_t)kxCtlJ3SoftLimitError, mcb.softLimitError);
}

TEST_F(SupervisionTest, ExternalAxisOffLineStopsEveryHundredCycles)
{
    mcb.exAxisControl.exAxisNum = 1;
    mcb.exAxisControl.exAxisEnableState[0] = 1;
    mpb.externalAxisStatus[0].exAxisOFLIN = 1;
    int stops = 0;
    for (int c = 1; c <= 250; c++) {
        mcb.stopReq = 0;
        checkForExAxisError();
        if (mcb.stopReq) {
            EXPECT_TRUE(c == 100 || c == 200) << c;
            stops++;
        }
    }
    EXPECT_EQ(2, stops);
    // A disabled axis is not looked at.
    mcb.exAxisControl.exAxisEnableState[0] = 0;
    mpb.externalAxisStatus[0].exAxisALM = 1;
    mcb.stopReq = 0;
    checkForExAxisError();
    EXPECT_EQ(0, mcb.stopReq);
}

// ---- plausibility ----

class CartJointSpeedTest : public SupervisionTest {
protected:
    void SetUp() override
    {
        SupervisionTest::SetUp();
        mcb.motionAlarm = kxCtlMotionNoAlarm;
        ASSERT_EQ(0, step(0, 0, 0));  // first cycle: the command is the reference
    }
    // One cycle of joint i moved by d degrees.
    int step(int num, int i, double d)
    {
        mpb.jC.v[i] += d;
        return jointCmdSpeedOver_CartMotion(num, nullptr, mpb.tC);
    }
};

TEST_F(CartJointSpeedTest, FirstCycleNeverTripsAndLargeStepsTripAtOnce)
{
    mpb.jC.v[2] += 50;
    EXPECT_EQ(0, jointCmdSpeedOver_CartMotion(0, nullptr, mpb.tC));
    const double before = mpb.jC.v[2];
    EXPECT_EQ(-1, step(1, 2, 0.75));  // 750 deg/s > 720
    EXPECT_EQ((uint32_t)kxCtlJoint3CmdSpeedOver, mcb.cmdPointError);
    EXPECT_EQ(before, mpb.jC.v[2]);
}

// Every joint is held to its own speed limit (180 deg/s here) in every
// cycle: a step at the limit passes, however long it lasts, and a step over
// it trips at once with that joint's code and puts the command back.
TEST_F(CartJointSpeedTest, AStepOverTheJointsSpeedLimitTripsAtOnce)
{
    struct Case {
        int joint;
        double step;  // degrees in one cycle
        bool trips;
    };
    for (const Case c : {Case{0, 0.18, false}, Case{0, 0.1805, true}, Case{5, -0.2, true}, Case{2, 0.75, true},
                         Case{3, 0.3, true}, Case{4, -0.17, false}}) {
        SCOPED_TRACE(::testing::Message() << "joint " << c.joint + 1 << " step " << c.step);
        mcb.cmdPointError = kxCtlCmdPointOK;
        ASSERT_EQ(0, step(0, c.joint, 0));
        int tripped = 0;
        double before = 0;
        for (int n = 1; n <= 1000 && !tripped; n++) {
            before = mpb.jC.v[c.joint];
            if (step(n, c.joint, c.step) == -1) tripped = n;
        }
        if (c.trips) {
            EXPECT_EQ(1, tripped);
            EXPECT_EQ((uint32_t)(kxCtlJoint1CmdSpeedOver + c.joint), mcb.cmdPointError);
            EXPECT_EQ(before, mpb.jC.v[c.joint]) << "the command put back";
        } else {
            EXPECT_EQ(0, tripped);
            EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
        }
    }
}

TEST_F(CartJointSpeedTest, SingularPositionHoldsTheCommand)
{
    const double held = mpb.jC.v[3];
    mpb.strangePos = 1;
    EXPECT_EQ(0, step(1, 3, 5));
    EXPECT_EQ(held, mpb.jC.v[3]);
    EXPECT_EQ((uint32_t)kxCtlStrangPosAlarm, mcb.motionAlarm);
    mpb.strangePos = 0;
    EXPECT_EQ(0, step(2, 3, 0));
    EXPECT_EQ((uint32_t)kxCtlMotionNoAlarm, mcb.motionAlarm);
}

TEST_F(SupervisionTest, JointLimitAndNotANumberChecks)
{
    mpb.jCLast = mpb.jC;
    mpb.jC.v[3] = 170;  // on the limit
    EXPECT_EQ(0, checkForLinArcJointCmdOver());
    mpb.jC.v[3] = 170.0001;
    EXPECT_EQ(-1, checkForLinArcJointCmdOver());
    EXPECT_EQ((uint32_t)kxCtlJointCmdOver, mcb.cmdPointError);
    EXPECT_EQ(mpb.jCLast.v[3], mpb.jC.v[3]);

    mcb.cmdPointError = kxCtlCmdPointOK;
    mpb.jC.v[5] = NAN;
    EXPECT_EQ(0, checkForLinArcJointCmdOver());  // NaN compares false
    EXPECT_EQ(-1, checkForJointCmdNAN());
    EXPECT_EQ((uint32_t)kxCtlJointCmdOver, mcb.cmdPointError);
    EXPECT_FALSE(isnan(mpb.jC.v[5]));
}

}  // namespace

namespace {

// Weave points given as the TCP pose of known joints (tool 0, base frame).
class WeaveSimTest : public SupervisionTest {
protected:
    void SetUp() override
    {
        SupervisionTest::SetUp();
        mcb.robotType = 101;
        jmcMpbInitAfterLoad(kStart, &mpb, &mcb);
        for (int i = 0; i < 6; i++) {
            mpb.jC.v[i] = kStart[i];
            mpb.defaultJointVel.v[i] = 180;
        }
        mpb.toolNum = 0;
        mpb.workPieceNum = 0;
    }
    static TRSF pose(const double *j)
    {
        TRSF t;
        unitTrsf(&t);
        unsigned long config = 0;
        newFwdKinematics(&t, &config, j);
        return t;
    }
    static constexpr double kStart[6] = {0, -30, 60, 0, 45, 0};
};

TEST_F(WeaveSimTest, PointsAreJudgedForSingularityLimitsAndSpeed)
{
    ASSERT_EQ(0, checkForWeaveSimError(0, pose(kStart)));
    EXPECT_NEAR(0, mpb.msChangeTest[0], 1e-3);

    double next[6] = {0.1, -30, 60, 0, 45, 0};
    EXPECT_EQ(0, checkForWeaveSimError(1, pose(next)));

    double fast[6] = {0.9, -30, 60, 0, 45, 0};  // 800 deg/s > 720
    EXPECT_EQ(-1, checkForWeaveSimError(2, pose(fast)));

    jlc.jmax[0] = 0.15;
    double outside[6] = {0.2, -30, 60, 0, 45, 0};
    EXPECT_EQ(-2, checkForWeaveSimError(3, pose(outside)));
    jlc.jmax[0] = 170;
    // The failed points did not move the reference: 0.1 -> 0.3 is 200 deg/s.
    double after[6] = {0.3, -30, 60, 0, 45, 0};
    EXPECT_EQ(0, checkForWeaveSimError(4, pose(after)));
    EXPECT_NEAR(0.3, mpb.msChangeTest[0], 1e-3);

    double wrist[6] = {0.3, -30, 60, 0, 0.005, 0};
    EXPECT_EQ(-1, checkForWeaveSimError(0, pose(wrist)));
}

}  // namespace
