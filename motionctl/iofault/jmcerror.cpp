// Error and alarm words: the command gate, the reported codes and the resets.

#include "motionctl/iofault/jmcerror.h"

#include <math.h>

#include <atomic>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmckinematicsrt.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// A Cartesian set-point speed trip puts the set-point back before it is
// sent and stops the arm: once the planner stands idle and the arm stands at
// that set-point, nothing of the trip is left, and a reset may clear it. The
// codes of the measured feedback stay until a restart.
bool cartSpeedTripOver(void)
{
    if (SharedLoad(mpb.state) != TGEN_IDLE) return false;
    double range = SharedLoad(mpb.posCmdDoneRange);
    if (range < 1e-6) range = POSCMDDONEVALUE;
    for (int i = 0; i < 6; i++)
        if (!(fabs(SharedLoad(mpb.jC.v[i]) - SharedLoad(mpb.j6.v[i])) < range)) return false;
    return true;
}

// Codes that survive both resets: they report a drive or command fault whose
// cause must be cleared by start-up, a simulated move or their loader.
bool cmdPointErrorIsLatched(uint32_t word)
{
    if (word == kxCtlCartCmdSpeedOver) return !cartSpeedTripOver();
    return word == kxCtlJointBackSpeedOver || word == kxCtlJointCmdDiffError || word == kxCtlExAxisCmdDiffError;
}

int jointCount(void)
{
    int n = mpb.sysJntsNo;
    if (n < 0) return 0;
    return n > 6 ? 6 : n;
}

bool servoComErrorJoint(int *joint)
{
    for (int j = 0; j < jointCount(); j++) {
        if (SharedLoad(mcb.servoComError[j]) == 1) {
            *joint = j;
            return true;
        }
    }
    return false;
}

bool anySlaveError(uint32_t *word, int *slave = nullptr)
{
    for (int k = 0; k < 8; k++) {
        const uint32_t e = SharedLoad(mcb.slaveError[k]);
        if (e != kxCtlSlaveOK) {
            *word = e;
            if (slave != nullptr) *slave = k;
            return true;
        }
    }
    return false;
}

void errorStopOutputsLow(void) { doConfigHandle(1, 0); }

// The fault that latched the motion block: main code in bits 40-47, the
// slave of a slave fault in 32-39, the sub-code in the low half; 0 while none
// is latched.
std::atomic<uint64_t> s_latchedCode{0};

// Main code `code` with the word's distance from its no-fault value, when
// the word holds a fault; each word is loaded once, so the sub-code belongs
// to the value that was tested.
bool faultWord(const uint32_t &word, uint32_t ok, int code, int *mainCode, int *subCode)
{
    const uint32_t value = SharedLoad(word);
    if (value == ok) return false;
    *mainCode = code;
    *subCode = (int)(value - ok);
    return true;
}

// Main code 11 with the first joint whose drive stopped communicating.
bool servoComFault(int *mainCode, int *subCode)
{
    int joint = 0;
    if (!servoComErrorJoint(&joint)) return false;
    *mainCode = 11;
    *subCode = joint + 1;
    return true;
}

int presentErrorCode(int *mainCode, int *subCode, int *slave = nullptr)
{
    *mainCode = 0;
    *subCode = 0;
    uint32_t slaveWord = 0;
    if (faultWord(mcb.cmdPointError, kxCtlCmdPointOK, 1, mainCode, subCode) ||
        faultWord(mcb.servoError, kxCtlServoOK, 2, mainCode, subCode) ||
        faultWord(mcb.softLimitError, kxCtlSoftLimitOK, 3, mainCode, subCode) ||
        faultWord(mcb.collisionError, kxCtlCollisionOK, 4, mainCode, subCode)) {
        return 1;
    }
    // A drive that left the bus also drops the count of live slaves and, a
    // second later, reads offline: while a joint's drive has stalled, its own
    // error (the joint) is reported in place of those two. Its stalled word
    // trips before the count does, so the code is the same from the first
    // cycle on, whenever another thread reads it.
    if ((SharedLoad(mcb.slaveNumError) != kxCtlSlaveNumOK || anySlaveError(&slaveWord)) &&
        servoComFault(mainCode, subCode))
        return 1;
    if (faultWord(mcb.slaveNumError, kxCtlSlaveNumOK, 5, mainCode, subCode)) return 1;
    if (anySlaveError(&slaveWord, slave)) {
        *mainCode = 6;
        *subCode = (int)(slaveWord - kxCtlSlaveOK);
        return 1;
    }
    if (faultWord(mcb.ioError, kxCtlIOOK, 7, mainCode, subCode) ||
        faultWord(mcb.gripperError, kxCtlGripperOK, 8, mainCode, subCode) ||
        faultWord(mcb.fileError, kxCtlFileOK, 9, mainCode, subCode)) {
        return 1;
    }
    if (SharedLoad(mpb.strangePos) == 1) {
        *mainCode = 10;
        return 1;
    }
    if (servoComFault(mainCode, subCode)) return 1;
    return faultWord(mcb.exAxisSoftLimitError, kxCtlExAxisSoftLimitOK, 12, mainCode, subCode) ||
                   faultWord(mcb.paraError, kxCtlParaOK, 13, mainCode, subCode)
               ? 1
               : 0;
}

bool exAxisLinkLoss(uint32_t cmdPointError)
{
    return cmdPointError == kxCtlExAxisComError || cmdPointError == kxCtlExAxisComLossError;
}

int blockingError(bool countExAxisLinkLoss)
{
    if (SharedLoad(mcb.ioError) != kxCtlIOOK) return 1;
    if (SharedLoad(mcb.gripperError) != kxCtlGripperOK) return 1;
    if (SharedLoad(mcb.paraError) != kxCtlParaOK) return 1;
    // Collision strategies 0 and 1 let the program go on after a collision.
    if (SharedLoad(mcb.collisionError) != kxCtlCollisionOK && SharedLoad(mcb.collisionPauseFlag) >= 2 &&
        SharedLoad(mcb.collisionPauseFlag) <= 5)
        return 1;
    const uint32_t cmdPoint = SharedLoad(mcb.cmdPointError);
    if (cmdPoint != kxCtlCmdPointOK && (countExAxisLinkLoss || !exAxisLinkLoss(cmdPoint))) return 1;
    if (SharedLoad(mcb.fileError) != kxCtlFileOK) return 1;
    if (SharedLoad(mcb.servoError) != kxCtlServoOK) return 1;
    for (int j = 0; j < jointCount(); j++) {
        if (SharedLoad(mcb.servoComError[j]) == 1) return 1;
    }
    if (SharedLoad(mcb.slaveNumError) != kxCtlSlaveNumOK) return 1;
    for (const uint32_t &slot : mcb.slaveError) {
        const uint32_t e = SharedLoad(slot);
        if (e != kxCtlSlaveOK) return 1;
    }
    if (SharedLoad(mcb.exAxisSoftLimitError) != kxCtlExAxisSoftLimitOK) return 1;
    const uint8_t safetyStop = SharedLoad(mcb.safetyPara.safetyStopEnable);
    if (safetyStop == 1 || safetyStop == 2) {
        if (SharedLoad(how.auxErrorCode[0]) != 0) return 1;
        // With the functional-safety board, drive alarms block as well.
        if (safetyStop == 2 && SharedLoad(mcb.servoAlarm) != kxCtlServoAlarmOK) return 1;
    }
    return 0;
}

}  // namespace

int jmcGetAllError(void) { return blockingError(true); }

int jmcGetAllErrorButExAxisLink(void) { return blockingError(false); }

int jmcGetMCErrorCode(int *mainCode, int *subCode)
{
    if (presentErrorCode(mainCode, subCode) != 0) return 1;
    int slave = 0;
    return jmcGetLatchedError(mainCode, subCode, &slave);
}

int jmcGetLatchedError(int *mainCode, int *subCode, int *slave)
{
    *mainCode = *subCode = *slave = 0;
    const uint64_t latched = s_latchedCode.load();
    if (latched == 0) return 0;
    int present = 0, presentSub = 0;
    if (presentErrorCode(&present, &presentSub) != 0) return 0;
    *mainCode = (int)(latched >> 40 & 0xFF);
    *slave = (int)(latched >> 32 & 0xFF);
    *subCode = (int)(uint32_t)latched;
    return 1;
}

void jmcLatchErrorCode(void)
{
    int mainCode = 0, subCode = 0, slave = 0;
    if (presentErrorCode(&mainCode, &subCode, &slave) == 0) return;
    uint64_t none = 0;
    s_latchedCode.compare_exchange_strong(
        none, (uint64_t)(mainCode & 0xFF) << 40 | (uint64_t)(slave & 0xFF) << 32 | (uint32_t)subCode);
}

int jmcErrorCodeIsLatched(void) { return s_latchedCode.load() != 0 ? 1 : 0; }

void jmcClearLatchedErrorCode(void) { s_latchedCode.store(0); }

int jmcGetMCAlarmCode(int *mainCode, int *subCode)
{
    *mainCode = 0;
    *subCode = 0;
    const struct {
        uint32_t word;
        uint32_t ok;
    } alarms[] = {
        {SharedLoad(mcb.alarm), kxCtlNoAlarm},
        {SharedLoad(mcb.safetyDoorAlarm), kxSafetyDoorNoAlarm},
        {SharedLoad(mcb.motionAlarm), kxCtlMotionNoAlarm},
        {SharedLoad(mcb.interfereAlarm), kxCtlInterfereNoAlarm},
        {SharedLoad(mcb.servoAlarm), kxCtlServoAlarmOK},
        {SharedLoad(mcb.safetyPlaneAlarm), kxCtlSafetyPlaneNoAlarm},
    };
    for (int i = 0; i < 6; i++) {
        if (alarms[i].word != alarms[i].ok) {
            *mainCode = i + 1;
            *subCode = (int)(alarms[i].word - alarms[i].ok);
            return 1;
        }
    }
    return 0;
}

int jmcGetCmdPointError(uint64_t *pointError)
{
    *pointError = SharedLoad(mcb.cmdPointError);
    return 0;
}

int jmcGetIOError(uint64_t *ioError)
{
    *ioError = SharedLoad(mcb.ioError);
    return 0;
}

int jmcGetGripperError(uint64_t *gripperError)
{
    *gripperError = SharedLoad(mcb.gripperError);
    return 0;
}

int jmcGetParaError(uint64_t *paraError)
{
    *paraError = SharedLoad(mcb.paraError);
    return 0;
}

int jmcGetServoError(uint64_t *servoError)
{
    *servoError = SharedLoad(mcb.servoError);
    return 0;
}

int jmcResetCmdPointError(void)
{
    if (cmdPointErrorIsLatched(SharedLoad(mcb.cmdPointError))) return 0;
    SharedStore(mcb.cmdPointError, kxCtlCmdPointOK);
    errorStopOutputsLow();
    return 0;
}

int jmcResetIOError(void)
{
    SharedStore(mcb.ioError, kxCtlIOOK);
    errorStopOutputsLow();
    return 0;
}

int jmcResetGripperError(void)
{
    SharedStore(mcb.gripperError, kxCtlGripperOK);
    // The motion cycle counts meanwhile.
    for (int &count : mcb.gripperControl.motionTimeCount) SharedStore(count, 0);
    errorStopOutputsLow();
    return 0;
}

int jmcResetParaError(void)
{
    SharedStore(mcb.paraError, kxCtlParaOK);
    errorStopOutputsLow();
    return 0;
}

namespace {

// A current-command fault with a NaN command: restart the command from the
// measured joints so that the next cycle has a finite set-point.
void resetNanCommand(void)
{
    const double *jc = mpb.jC.v;
    Write_Log(LOG_INFO, "nan reset jC0:%f %f %f %f %f %f", jc[0], jc[1], jc[2], jc[3], jc[4], jc[5]);
    for (int i = 0; i < 6; i++) {
        mpb.jC0.v[i] = mpb.j6.v[i];
        SharedStore(mpb.jC.v[i], mpb.j6.v[i]);
    }
    uint64_t config = 0;
    TRSF command;
    newFwdKinematics(&command, &config, mpb.jC.v);
    SharedStoreFrame(mpb.tC, command);
    mpb.jCLast = mpb.jC;
    mpb.tCLast = mpb.tC;
    jmcUpdateJointCartGoalPos();
    Write_Log(LOG_INFO, "nan reset jC:%f %f %f %f %f %f", jc[0], jc[1], jc[2], jc[3], jc[4], jc[5]);
}

bool jointCommandHasNan(void)
{
    for (double v : mpb.jC.v) {
        if (isnan(v)) return true;
    }
    return false;
}

}  // namespace

int jmcResetAllErrorKeepingLatch(uint8_t *errorFlag)
{
    *errorFlag = 0;
    if (SharedLoad(mcb.ioError) != kxCtlIOOK) {
        SharedStore(mcb.ioError, kxCtlIOOK);
        *errorFlag = 1;
    }
    if (SharedLoad(mcb.gripperError) != kxCtlGripperOK) {
        SharedStore(mcb.gripperError, kxCtlGripperOK);
        *errorFlag = 1;
    }
    if (SharedLoad(mcb.paraError) != kxCtlParaOK) {
        SharedStore(mcb.paraError, kxCtlParaOK);
        *errorFlag = 1;
    }
    if (SharedLoad(mcb.collisionError) != kxCtlCollisionOK) {
        mcb.collisionStateback = 0;
        SharedStore(mcb.collisionError, kxCtlCollisionOK);
    }
    if (SharedLoad(mcb.motionAlarm) != kxCtlMotionNoAlarm) {
        const uint32_t alarm = SharedLoad(mcb.motionAlarm);
        if (alarm == kxCtlCollisionAlarm) mcb.collisionStateback = 0;
        const bool jointSpeedOver = alarm >= kxCtlJ1SpeedOver && alarm <= kxCtlJ6SpeedOver;
        const bool singularGone = alarm == kxCtlStrangPosAlarm && SharedLoad(mpb.strangePos) == 0;
        if (mcb.forceSensorDragFlagLast == 1 && (jointSpeedOver || singularGone)) {
            // The force-sensor drag was dropped by this alarm: switch it back on.
            mcb.forceSensorDragFlagLast = 0;
            if (SharedLoad(mcb.forceSensorDragAutoFlag) == 1) SharedStore(mcb.forceControl.endforcedrag.flag, 1);
        }
        SharedStore(mcb.motionAlarm, kxCtlMotionNoAlarm);
    }
    if (SharedLoad(mcb.alarm) != kxCtlNoAlarm) SharedStore(mcb.alarm, kxCtlNoAlarm);
    if (SharedLoad(mcb.interfereAlarm) != kxCtlInterfereNoAlarm) SharedStore(mcb.interfereAlarm, kxCtlInterfereNoAlarm);
    if (SharedLoad(mcb.safetyPlaneAlarm) != kxCtlSafetyPlaneNoAlarm) SharedStore(mcb.safetyPlaneAlarm, kxCtlSafetyPlaneNoAlarm);

    if (SharedLoad(mcb.cmdPointError) != kxCtlCmdPointOK) {
        const uint32_t word = SharedLoad(mcb.cmdPointError);
        if (word == kxCtlCurrentCmdOver && jointCommandHasNan()) resetNanCommand();
        if (mcb.testControlFlag == 1 && word == kxCtlStatusWordError) mcb.testControlFlag = 0;
        *errorFlag = 1;
        if (cmdPointErrorIsLatched(word)) return -1;
        SharedStore(mcb.cmdPointError, kxCtlCmdPointOK);
    }

    // These words are cleared only by the checks or loaders that set them.
    int joint = 0;
    uint32_t slaveWord = 0;
    if (SharedLoad(mcb.fileError) != kxCtlFileOK || SharedLoad(mcb.servoError) != kxCtlServoOK || servoComErrorJoint(&joint) ||
        SharedLoad(mcb.softLimitError) != kxCtlSoftLimitOK || SharedLoad(mcb.slaveNumError) != kxCtlSlaveNumOK ||
        anySlaveError(&slaveWord) || SharedLoad(mcb.exAxisSoftLimitError) != kxCtlExAxisSoftLimitOK) {
        *errorFlag = 1;
        return -1;
    }

    static const uint8_t axisBits[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; i++) {
        // The motion cycle stores the records meanwhile; theirs are packed.
        int code = 0;
        SharedLoadBytes(&code, &mpb.externalAxisStatus[i].exAxisErrorCode, sizeof code);
        if (code != 0) {
            *errorFlag = 1;
            jmcExternalAxisAlarmClear(axisBits[i], 1);
        }
    }
    // The stops asked before the reset are lowered once the motion cycle has
    // served them; one it has not served is left to it: lowered now, the
    // motion it was asked to end would run on.
    if (SharedLoad(mpb.state) != TGEN_DRAG && SharedLoad(mcb.stopReq) == 1 && jmcStopTakenWait(jmcStopCount()))
        jmcStopLowerServed();
    errorStopOutputsLow();
    return 0;
}

int jmcResetAllError(uint8_t *errorFlag)
{
    if (jmcResetAllErrorKeepingLatch(errorFlag) != 0) return -1;
    // Nothing is left that the reset could not clear: the fault that stopped
    // the program is acknowledged. A refused reset keeps it named.
    jmcClearLatchedErrorCode();
    return 0;
}

int jmcGetInterfereAlarm(void)
{
    return (SharedLoad(mcb.interfereAlarm) != kxCtlInterfereNoAlarm && SharedLoad(mcb.interfereStop) == 1) ? 1 : 0;
}

int jmcGetSafetyPlaneAlarm(void) { return SharedLoad(mcb.safetyPlaneAlarm) != kxCtlSafetyPlaneNoAlarm ? 1 : 0; }

int jmcAbnormalState(void) { return (SharedLoad(mcb.pauseReq) != 0 || SharedLoad(mcb.stopReq) != 0) ? 1 : 0; }

int jmcGetHalDataAbnormal(uint8_t *abnormalFlag)
{
    *abnormalFlag = SharedLoad(mcb.halDataAbnormalFlag);
    return 0;
}

int jmcMotionNotDoneRecord(void)
{
    const double *jc = mpb.jC.v;
    const double *jl = mpb.jCLast.v;
    const double *j6 = mpb.j6.v;
    const double *j6l = mpb.j6Last.v;
    const int64_t *es = how.encSet;
    const int64_t *e = how.enc;
    Write_Log(LOG_ERR, "motionDone jC     %f %f %f %f %f %f", jc[0], jc[1], jc[2], jc[3], jc[4], jc[5]);
    Write_Log(LOG_ERR, "motionDone jCLast %f %f %f %f %f %f", jl[0], jl[1], jl[2], jl[3], jl[4], jl[5]);
    Write_Log(LOG_ERR, "motionDone encSet %ld %ld %ld %ld %ld %ld", (long)es[0], (long)es[1], (long)es[2],
              (long)es[3], (long)es[4], (long)es[5]);
    Write_Log(LOG_ERR, "motionDone j6     %f %f %f %f %f %f", j6[0], j6[1], j6[2], j6[3], j6[4], j6[5]);
    Write_Log(LOG_ERR, "motionDone j6Last %f %f %f %f %f %f", j6l[0], j6l[1], j6l[2], j6l[3], j6l[4],
              j6l[5]);
    Write_Log(LOG_ERR, "motionDone enc    %ld %ld %ld %ld %ld %ld", (long)e[0], (long)e[1], (long)e[2],
              (long)e[3], (long)e[4], (long)e[5]);
    return 0;
}

int jmcTestCmdPointError(uint8_t num)
{
    // The codes a test may raise: every defined one except the safety-board
    // and tool-direction codes 0x83..0x8F and 0x91.
    const bool allowed = (num >= 1 && num <= 15) || (num >= 17 && num <= 31) || (num >= 33 && num <= 38) ||
                         (num >= 49 && num <= 56) || num == 65 || num == 66 || (num >= 81 && num <= 84) ||
                         num == 97 || (num >= 113 && num <= 123) || num == 129 || num == 130 ||
                         (num >= 147 && num <= 149);
    if (allowed) SharedStore(mcb.cmdPointError, kxCtlCmdPointOK + num);
    return 0;
}

int configChange(uint64_t config_now, uint64_t config_next)
{
    static const uint32_t alarms[3] = {kxCtlShoulderConfigChange, kxCtlElbowConfigChange,
                                       kxCtlWristConfigChange};
    for (int bit = 0; bit < 3; bit++) {
        if (((config_now >> bit) & 1u) != ((config_next >> bit) & 1u)) {
            SharedStore(mcb.alarm, alarms[bit]);
            return 0;
        }
    }
    SharedStore(mcb.alarm, kxCtlNoAlarm);
    return 0;
}
