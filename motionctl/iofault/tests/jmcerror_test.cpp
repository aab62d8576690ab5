/*
 * Checks how the separate error and alarm words in mcb combine into one blocking gate, one main
 * and sub-code pair, and what the resets clear. jmcGetAllError tells whether motion is blocked,
 * while jmcGetMCErrorCode picks the code to report by priority; the two can differ. The reset
 * tests raise words directly, call the reset and then look at each word, the error stop output and
 * the stop request. A latched code is kept separately and answers only when no present fault does.
 */
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/controller/jmcmotionctl.h"

#include <math.h>

#include <functional>

#include "iofault_fixture.h"

namespace {

using ErrorWordTest = IoFaultTest;

// One row of the priority table: setUp raises words on a fresh start state, gate is the expected
// result of jmcGetAllError, and the two codes are what jmcGetMCErrorCode must deliver. Gate and
// codes are listed apart because a soft limit has a code without blocking and a servo alarm can
// block without a code.
struct GateCase {
    const char *name;
    std::function<void()> setUp;
    int gate;
    int mainCode;
    int subCode;
};

TEST_F(ErrorWordTest, GateAndMainCodeFollowTheirPriorities)
{
    const GateCase cases[] = {
        {"nothing set", [] {}, 0, 0, 0},
        {"soft limit alone does not block", [] { mcb.softLimitError = kxCtlJ3SoftLimitError; }, 0, 3, 3},
        {"collision under strategy 0", [] { mcb.collisionError = kxCtlJ2CollisionError; }, 0, 4, 2},
        {"collision under strategy 1",
         [] {
             mcb.collisionError = kxCtlJ2CollisionError;
             mcb.collisionPauseFlag = 1;
         },
         0, 4, 2},
        {"collision under strategy 2",
         [] {
             // The strategy changes only the gate: 0 and 1 let motion go on, 2 and 5 block it, and
             // the code stays 4, 2 throughout.
             mcb.collisionError = kxCtlJ2CollisionError;
             mcb.collisionPauseFlag = 2;
         },
         1, 4, 2},
        {"collision under strategy 5",
         [] {
             mcb.collisionError = kxCtlJ2CollisionError;
             mcb.collisionPauseFlag = 5;
         },
         1, 4, 2},
        {"servo alarm, safety stop 1, board OK",
         [] {
             // With safety stop 1 a servo alarm needs a board error as well before it blocks; the
             // next row adds one. With safety stop 2, further down, the alarm blocks by itself.
             mcb.servoAlarm = kxCtlServo4Alarm;
             mcb.safetyPara.safetyStopEnable = 1;
         },
         0, 0, 0},
        {"servo alarm, safety stop 1, board error",
         [] {
             mcb.servoAlarm = kxCtlServo4Alarm;
             mcb.safetyPara.safetyStopEnable = 1;
             how.auxErrorCode[0] = 7;
         },
         1, 0, 0},
        {"board error without safety stop", [] { how.auxErrorCode[0] = 7; }, 0, 0, 0},
        {"servo alarm, safety stop 2",
         [] {
             mcb.servoAlarm = kxCtlServo4Alarm;
             mcb.safetyPara.safetyStopEnable = 2;
         },
         1, 0, 0},
        {"communication value 2 is ignored", [] { mcb.servoComError[3] = 2; }, 0, 0, 0},
        {"communication fault of joint 4", [] { mcb.servoComError[3] = 1; }, 1, 11, 4},
        {"communication fault beyond the arm's joints",
         [] {
             // Index 3 is joint 4. On an arm of three joints that entry is not looked at, so the
             // same word that blocks in the row above has no effect.
             mpb.sysJntsNo = 3;
             mcb.servoComError[3] = 1;
         },
         0, 0, 0},
        {"command point wins over servo",
         [] {
             mcb.cmdPointError = kxCtlJogCmdOver;
             mcb.servoError = kxCtlServo2Error;
         },
         1, 1, 0x16},
        {"singularity wins over external-axis limit",
         [] {
             mpb.strangePos = 1;
             mcb.exAxisSoftLimitError = kxCtlExAxis2SoftLimitError;
         },
         1, 10, 0},
        {"first slave in bus order",
         [] {
             // Two slaves are faulty, and the one with the lower index is reported. The sub-code
             // is the kind of its fault, not its number.
             mcb.slaveError[3] = kxCtlOffLine;
             mcb.slaveError[5] = kxCtlWrongConfiguration;
         },
         1, 6, 1},
        {"slave count", [] { mcb.slaveNumError = kxCtlAliveSlaveNumError; }, 1, 5, 1},
        {"a drive that left the bus wins over the count and the state its loss drops",
         [] {
             // Three words at once: the communication fault, main code 11, comes before the slave
             // count, 5, and the slave state, 6. Without a lost slave it ranks lower, as the next
             // row shows, where the IO error wins over it.
             mcb.slaveNumError = kxCtlAliveSlaveNumError;
             mcb.slaveError[1] = kxCtlOffLine;
             mcb.servoComError[0] = 1;
         },
         1, 11, 1},
        {"io error wins over a communication fault",
         [] {
             mcb.ioError = kxCtlWaitDITimeOver;
             mcb.servoComError[0] = 1;
         },
         1, 7, 3},
        {"io error", [] { mcb.ioError = kxCtlWaitDITimeOver; }, 1, 7, 3},
        {"gripper error", [] { mcb.gripperError = kxCtlGripperOverTimeError; }, 1, 8, 1},
        {"file error", [] { mcb.fileError = kxCtlRobotTypeError; }, 1, 9, 7},
        {"parameter error comes last", [] { mcb.paraError = kxCtlToolNumError; }, 1, 13, 1},
        {"io error ranks below the servo error",
         [] {
             mcb.ioError = kxCtlIONOError;
             mcb.servoError = kxCtlServo6Error;
         },
         1, 2, 6},
        {"alarms never block",
         [] {
             // Five alarm words together neither block nor give an error code; they are reported
             // through jmcGetMCAlarmCode instead.
             mcb.alarm = kxCtlRPYInitialFailed;
             mcb.safetyDoorAlarm = kxSafetyDoorAlarm;
             mcb.motionAlarm = kxCtlTCPSpeedOver;
             mcb.interfereAlarm = kxCtlEnterInterfereAlarm;
             mcb.safetyPlaneAlarm = kxCtlEnterSafetyPlaneAlarm;
         },
         0, 0, 0},
    };
    for (const GateCase &c : cases) {
        // Each row needs fresh blocks, otherwise the words of earlier rows would win by priority.
        SetUp();
        c.setUp();
        // Starts at -1, so the rows expecting 0 also show that the query writes both codes when it
        // finds nothing.
        int mainCode = -1, subCode = -1;
        const int found = jmcGetMCErrorCode(&mainCode, &subCode);
        EXPECT_EQ(jmcGetAllError(), c.gate) << c.name;
        EXPECT_EQ(mainCode, c.mainCode) << c.name;
        EXPECT_EQ(subCode, c.subCode) << c.name;
        // The return value follows the code and not the gate: a soft limit gives 1 with the gate
        // at 0, a blocking servo alarm gives 0 with the gate at 1.
        EXPECT_EQ(found, c.mainCode != 0 ? 1 : 0) << c.name;
    }
}

TEST_F(ErrorWordTest, AlarmCodeTakesTheFirstAlarmInItsOrder)
{
    int mainCode = -1, subCode = -1;
    EXPECT_EQ(jmcGetMCAlarmCode(&mainCode, &subCode), 0);
    EXPECT_EQ(mainCode, 0);
    EXPECT_EQ(subCode, 0);

    // Both alarms are up at once; the servo alarm of joint 3 is reported, so it ranks above the
    // safety plane.
    mcb.safetyPlaneAlarm = kxCtlEnterSafetyPlaneAlarm;
    mcb.servoAlarm = kxCtlServo3Alarm;
    EXPECT_EQ(jmcGetMCAlarmCode(&mainCode, &subCode), 1);
    EXPECT_EQ(mainCode, 5);
    EXPECT_EQ(subCode, 3);

    // Added on top of the other two and reported instead of them, so the motion alarm ranks first
    // of the three.
    mcb.motionAlarm = kxCtlJ2CmdDoneOverTime;
    jmcGetMCAlarmCode(&mainCode, &subCode);
    EXPECT_EQ(mainCode, 3);
    EXPECT_EQ(subCode, 0x0B);
}

TEST_F(ErrorWordTest, LatchedCommandPointCodeSurvivesBothResets)
{
    assignDo(9, 1);  // ERRORSTOP
    // The output is switched on by hand, as no fault handling runs in this test; it must stay on
    // while the latched code stands.
    howOutputBuf.pioOutput[0] = 1u << 9;
    mcb.cmdPointError = kxCtlJointBackSpeedOver;
    mcb.ioError = kxCtlIONOError;
    mcb.gripperError = kxCtlGripperOverTimeError;
    mcb.paraError = kxCtlToolNumError;
    mcb.collisionError = kxCtlJ1CollisionError;
    mcb.collisionStateback = 1;
    mcb.alarm = kxCtlWaitDITimeOverAlarm;
    mcb.interfereAlarm = kxCtlEnterInterfereAlarm;
    mcb.safetyPlaneAlarm = kxCtlEnterSafetyPlaneAlarm;
    mcb.safetyDoorAlarm = kxSafetyDoorAlarm;
    mcb.servoAlarm = kxCtlServo1Alarm;

    EXPECT_EQ(jmcResetCmdPointError(), 0);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlJointBackSpeedOver);
    EXPECT_TRUE(doIsOn(9));

    uint8_t errorFlag = 0;
    // The two results say different things: errorFlag 1 means an error was found, and -1 means one
    // is still there afterwards. The other words below are cleared all the same.
    EXPECT_EQ(jmcResetAllError(&errorFlag), -1);
    EXPECT_EQ(errorFlag, 1);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlJointBackSpeedOver);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOOK);
    EXPECT_EQ(mcb.gripperError, (uint32_t)kxCtlGripperOK);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlParaOK);
    EXPECT_EQ(mcb.collisionError, (uint32_t)kxCtlCollisionOK);
    EXPECT_EQ(mcb.collisionStateback, 0);
    EXPECT_EQ(mcb.alarm, (uint32_t)kxCtlNoAlarm);
    EXPECT_EQ(mcb.interfereAlarm, (uint32_t)kxCtlInterfereNoAlarm);
    EXPECT_EQ(mcb.safetyPlaneAlarm, (uint32_t)kxCtlSafetyPlaneNoAlarm);
    // Cleared only by the handlers that set them.
    EXPECT_EQ(mcb.safetyDoorAlarm, (uint32_t)kxSafetyDoorAlarm);
    EXPECT_EQ(mcb.servoAlarm, (uint32_t)kxCtlServo1Alarm);

    // The remaining two codes that the reset leaves standing, besides the back-speed one above.
    for (uint32_t latched : {kxCtlJointCmdDiffError, kxCtlExAxisCmdDiffError}) {
        mcb.cmdPointError = latched;
        jmcResetCmdPointError();
        EXPECT_EQ(mcb.cmdPointError, latched);
    }
    // The counter-check with an ordinary code: the word clears, and only now does the error stop
    // output go off.
    mcb.cmdPointError = kxCtlJogCmdOver;
    jmcResetCmdPointError();
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK);
    EXPECT_FALSE(doIsOn(9));
}

// A Cartesian set-point speed trip put its set-point back unsent: it stands
// through both resets while the planner runs or the arm has not come to rest
// at that set-point, and the reset clears it (and lowers the served stop)
// once it has: a trip of this kind never needs a restart.
TEST_F(ErrorWordTest, ACartesianSpeedTripClearsOnceTheArmStandsAtItsSetPoint)
{
    const int stateWas = mpb.state;
    const JNTS jCWas = mpb.jC, j6Was = mpb.j6;
    // Command and measurement agree on every joint, so the offset of joint 3 set in each row is
    // the only distance from the set-point.
    for (int i = 0; i < 6; ++i) mpb.jC.v[i] = mpb.j6.v[i] = 10.0 * i;
    const struct {
        const char *name;
        int state;
        double offJ3;  // the measured joint 3 away from its set-point
        bool cleared;
    } rows[] = {
        {"the planner runs", TGEN_SERVICE, 0, false},
        {"the planner paused", TGEN_PAUSE, 0, false},
        {"the arm still braking", TGEN_IDLE, 1.0, false},
        {"the arm at its set-point", TGEN_IDLE, 0.01, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        mpb.state = row.state;
        // The tolerance lies between the two values used: 0.01 counts as standing at the
        // set-point, 1.0 as still braking.
        mpb.j6.v[2] = mpb.jC.v[2] + row.offJ3;
        mcb.cmdPointError = kxCtlCartCmdSpeedOver;
        // Returns 0 whether or not the word was cleared, so the word itself has to be checked.
        EXPECT_EQ(jmcResetCmdPointError(), 0);
        EXPECT_EQ(mcb.cmdPointError == kxCtlCmdPointOK, row.cleared);
        // Raised again because the first reset may have cleared it, and the second reset has to be
        // tried from the same state.
        mcb.cmdPointError = kxCtlCartCmdSpeedOver;
        jmcStop();
        // Marks the stop as served. An unserved stop would stay in every row, and the check of
        // stopReq could not tell the rows apart.
        jmcStopNoteTaken(jmcStopCount());
        uint8_t errorFlag = 0;
        EXPECT_EQ(jmcResetAllError(&errorFlag), row.cleared ? 0 : -1);
        EXPECT_EQ(errorFlag, 1);
        EXPECT_EQ(mcb.cmdPointError == kxCtlCmdPointOK, row.cleared);
        EXPECT_EQ(mcb.stopReq, row.cleared ? 0 : 1);
    }
    mcb.stopReq = 0;
    mpb.state = stateWas;
    mpb.jC = jCWas;
    mpb.j6 = j6Was;
}

TEST_F(ErrorWordTest, ResetAllWithNothingSetDropsTheErrorStopAndAServedStop)
{
    assignDo(8, 1);
    howOutputBuf.pioOutput[0] = 1u << 8;
    // A stop the motion cycle has not served yet stays for it to serve;
    // once served, the reset lowers it.
    jmcStop();
    // Neither 0 nor 1, so the 0 expected below must have been written by the call.
    uint8_t errorFlag = 9;
    EXPECT_EQ(jmcResetAllError(&errorFlag), 0);
    EXPECT_EQ(errorFlag, 0);
    EXPECT_FALSE(doIsOn(8));
    // Nothing was wrong and the call succeeded, yet the stop stays: lowering it here would lose a
    // stop that the motion cycle has not seen.
    EXPECT_EQ(mcb.stopReq, 1);
    jmcStopNoteTaken(jmcStopCount());
    EXPECT_EQ(jmcResetAllError(&errorFlag), 0);
    EXPECT_EQ(mcb.stopReq, 0);

    // In drag the stop request belongs to the drag handling.
    mpb.state = TGEN_DRAG;
    // Set directly, with no stop outstanding by count, so the drag state is what keeps it up.
    mcb.stopReq = 1;
    jmcResetAllError(&errorFlag);
    EXPECT_EQ(mcb.stopReq, 1);
}

TEST_F(ErrorWordTest, ResetAllStopsAtAWordOnlyItsCheckClearsAndKeepsWhatItCleared)
{
    // This word stays after the reset, so the call returns -1 and leaves the stop request up. The
    // command point word is cleared nevertheless; a failed reset is not rolled back.
    mcb.servoError = kxCtlServo2Error;
    mcb.cmdPointError = kxCtlJogCmdOver;
    mcb.stopReq = 1;
    uint8_t errorFlag = 0;
    EXPECT_EQ(jmcResetAllError(&errorFlag), -1);
    EXPECT_EQ(errorFlag, 1);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK);
    EXPECT_EQ(mcb.servoError, (uint32_t)kxCtlServo2Error);
    EXPECT_EQ(mcb.stopReq, 1);
}

TEST_F(ErrorWordTest, ResetAllRestartsANanCommandFromTheMeasuredJoints)
{
    mcb.cmdPointError = kxCtlCurrentCmdOver;
    for (int i = 0; i < 6; i++) {
        mpb.j6.v[i] = 10.0 * (i + 1);
        // Only joint 3 is NaN, but the checks below expect all six commands to be replaced by the
        // measured 10 to 60, so the new command is one consistent pose.
        mpb.jC.v[i] = i == 2 ? NAN : 0.0;
    }
    uint8_t errorFlag = 0;
    EXPECT_EQ(jmcResetAllError(&errorFlag), 0);
    EXPECT_EQ(errorFlag, 1);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK);
    for (int i = 0; i < 6; i++) {
        // A NaN left in the command would fail here, since it equals nothing, itself included.
        EXPECT_EQ(mpb.jC.v[i], mpb.j6.v[i]);
        EXPECT_EQ(mpb.jC0.v[i], mpb.j6.v[i]);
        EXPECT_EQ(mpb.jCLast.v[i], mpb.j6.v[i]);
    }
    // Compared byte by byte: the previous Cartesian command must match the current one exactly, so
    // that no step remains between them.
    EXPECT_EQ(memcmp(&mpb.tCLast, &mpb.tC, sizeof mpb.tC), 0);
}

TEST_F(ErrorWordTest, ResetAllSwitchesForceDragBackOnAfterItsAlarm)
{
    // These two flags together mark a force drag that an alarm switched off and that is to come
    // back by itself.
    mcb.forceSensorDragFlagLast = 1;
    mcb.forceSensorDragAutoFlag = 1;
    mcb.motionAlarm = kxCtlJ5SpeedOver;
    uint8_t errorFlag = 0;
    jmcResetAllError(&errorFlag);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlMotionNoAlarm);
    // Cleared along with switching the drag back on, so the next reset does not do it again.
    EXPECT_EQ(mcb.forceSensorDragFlagLast, 0);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 1);

    // A singularity alarm while still singular leaves the drag off.
    SetUp();
    mcb.forceSensorDragFlagLast = 1;
    mcb.forceSensorDragAutoFlag = 1;
    mcb.motionAlarm = kxCtlStrangPosAlarm;
    // The alarm can be reset but its cause is still present, so the remembered flag stays at 1 and
    // the drag waits for a later reset.
    mpb.strangePos = 1;
    jmcResetAllError(&errorFlag);
    EXPECT_EQ(mcb.forceSensorDragFlagLast, 1);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 0);
}

TEST_F(ErrorWordTest, TestHookRaisesOnlyTheCodesItAllows)
{
    // Accepted numbers appear in the low digits of the word, as 15 gives 0x1000000F. The rows test
    // the edges: 15 and 16, 0x82 and 0x83, 149 and 150, and 0.
    const struct {
        uint8_t num;
        uint32_t word;
    } cases[] = {
        {1, 0x10000001},           {15, 0x1000000F},          {16, kxCtlCmdPointOK},
        {0x83, kxCtlCmdPointOK},   {0x91, kxCtlCmdPointOK},   {0x82, 0x10000082},
        {149, kxCtlStatusWordError}, {150, kxCtlCmdPointOK},  {0, kxCtlCmdPointOK},
    };
    for (const auto &c : cases) {
        // Cleared for each row, or a refused number would seem to have raised the word of the row
        // before. The call returns 0 for refused numbers too.
        mcb.cmdPointError = kxCtlCmdPointOK;
        EXPECT_EQ(jmcTestCmdPointError(c.num), 0);
        EXPECT_EQ(mcb.cmdPointError, c.word) << (int)c.num;
    }
}

TEST_F(ErrorWordTest, ConfigChangeNamesTheFirstChangedBit)
{
    // Bits 1 and 2 both change, and the lower one, bit 1, gives the elbow alarm. In the next call
    // only bit 0 changes, which gives the shoulder.
    configChange(0b000, 0b110);
    EXPECT_EQ(mcb.alarm, (uint32_t)kxCtlElbowConfigChange);
    configChange(0b101, 0b100);
    EXPECT_EQ(mcb.alarm, (uint32_t)kxCtlShoulderConfigChange);
    // Equal configurations do more than raise nothing: they clear the alarm left by the call
    // before.
    configChange(0b101, 0b101);
    EXPECT_EQ(mcb.alarm, (uint32_t)kxCtlNoAlarm);
}

}  // namespace

namespace {

// A fault that stopped the program and cleared by itself: the query keeps
// its code until it is cleared, a present fault comes first, the first
// latched fault is kept and clearing it drops it.
TEST_F(ErrorWordTest, LatchedCodeAnswersOnlyWhileNoFaultIsPresent)
{
    // Not among the calls in SetUp, so the test first drops whatever an earlier test may have
    // latched.
    jmcClearLatchedErrorCode();
    int mainCode = -1, subCode = -1, slave = -1;
    jmcLatchErrorCode();  // nothing present: nothing latched
    EXPECT_EQ(jmcGetLatchedError(&mainCode, &subCode, &slave), 0);

    // The code is latched while the fault is present; the fault then goes away without any reset.
    mcb.slaveError[7] = kxCtlSlaveOK + 2;
    jmcLatchErrorCode();
    mcb.slaveError[7] = kxCtlSlaveOK;
    mcb.ioError = kxCtlIOOK + 1;
    jmcLatchErrorCode();  // a second fault does not replace the first
    EXPECT_EQ(jmcGetMCErrorCode(&mainCode, &subCode), 1);
    EXPECT_EQ(mainCode, 7) << "a present fault answers before the latched one";
    // Returns 0 although a code is latched, because the IO error is still present and takes over
    // the answer.
    EXPECT_EQ(jmcGetLatchedError(&mainCode, &subCode, &slave), 0);

    mcb.ioError = kxCtlIOOK;
    EXPECT_EQ(jmcGetAllError(), 0) << "the latched code is no present fault";
    EXPECT_EQ(jmcGetMCErrorCode(&mainCode, &subCode), 1);
    // Main code 6 and sub-code 2 belong to the slave fault. Had the second latch call replaced the
    // first, this would be 7.
    EXPECT_EQ(mainCode, 6);
    EXPECT_EQ(subCode, 2);
    EXPECT_EQ(jmcGetLatchedError(&mainCode, &subCode, &slave), 1);
    // The index of the faulty slave is kept with the code, since the slave's own word is back to
    // OK and can no longer tell it.
    EXPECT_EQ(slave, 7);

    // Clearing is what ends the answer; the queries above left the latched code in place.
    jmcClearLatchedErrorCode();
    EXPECT_EQ(jmcGetMCErrorCode(&mainCode, &subCode), 0);
    EXPECT_EQ(mainCode, 0);
    EXPECT_EQ(subCode, 0);
}

}  // namespace
