// Robot mode, override, program line, waits, position-done check and the
// stop parameters.

#include "motionctl/iofault/jmcrobotmode.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmckinematicsrt.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

const char *const userConfig = "/usr/local/etc/controller/user.config";

void saveUser(const char *key, double value) { ConfigWriteEntry(userConfig, "USER_PARAM", key, (float)value); }
void saveSafety(const char *key, double value)
{
    ConfigWriteEntry(userConfig, "SAFETY_PARAM", key, (float)value);
}

float clampedOverride(float s)
{
    if (s < 1e-6f) return 0.0f;
    if (s > 1.0f) return 1.0f;
    return s;
}

// Held while a client's change of the override is stored and while the
// motion thread reads a change whole; neither does more under it.
std::mutex overrideChangeMutex;

// Per mode (automatic, manual), under overrideChangeMutex: the running move
// left the change last asked and runs on at the mode's last override, so a
// client's next change during it is made from that one, not from the
// override stored for the moves after it.
bool runningMoveKeepsLast[2] = {false, false};

// Override of one mode; -1 while a reduced-speed mode holds the speed or the
// running motion (a jog among them) cannot take a new one. A
// change asked while the last one is still being applied replaces its
// target: the running motion compares the newest override with the one its
// move was planned with.
int setModeOverride(float s, float &scale, float &last, uint8_t &changeFlag, bool &keepsLast,
                    const char *busyMessage, const char *key)
{
    if (SharedLoad(mcb.reduceMode2Flag) == 1 || SharedLoad(mcb.reduceMode1Flag) == 1) {
        Write_Log(LOG_WARN, "%s", busyMessage);
        return -1;
    }
    // A motion that cannot follow a new speed keeps the one it runs at.
    if (SharedLoad(mpb.state) == TGEN_SERVICE && !onlineSpeedChangeTakes()) {
        Write_Log(LOG_WARN, "%s refused: motion %d runs", busyMessage, (int)SharedLoad(mpb.interMode));
        return -1;
    }
    // A jog keeps the speed of its own command, whatever the override.
    if (jmcJogCycleRuns()) {
        Write_Log(LOG_WARN, "%s refused: a jog runs", busyMessage);
        return -1;
    }
    const float next = clampedOverride(s);
    {
        // The motion thread reads the override, its last and the flag as one
        // change (jmcModeOverrideChange): a ratio of this one's override
        // over the last change's would scale the speed by neither.
        std::lock_guard<std::mutex> whole(overrideChangeMutex);
        const float previous = SharedLoad(scale);
        const bool moving = SharedLoad(mpb.state) == TGEN_SERVICE;
        if (SharedLoad(changeFlag) == 1) {
            SharedStore(scale, next);
        } else {
            // A move that left the last change still runs at last: this
            // change is made from there; with none running, from the stored.
            if (!moving) keepsLast = false;
            if (!keepsLast) SharedStore(last, previous);
            SharedStore(scale, next);
            if (moving && next != previous) {
                // The running motion takes the new speed on line.
                SharedStore(changeFlag, 1);
                SharedStore(mcb.speedChangeStatus, 0);
            }
        }
    }
    saveUser(key, next);
    return 0;
}

bool anyBusFault(void)
{
    for (const uint32_t &e : mcb.slaveError) {
        if (SharedLoad(e) != kxCtlSlaveOK) return true;
    }
    return SharedLoad(mcb.slaveNumError) != kxCtlSlaveNumOK || SharedLoad(mcb.halAbnormalFlag) == 1 ||
           SharedLoad(mcb.halDataAbnormalFlag) == 1;
}

void clearPosCmdDoneWait(void)
{
    SharedStore(mcb.waitIOCounter.posCmdDoneFlag, 0);
    SharedStore(mcb.waitIOCounter.posCmdDoneCount, 0);
}

}  // namespace

int jmcSetRobotMode(int mode)
{
    if (SharedLoad(mcb.mode) == 1 && mode == 0) jmcResetLineNumber();
    SharedStore(mcb.mode, (unsigned int)mode);
    if (mode == 0)
        jmcAutoModeAxleLEDColour();
    else if (mode == 1)
        jmcManualModeAxleLEDColour();
    else if (mode == 2)
        jmcDragModeAxleLEDColour();
    if (mcb.remoteMode == 1) jmcRemoteModeAxleLEDColour();
    return 0;
}

int jmcSetRemoteMode(uint8_t remoteMode)
{
    if (remoteMode > 1) return -1;
    mcb.remoteMode = remoteMode;
    return 0;
}

int jmcDragSwitch(uint8_t status)
{
    if (status == 1 && SharedLoad(mcb.mode) == 0) {
        // In auto mode drag is allowed only to free the arm after a collision.
        const bool collision = SharedLoad(mcb.collisionError) != kxCtlCollisionOK;
        const bool allowed = (mcb.safetyPara.safetyStopEnable == 2 && collision) ||
                             ((mcb.collisionPauseFlag == 3 || mcb.collisionPauseFlag == 4) && collision) ||
                             mcb.collisionPauseFlag == 5;
        if (!allowed) return -1;
    }
    const int slaveErrorFlag = anyBusFault() ? 1 : 0;
    if (SharedLoad(mcb.cmdPointError) == kxCtlJointBackSpeedOver || slaveErrorFlag == 1) {
        Write_Log(LOG_ERR, "DragSwitch,cmdPointError %d,halAbnormalFlag %d,halDataAbnormalFlag %d,slaveNumError %d",
                  (int)(SharedLoad(mcb.cmdPointError) - kxCtlCmdPointOK), mcb.halAbnormalFlag, mcb.halDataAbnormalFlag,
                  slaveErrorFlag);
        return -2;
    }
    SharedStore(mcb.dragControl, status);
    return 0;
}

namespace {

thread_local int lastSetOvlResult = 0;

}  // namespace

int jmcSetOvl(unsigned int perc, int curLine)
{
    const float s = (float)perc / 100.0f;
    lastSetOvlResult = -1;
    if (SharedLoad(mcb.mode) == 0) {
        if (setModeOverride(s, mcb.speedScaleAuto, mcb.speedScaleAutoLast, mcb.speedAutoChangeFlag,
                            runningMoveKeepsLast[0], "speedAutoChange", "SPEEDSCALE_AUTO") != 0)
            return -1;
    } else if (SharedLoad(mcb.mode) == 1) {
        if (setModeOverride(s, mcb.speedScaleManual, mcb.speedScaleManualLast, mcb.speedManualChangeFlag,
                            runningMoveKeepsLast[1], "speedManualChange", "SPEEDSCALE_MANUAL") != 0)
            return -1;
    }
    SharedStore(mpb.currentLine, curLine);
    lastSetOvlResult = 0;
    return 0;
}

int jmcSetOvlLastResult(void) { return lastSetOvlResult; }

bool jmcModeOverride(float *scale, bool settledOnly)
{
    const int mode = SharedLoad(mcb.mode);
    if (mode != 0 && mode != 1) return false;
    const bool automatic = mode == 0;
    const float *override = automatic ? &mcb.speedScaleAuto : &mcb.speedScaleManual;
    if (!settledOnly) {
        *scale = SharedLoad(*override);
        return true;
    }
    // The flag and the override as one: a client's change stored between
    // the two would be read as settled while its engine has yet to take it.
    std::lock_guard<std::mutex> whole(overrideChangeMutex);
    if (SharedLoad(automatic ? mcb.speedAutoChangeFlag : mcb.speedManualChangeFlag) == 1) return false;
    *scale = SharedLoad(*override);
    return true;
}

bool jmcModeOverrideChange(MODE_OVERRIDE_CHANGE *change)
{
    const int mode = SharedLoad(mcb.mode);
    if (mode != 0 && mode != 1) return false;
    const bool automatic = mode == 0;
    uint8_t *flag = automatic ? &mcb.speedAutoChangeFlag : &mcb.speedManualChangeFlag;
    std::lock_guard<std::mutex> whole(overrideChangeMutex);
    change->scale = SharedLoad(automatic ? mcb.speedScaleAuto : mcb.speedScaleManual);
    change->last = SharedLoad(automatic ? mcb.speedScaleAutoLast : mcb.speedScaleManualLast);
    change->raised = SharedLoad(*flag);
    change->flag = flag;
    return true;
}

namespace {
// Only the motion thread's engines touch it, and they only lower it.
uint8_t changeNotRaised = 0;
}  // namespace

namespace {
// The change last handed to an engine with its flag; motion thread only.
// A negative override: none handed since an engine took the last.
float handedScale = -1, handedLast = -1;
}  // namespace

uint8_t *jmcModeOverrideEngineFlag(const MODE_OVERRIDE_CHANGE *change)
{
    handedScale = change->raised == 1 ? change->scale : -1.0f;
    handedLast = change->raised == 1 ? change->last : -1.0f;
    if (change->raised == 1) return change->flag;
    SharedStore(changeNotRaised, (uint8_t)0);
    return &changeNotRaised;
}

void jmcModeOverrideHanded(float *scale, float *last)
{
    *scale = handedScale;
    *last = handedLast;
    handedScale = handedLast = -1.0f;
}

namespace {

// The override, its last and whether the running move keeps that last, of
// the mode whose change flag this is; false for any other flag.
bool modeOfFlag(const uint8_t *flag, float **scale, float **last, bool **keepsLast)
{
    if (flag == &mcb.speedAutoChangeFlag) {
        *scale = &mcb.speedScaleAuto, *last = &mcb.speedScaleAutoLast, *keepsLast = &runningMoveKeepsLast[0];
        return true;
    }
    if (flag == &mcb.speedManualChangeFlag) {
        *scale = &mcb.speedScaleManual, *last = &mcb.speedScaleManualLast, *keepsLast = &runningMoveKeepsLast[1];
        return true;
    }
    return false;
}

}  // namespace

bool jmcModeOverrideChangeTaken(uint8_t *flag, float taken)
{
    float *scale = nullptr, *last = nullptr;
    bool *keepsLast = nullptr;
    if (taken < 0 || !modeOfFlag(flag, &scale, &last, &keepsLast)) {
        SharedStore(*flag, (uint8_t)0);
        return true;
    }
    // A client stores a newer override only while the flag is up, relying on
    // the engine to follow it: checked and lowered as one step, it is never
    // lost between the engine's last read and its lowering.
    std::lock_guard<std::mutex> whole(overrideChangeMutex);
    *keepsLast = false;
    if (SharedLoad(*scale) == taken) {
        SharedStore(*flag, (uint8_t)0);
        return true;
    }
    SharedStore(*last, taken);
    return false;
}

void jmcModeOverrideChangeLeft(uint8_t *flag)
{
    float *scale = nullptr, *last = nullptr;
    bool *keepsLast = nullptr;
    if (!modeOfFlag(flag, &scale, &last, &keepsLast)) {
        SharedStore(*flag, (uint8_t)0);
        return;
    }
    std::lock_guard<std::mutex> whole(overrideChangeMutex);
    *keepsLast = true;
    SharedStore(*flag, (uint8_t)0);
}

void jmcModeOverrideMoveEnded(void)
{
    std::lock_guard<std::mutex> whole(overrideChangeMutex);
    runningMoveKeepsLast[0] = runningMoveKeepsLast[1] = false;
}

void jmcModeOverrideRaiseFrom(float from)
{
    const bool automatic = SharedLoad(mcb.mode) == 0;
    std::lock_guard<std::mutex> whole(overrideChangeMutex);
    runningMoveKeepsLast[automatic ? 0 : 1] = false;
    SharedStore(automatic ? mcb.speedScaleAutoLast : mcb.speedScaleManualLast, from);
    SharedStore(automatic ? mcb.speedAutoChangeFlag : mcb.speedManualChangeFlag, (uint8_t)1);
    SharedStore(mcb.speedChangeStatus, (uint8_t)0);
}

int jmcSetLineNumber(int lineNum)
{
    SharedStore(mpb.currentLine, lineNum);
    return 0;
}

int jmcResetLineNumber(void)
{
    SharedStore(mpb.currentLine, 0);
    return 0;
}

int jmcGetLineNumber(int *lineNumber)
{
    *lineNumber = SharedLoad(mpb.currentLine);
    return 0;
}

namespace {
// The stop count when the timed wait began: a stop requested since ends it.
std::atomic<uint32_t> s_stopsAtWaitTimeStart{0};
}  // namespace

int jmcWaitTime(int ms, int curLine)
{
    s_stopsAtWaitTimeStart.store(jmcStopCount());
    mcb.waitTime = ms;
    SharedStore(mcb.waitIOCounter.waitTimeCount, 0);
    SharedStore(mpb.currentLine, curLine);
    // The flag is the interpreter's hand-over to the motion cycle's counter:
    // set last, after the count it starts.
    __atomic_store_n(&mcb.waitIOCounter.waitTimeFlag, 1, __ATOMIC_RELEASE);
    return 0;
}

int jmcWaitTimeDone(uint8_t *waitTimeDone)
{
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    if (jmcStopCount() != s_stopsAtWaitTimeStart.load() || SharedLoad(w.waitTimeCount) >= mcb.waitTime) {
        mcb.waitTime = 0;
        SharedStore(w.waitTimeCount, 0);
        __atomic_store_n(&w.waitTimeFlag, 0, __ATOMIC_RELAXED);
        *waitTimeDone = 1;
    } else {
        *waitTimeDone = 0;
    }
    return 0;
}

int jmcSetPosCmdDoneRange(double doneRange)
{
    if (doneRange < 1e-6 || doneRange > MAXPOSCMDDONERANGE) {
        SharedStore(mcb.paraError, kxCtlPosCmdDoneRangeError);
        return -1;
    }
    SharedStore(mpb.posCmdDoneRange, doneRange);
    saveUser("POSCMD_DONERANGE", doneRange);
    return 0;
}

int jmcSetPosCmdDoneTime(double doneTime)
{
    if (doneTime < 1e-6 || doneTime > MAXPOSCMDDONETIME) return -1;
    SharedStore(mpb.posCmdDoneTime, doneTime);
    saveUser("POSCMD_DONETIME", doneTime);
    return 0;
}

int jmcPosCmdDone(uint8_t *cmdDone)
{
    if (jmcDragState() == 1) {
        *cmdDone = 1;
        return 0;
    }
    if (jmcCmdQueueIsFree() == 0 || jmcIdelState() == 0) {
        clearPosCmdDoneWait();
        *cmdDone = jmcGetAllError() == 1 ? 1 : 0;
        return 0;
    }
    // The motion cycle brakes to the same range and counts the wait.
    if (SharedLoad(mpb.posCmdDoneRange) < 1e-6) SharedStore(mpb.posCmdDoneRange, POSCMDDONEVALUE);
    const double range = SharedLoad(mpb.posCmdDoneRange);
    // The joints of the cycle's published copy, which the getters read, not
    // the words the running cycle rewrites before it publishes them: a client
    // told of the arrival reads the arm within the range, however late a
    // loaded machine lets the cycle publish.
    double measured[6], command[6];
    jmcReadCycleJoints(measured, command);
    bool arrived = true;
    for (int i = 0; i < 6; i++) {
        if (!(fabs(command[i] - measured[i]) < range)) arrived = false;
    }
    if (arrived) {
        clearPosCmdDoneWait();
        *cmdDone = 1;
        return 0;
    }
    *cmdDone = 0;
    SharedStore(mcb.waitIOCounter.posCmdDoneFlag, 1);
    if (SharedLoad(mcb.waitIOCounter.posCmdDoneCount) > SharedLoad(mpb.posCmdDoneTime)) {
        clearPosCmdDoneWait();
        for (int i = 0; i < 6; i++) {
            if (fabs(command[i] - measured[i]) > range) {
                SharedStore(mcb.motionAlarm, kxCtlJ1CmdDoneOverTime + (uint32_t)i);
                Write_Log(LOG_WARN, "J%d posCmdDone overTime jc %f j6 %f", i + 1, command[i], measured[i]);
                break;
            }
        }
        *cmdDone = 1;
    }
    return 0;
}

int jmcResetMaxCmdDiff(void)
{
    // The motion thread keeps the maxima meanwhile.
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) SharedStore(mpb.maxCmdDiff[i], 0);
    return 0;
}

int jmcSetSafetyStopPara(uint8_t enable)
{
    if (enable > 2) return -1;
    SharedStore(mcb.safetyPara.safetyStopEnable, enable);
    kxHalSetSafetyStopPara(enable);
    if (enable == 2) jfsSetRobotSafetyStatus(2);
    saveSafety("SAFETYSTOP_ENABLE", enable);
    return 0;
}

int jmcGetSafetyStopEnable(uint8_t *enable)
{
    *enable = SharedLoad(mcb.safetyPara.safetyStopEnable);
    return 0;
}

int jmcSetVelReducePara(uint8_t enable, float maxTcpVel, uint8_t strategy)
{
    if (enable > 1 || maxTcpVel < -1e-6f || maxTcpVel > mpb.defaultTransVel + 1e-6f || strategy > 1) return -1;
    mcb.safetyPara.velReduceEnable = enable;
    mcb.safetyPara.velReduceValue = maxTcpVel;
    mcb.safetyPara.velReduceStrategy = strategy;
    if (mcb.safetyPara.safetyStopEnable == 2) {
        jfsSetTCPOverSpeedDetectOnOff(enable);
        jfsSetTCPSafetySpeedLimit(maxTcpVel);
    }
    saveSafety("VELREDUCE_ENABLE", enable);
    saveSafety("VELREDUCE_MAXTCPVEL", maxTcpVel);
    saveSafety("VELREDUCE_STRATEGY", strategy);
    return 0;
}

int jmcGetVelReduceEnable(uint8_t *enable)
{
    *enable = mcb.safetyPara.velReduceEnable;
    return 0;
}

int jmcSetEmergencyStopPara(uint8_t stopMode, double timeLimit, double disLimit)
{
    if (stopMode > 3 || timeLimit < 1e-6 || timeLimit > 1000 || disLimit < 1e-6 || disLimit > 100) return -1;
    // A stop in progress on the motion thread reads them.
    SharedStore(mcb.safetyPara.eStopMode, stopMode);
    SharedStore(mcb.safetyPara.eStopTimeLimit, timeLimit);
    SharedStore(mcb.safetyPara.eStopDisLimit, disLimit);
    // The board takes the limits in tenths.
    kxHalSetEmergencyStopPara(stopMode, (int32_t)(timeLimit * 10), (int32_t)(disLimit * 10));
    saveSafety("SAFETY_ESTOP_MODE", stopMode);
    saveSafety("SAFETY_ESTOP_TIMELIMIT", timeLimit);
    saveSafety("SAFETY_ESTOP_DISLIMIT", disLimit);
    return 0;
}

int jmcSetProtectiveStopPara(uint8_t stopMode)
{
    if (stopMode > 2) return -1;
    mcb.safetyPara.pStopMode = stopMode;
    kxHalSetProtectiveStopPara(stopMode);
    saveSafety("SAFETY_PSTOP_MODE", stopMode);
    return 0;
}

int jmcGetCI0TOCI7SafetyStatus(uint8_t *safetyStatus)
{
    *safetyStatus =
        (SharedLoad(mcb.safetyPara.safetyStopEnable) == 2 && SharedLoad(mcb.safetyPara.safetyStatusFlag) == 1)
            ? 1 : 0;
    return 0;
}

int jmcGetControlBoxError(uint16_t *ctlBoxError)
{
    *ctlBoxError = SharedLoad(how.auxErrorCode[0]);
    return 0;
}

int jmcSetTMmsBack(float *tmpara)
{
    memcpy(mpb.msTMTest, tmpara, sizeof mpb.msTMTest);
    return 0;
}

int jmcSetITmsBack(float *itpara)
{
    memcpy(mpb.msITTest, itpara, sizeof mpb.msITTest);
    return 0;
}

int velReduceControl(void)
{
    const SAFETY_PARA &sp = mcb.safetyPara;
    if (sp.velReduceEnable == 1 && sp.velReduceStrategy == 0 && (SharedLoad(mcb.mode) == 1 || SharedLoad(mcb.mode) == 2)) {
        // This cycle's own speed, not the copy the getters read: that is of the last cycle.
        if (mpb.tcpvel > sp.velReduceValue) {
            jmcStop();
            SharedStore(mcb.motionAlarm, kxCtlTCPSpeedOver);
        }
    }
    // Safety-board code 14: TCP speed over.
    if (sp.safetyStopEnable == 2 && sp.safetyIslandErrorCode == 14) {
        jmcStop();
        SharedStore(mcb.motionAlarm, kxCtlTCPSpeedOver);
    }
    return 0;
}
