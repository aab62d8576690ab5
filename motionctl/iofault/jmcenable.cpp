// Drive enable control and the encoder zeroing and encoder-type tracking.

#include "ecathal/jhalintf.h"
#include "motionctl/iofault/jmcenable.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmckinematicsrt.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/planning/jmcplanstate.h"
#include "motionctl/welding/jmcweldtrack.h"

namespace {

// Set with the first log line and not lowered again here, so a disable that lasts many cycles does
// not write one line per cycle.
uint8_t disableRecordFlag = 0;
uint8_t powerOffRecordFlag = 0;
// These count calls of the two tracking functions below, not time, so the limits of 100 and 3000
// are in motion cycles.
int encoder_zero_cnt = 0;
int jencoder_zero_cnt = 0;
int encoder_type_cnt = 0;

// Kept within 0 to 6 because the result bounds the loops over the status and control words and the
// six-joint arrays.
int jointCount(void)
{
    const int n = mpb.sysJntsNo;
    return n < 0 ? 0 : (n > 6 ? 6 : n);
}

// Operation enabled in the CiA 402 status word. The mask drops bit 4 and the bits above 6, so
// 0x1237 gives 0x27 and counts as enabled, while 0x220F gives 0x0F and does not.
bool driveEnabled(int i) { return (how.statusWord[i] & 0x6F) == 0x27; }

// One step of the drive's power state machine; a drive in fault or quick
// stop keeps its control word.
void enableStep(int i)
{
    const uint16_t sw = how.statusWord[i];
    // The drive climbs one state per answer: switch-on disabled gets 6, ready to switch on gets 7,
    // switched on gets 0x0F. Enabling therefore takes several cycles, and 0x0F is repeated once
    // the drive is enabled.
    if ((sw & 0x4F) == 0x40)
        how.controlWord[i] = 6;
    else if ((sw & 0x6F) == 0x21)
        how.controlWord[i] = 7;
    else if ((sw & 0x6F) == 0x23 || (sw & 0x6F) == 0x27)
        how.controlWord[i] = 0x0F;
}

void commandFromActual(void)
{
    uint64_t config = 0;
    // Word by word: the state threads read the command joints.
    SharedStoreJoints(mpb.jC, mpb.j6);
    // The frame is computed from the joints just stored, so the joint and Cartesian commands
    // describe the same pose. It is built in a local and published afterwards.
    TRSF command;
    newFwdKinematics(&command, &config, mpb.jC.v);
    SharedStoreFrame(mpb.tC, command);
}

// The command follows the measured position and nothing queued survives.
void fullResynchronisation(void)
{
    commandFromActual();
    // goalPos starts as the commanded frame and is then re-expressed through the external axis
    // into the current workpiece, so the goal equals where the arm stands.
    mpb.goalPos = mpb.tC;
    mpb.jointPos = mpb.jC;
    TRSF goal;
    toolInBaseTrsfToToolInExAxis_RealTime(mpb.goalPos, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &goal);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), goal, &mpb.goalPos);
    // With the last command equal to the present one, a difference between the two cycles is zero.
    mpb.jCLast = mpb.jC;
    mpb.tCLast = mpb.tC;
    jmcMqClear();
    moveLedgerCutUnfinished();
    jmcWtqClear();
    jmcExqClear();
    jmcCtqClear();
    jmcIOqClear();
}

void showModeColour(void)
{
    if (SharedLoad(mcb.mode) == 0)
        jmcAutoModeAxleLEDColour();
    else if (SharedLoad(mcb.mode) == 1)
        jmcManualModeAxleLEDColour();
    else if (SharedLoad(mcb.mode) == 2)
        jmcDragModeAxleLEDColour();
}

bool anyBusFault(void)
{
    for (uint32_t e : mcb.slaveError) {
        if (e != kxCtlSlaveOK) return true;
    }
    return mcb.slaveNumError != kxCtlSlaveNumOK;
}

void logWords(int level, const char *fmt, const uint16_t *w)
{
    Write_Log(level, fmt, w[0], w[1], w[2], w[3], w[4], w[5]);
}

// A drive left operation enabled after the arm was enabled.
void enableLost(void)
{
    // Runs in each cycle while the request stands at 3 and the arm is not enabled. The words are
    // logged only when the error is not yet set, but the stop is asked for every time. After a
    // reset with the drive still missing, the next cycle raises the error again.
    if (mcb.statusWordStopMode == 1) {
        if (SharedLoad(mcb.cmdPointError) != kxCtlStatusWordError) {
            logWords(LOG_ERR, "not all enabled,statusWord %d,%d,%d,%d,%d,%d", how.statusWord);
            logWords(LOG_ERR, "not all enabled,ctlWord %d,%d,%d,%d,%d,%d", how.controlWord);
        }
        SharedStore(mcb.cmdPointError, kxCtlStatusWordError);
        jmcStop();
    }
    for (int n = 1; n <= 6; n++) {
        const double jc = mpb.jC.v[n - 1];
        const double j6 = mpb.j6.v[n - 1];
        if (fabs(jc - j6) > 50 * mpb.posCmdDoneRange) {
            // A later joint overwrites an earlier one: with J2 and J5 both too far off, the alarm
            // left standing is J5's, the base code plus 4.
            SharedStore(mcb.motionAlarm, kxCtlJ1CmdDoneOverTime + (uint32_t)(n - 1));
            Write_Log(LOG_DEBUG, "not all enabled,J%d jc %f j6 %f", n, jc, j6);
        }
    }
}

// The control words are cleared only once the arm has slowed down.
bool slowEnoughToDisable(void)
{
    const double v = fabs(mpb.tcpvel);
    const double h = mpb.posCmdDoneRange / 2;
    // Written as a negated comparison so that a NaN speed also holds back the disable. Unlike the
    // two tests below, this one has no exception for drag mode.
    if (jmcGetAllError() == 1 && !(v < h)) return false;
    const bool dragging = SharedLoad(mcb.mode) == 2;
    if (SharedLoad(mcb.motionAlarm) == kxCtlTCPSpeedOver && v > h && !dragging) return false;
    if (SharedLoad(mcb.stopReq) == 1 && v > h && !dragging) return false;
    return true;
}

void logJointStates(const char *fmt)
{
    int e[6];
    for (int i = 0; i < 6; i++) e[i] = driveEnabled(i) ? 1 : 0;
    Write_Log(LOG_INFO, fmt, e[0], e[1], e[2], e[3], e[4], e[5]);
}

bool jointSelected(uint8_t mask, int joint)
{
    unsigned char bit = 0;
    bitGet_uint8(mask, joint + 1, &bit);
    return bit == 1;
}

}  // namespace

// Order matters within a cycle: the joints are judged first, then the enable steps are written,
// then a disable may overwrite them with 0, and single-joint requests come last and have the final
// word on their joints.
int enableControl(void)
{
    uint8_t stopButton = 0;
    jmcGetToolBoxStateStop(&stopButton);
    const bool emergencyStop = stopButton == 1;
    // The request runs from 0 (disable) through 1 (asked for) and 2 (reached) to 3 (lost again).
    // It is reloaded from the buffer here, so the changes below must be stored in the buffer too.
    mcb.enableReq = SharedLoad(mcb.enableReqBuff);
    // Must come before the joints are judged: 0x220F masks to 0x0F, so joint 1 reads as not
    // enabled.
    if (mcb.testControlFlag == 1) how.statusWord[0] = 0x220F;

    const int joints = jointCount();
    // While the back-speed fault stands every joint counts as enabled.
    const bool backSpeedFault = SharedLoad(mcb.cmdPointError) == kxCtlJointBackSpeedOver;
    // Both end up false when some joints are enabled and others not, for example three of six.
    // Such an arm is neither reported as enabled nor resynchronised as disabled.
    bool allEnabled = true, allDisabled = true;
    for (int i = 0; i < joints; i++) {
        if (driveEnabled(i) || backSpeedFault)
            allDisabled = false;
        else
            allEnabled = false;
    }
    SharedStore(mcb.enabled, allEnabled ? 1 : 0);
    if (mcb.powerOffDisable == 0) mcb.powerOffFlag = 0;
    const bool slaveErrorFlag = anyBusFault();

    // Requests 2 and 3 pass as well as 1, so a drive that dropped out is stepped up again without
    // a new command.
    if (!allEnabled && mcb.enableReq != 0 && mcb.serError == 0 && !slaveErrorFlag && !emergencyStop &&
        mcb.powerOffFlag == 0) {
        if (mpb.state == TGEN_PAUSE)
            commandFromActual();  // the paused motion resumes from here
        else
            fullResynchronisation();
        for (int i = 0; i < joints; i++) enableStep(i);
        showModeColour();
    }

    if (mcb.enabled == 1 && mcb.enableReq == 1) {
        mcb.enableReq = 2;
        SharedStore(mcb.enableReqBuff, 2);
        Write_Log(LOG_INFO, "enabled,buff reset");
    }
    if (mcb.enabled == 0 && mcb.enableReq == 2) {
        mcb.enableReq = 3;
        SharedStore(mcb.enableReqBuff, 3);
        logWords(LOG_INFO, "not all enabled,statusWord %d,%d,%d,%d,%d,%d", how.statusWord);
    }
    if (mcb.enabled == 0 && mcb.enableReq == 3) enableLost();

    // A request of 0 disables only a fully enabled arm. Joints 1 and 2 switched on singly, with
    // the rest off, are thus left running; a fault or the emergency stop disables them all the
    // same.
    const bool disableWanted = mcb.serError != 0 || slaveErrorFlag || emergencyStop || mcb.powerOffFlag == 1 ||
                               (mcb.enabled == 1 && mcb.enableReq == 0);
    if (!allDisabled && disableWanted) {
        if (mcb.safetyDoorAlarm != kxSafetyDoorAlarm && SharedLoad(mcb.collisionError) == kxCtlCollisionOK &&
            mcb.servoAlarm == kxCtlServoAlarmOK)
            jmcStop();
        // Until this holds, the control words keep their values and the drives can still follow
        // the stopping motion; the test is repeated in the next cycle.
        if (slowEnoughToDisable()) {
            for (int i = 0; i < joints; i++) how.controlWord[i] = 0;
            if (disableRecordFlag == 0) {
                Write_Log(LOG_INFO, "disable emergencyStop:%d,", emergencyStop ? 1 : 0);
                disableRecordFlag = 1;
            }
        }
        if (mcb.powerOffFlag == 1 && powerOffRecordFlag == 0) {
            Write_Log(LOG_INFO, "disable powerOff:%d,", mcb.powerOffFlag);
            powerOffRecordFlag = 1;
        }
    }
    // While no drive holds the arm, the command follows the measured joints, so a later enable
    // starts from where the arm really is.
    if (allDisabled) fullResynchronisation();

    // The status words were read before these steps were written, so the request stays up over
    // several cycles until every selected joint reads enabled. An empty mask is done at once.
    if (mcb.singleEnableCtl == 1) {
        bool done = true;
        for (int i = 0; i < joints; i++) {
            if (!jointSelected(mcb.singleEnaleJNum, i)) continue;
            enableStep(i);
            if (!driveEnabled(i)) done = false;
        }
        if (done) {
            mcb.singleEnableCtl = 0;
            mcb.singleEnaleJNum = 0;
            logJointStates("singleEnableDone,state:%d %d %d %d %d %d");
        }
    }
    if (mcb.singleDisableCtl == 1) {
        bool done = true;
        for (int i = 0; i < joints; i++) {
            if (!jointSelected(mcb.singleDisaleJNum, i)) continue;
            how.controlWord[i] = 0;
            if (driveEnabled(i)) done = false;
        }
        if (done) {
            mcb.singleDisableCtl = 0;
            mcb.singleDisaleJNum = 0;
            logJointStates("singleDisableDone,state:%d %d %d %d %d %d");
        }
    }
    return 0;
}

namespace {

// One zeroing request: done once the drives report it (not before 100
// cycles), timed out after 3000; the counter restarts at both ends.
void trackZeroing(int &request, int &flag, int &count, bool reported)
{
    // Flag 1 means done and 2 timed out. The request is lowered one call after the result is set.
    // If the report arrives with the count already past 3000, done wins, because the first branch
    // zeroes the count.
    if (flag == 0) {
        if (reported && count > 100) {
            flag = 1;
            count = 0;
        }
        if (count > 3000) {
            flag = 2;
            count = 0;
        }
    } else {
        request = 0;
    }
}

}  // namespace

int encoderZeroControl(void)
{
    const int joints = jointCount();
    if (mpb.encoder_zero == 1) {
        // Every joint must show bit 13; one that lacks it holds up the whole request. With no
        // joints nothing is ever reported, and the request times out.
        bool reported = joints > 0;
        for (int i = 0; i < joints; i++) {
            if (!(how.statusWord[i] & 0x2000)) reported = false;
        }
        trackZeroing(mpb.encoder_zero, mpb.encoder_zero_flag, encoder_zero_cnt, reported);
        if (mpb.encoder_zero == 1) encoder_zero_cnt++;
    }
    const int n = mpb.encoderSingleZero;
    // The range test is also the guard for the array index; 0, left by a finished request, means
    // there is nothing to track.
    if (n >= 1 && n <= joints) {
        const bool reported = (how.statusWord[n - 1] & 0x2000) != 0;
        trackZeroing(mpb.encoderSingleZero, mpb.encoderSingleZeroFlag[n - 1], jencoder_zero_cnt, reported);
        jencoder_zero_cnt++;
    }
    return 0;
}

int encoderTypeControl(void)
{
    const int joints = jointCount();
    // Refreshed in every cycle, even with no change pending.
    for (int i = 0; i < joints; i++) mpb.curEncoderType[i] = (how.statusWord[i] & 0x4000) ? 1 : 0;
    if (mpb.encoder_type != 1) return 0;
    if (mpb.encoder_type_flag == 0) {
        // Success means that each joint's bit differs from the copy taken by jmcSetEncoderType. If
        // even one bit stays as it was, the request ends with flag 2.
        bool changed = joints > 0;
        for (int i = 0; i < joints; i++) {
            if (mpb.curEncoderType[i] == mpb.lastEncoderType[i]) changed = false;
        }
        if (changed && encoder_type_cnt > 100) {
            mpb.encoder_type_flag = 1;
            encoder_type_cnt = 0;
        }
        if (encoder_type_cnt > 3000) {
            mpb.encoder_type_flag = 2;
            encoder_type_cnt = 0;
        }
    } else {
        mpb.encoder_type = 0;
    }
    encoder_type_cnt++;
    return 0;
}

// Also gives 1 while the back-speed fault stands, since enableControl then counts the joints as
// enabled.
int jmcGetEnableDone(int *enableDone)
{
    *enableDone = SharedLoad(mcb.enabled);
    return 0;
}

int jmcSetServoErrReset(void) { return kxHalSetServoErrReset(how.controlWord); }

int jmcServoErrResetFinished(void) { return kxHalServoErrResetFinished(how.controlWord); }

// Old results are cleared, so that a caller polling the flags does not take them for the new one.
// Only a value of 1 is tracked by encoderZeroControl.
int jmcSetRobotZero(int zero)
{
    mpb.encoder_zero = zero;
    mpb.encoder_zero_flag = 0;
    for (int &flag : mpb.encoderSingleZeroFlag) flag = 0;
    return 0;
}

int jmcSetRobotSingleZero(int jNum)
{
    // The separate limit of 6 protects the flag array should sysJntsNo be larger.
    if (jNum < 1 || jNum > mpb.sysJntsNo || jNum > 6) return -1;
    mpb.encoderSingleZero = jNum;
    mpb.encoderSingleZeroFlag[jNum - 1] = 0;
    mpb.encoder_zero_flag = 0;
    return 0;
}

int jmcSetEncoderType(int type)
{
    mpb.encoder_type = type;
    mpb.encoder_type_flag = 0;
    // This copy must be taken before the drives are told to change, or the tracker would have no
    // old state to compare with.
    for (int i = 0; i < 6; i++) mpb.lastEncoderType[i] = (how.statusWord[i] & 0x4000) ? 1 : 0;
    Write_Log(LOG_DEBUG, "encoder_type %d", type);
    kxHalSetEncoderType(type, how.controlWord);
    return 0;
}

int jmcSetStatusWordStopMode(uint8_t stopMode)
{
    // A refused value changes neither the running mode nor the stored setting.
    if (stopMode > 1) return -1;
    mcb.statusWordStopMode = stopMode;
    ConfigWriteEntry("/usr/local/etc/controller/user.config", "USER_PARAM", "STATUSWORD_STOPMODE", stopMode);
    return 0;
}

int jmcTestStatusWordChange(void)
{
    // The flag stays up across cycles; jmcResetAllErrorKeepingLatch lowers it when it finds the
    // status-word error standing.
    mcb.testControlFlag = 1;
    return 0;
}
