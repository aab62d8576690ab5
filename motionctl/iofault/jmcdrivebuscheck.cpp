// Cyclic checks of the fault-check phase on what the joint drives, the
// external-axis drives and the EtherCAT bus report and where the joints are:
// each rebuilds its error or alarm word, requests a stop or a pause and
// drives the configurable DOs that signal the fault.

#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcdrivebuscheck_testhooks.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Ends laser recording, tracking, seam search and weaving with their outputs.
#include "motionctl/welding/jmcweldblock.h"

namespace {

// Configurable DO functions driven here.
constexpr uint8_t ERRORSTOP = 1;
constexpr uint8_t SERVOERROUT = 30;
constexpr uint8_t SOFTLIMITERROUT = 31;
constexpr uint8_t SLAVENUMERROUT = 33;
constexpr uint8_t SLAVEERROUT = 34;
constexpr uint8_t SERVOCOMERROUT = 39;
constexpr uint8_t EXAXISSOFTLIMITERROUT = 41;

constexpr int kSlaves = 8;
constexpr uint16_t kDriveAlarmFrom = 200;  // codes above are alarms, not errors
constexpr uint16_t kDriveCollisionAlarm = 201;
constexpr int kSlaveNumCycles = 99;   // trips in the 100th cycle
constexpr int kOffLineCycles = 99;    // trips in the 100th cycle
constexpr int kSlaveStateCycles = 499;  // trips in the 500th cycle
constexpr int kExAxisOffLineCycles = 99;

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

void pause(void)
{
    jmcPause();
}

uint8_t softLimitErrorFlag = 0;
uint8_t exAxisSoftLimitErrorFlag = 0;
uint8_t serAlarmPauseFlag = 0;
uint8_t checkFlag = 0;

int slaveNumCount = 0;
uint8_t slaveNumErrorRecordFlag = 0;
uint8_t slaveErrorRecordFlag = 0;

// One counter per slave error value, in the order of the value's bit.
struct SlaveCondition {
    uint64_t value;
    int limit;
    uint32_t code;
};
constexpr SlaveCondition kSlaveConditions[] = {
    {1, kOffLineCycles, kxCtlOffLine},
    {2, kSlaveStateCycles, kxCtlErrorEcatState},
    {4, kSlaveStateCycles, kxCtlNotConfigured},
    {8, kSlaveStateCycles, kxCtlWrongConfiguration},
    {16, kSlaveStateCycles, kxCtlInitCmdError},
    {32, kSlaveStateCycles, kxCtlMailboxInitCmdError},
};
constexpr int kConditions = sizeof kSlaveConditions / sizeof kSlaveConditions[0];
// slaveOffLineCount, slaveErrorEcatStateCount, slaveNotConfiguredCount,
// slaveWrongConfigurationCount, slaveInitCmdErrorCount and
// slaveMailboxInitCmdErrorCount, side by side.
int slaveErrorCount[kSlaves][kConditions];

// One record flag per external axis and condition, so that an axis that
// keeps its condition is logged once whatever the other axes report.
struct ExAxisRecord {
    uint8_t alm, flerr, nlmt, plmt;
};
ExAxisRecord exAxisRecordFlag[4];
int exAxisOFLINCount[4];
int exAxisAbsOFLNCount[4];

bool outsideJointLimits(int j)
{
    const float set = how.angSet[j];
    if (set < jlc.jmin[j] || set > jlc.jmax[j]) return true;
    const double actual = mpb.j6.v[j];
    return actual < (double)jlc.jmin[j] || actual > (double)jlc.jmax[j];
}

// Slave error value → index of its condition, or -1 for none (0, or a
// combination of bits, which the bus does not report as one error).
int slaveCondition(uint64_t value)
{
    for (int c = 0; c < kConditions; c++)
        if (kSlaveConditions[c].value == value) return c;
    return -1;
}

void exAxisCondition(uint8_t flag, uint8_t *recordFlag, const char *message)
{
    if (flag == 1) jmcStop();
    if (flag == 1 && *recordFlag == 0) {
        *recordFlag = 1;
        Write_Log(LOG_ERR, "%s", message);
    } else if (flag == 0 && *recordFlag == 1) {
        *recordFlag = 0;
    }
}

void countOffLine(uint8_t flag, int *count)
{
    if (flag == 1) ++*count;
    else *count = 0;
    if (*count > kExAxisOffLineCycles) {
        *count = 0;
        jmcStop();
    }
}

// A soft-limit fault stops the arm only in auto mode; in every mode it drives
// the error-stop DO and its own DO high, and both low once it has gone.
void signalSoftLimit(bool faulty, uint8_t function, uint8_t *flag)
{
    if (faulty) {
        if (SharedLoad(mcb.mode) == 0) jmcStop();
        doConfigHandle(ERRORSTOP, 1);
        doConfigHandle(function, 1);
        *flag = 1;
    } else if (*flag == 1) {
        doConfigHandle(ERRORSTOP, 0);
        doConfigHandle(function, 0);
        *flag = 0;
    }
}

}  // namespace

void driveBusCheckStateReset(void)
{
    softLimitErrorFlag = 0;
    exAxisSoftLimitErrorFlag = 0;
    serAlarmPauseFlag = 0;
    slaveNumCount = 0;
    slaveNumErrorRecordFlag = 0;
    slaveErrorRecordFlag = 0;
    memset(slaveErrorCount, 0, sizeof slaveErrorCount);
    memset(exAxisRecordFlag, 0, sizeof exAxisRecordFlag);
    memset(exAxisOFLINCount, 0, sizeof exAxisOFLINCount);
    memset(exAxisAbsOFLNCount, 0, sizeof exAxisAbsOFLNCount);
}

int checkForRobotTypeError(void)
{
    if (mcb.robotType == 0 || SharedLoad(mcb.fileError) == kxCtlUserConfigVersionError ||
        SharedLoad(mcb.fileError) == kxCtlUserConfigLoadError || SharedLoad(mcb.fileError) == kxCtlRobotTypeError ||
        mpb.slaveNumAbnormal != 0 || mpb.slaveStateAbnormal != 0 || checkFlag != 0)
        return 0;
    checkFlag = 1;
    int types[6] = {0, 0, 0, 0, 0, 0};
    kxHalGetRobotType(types);
    for (int t : types) {
        if (t == mcb.robotType) continue;
        SharedStore(mcb.fileError, kxCtlRobotTypeError);
        Write_Log(LOG_ERR, "CtlRobotType %d", mcb.robotType);
        Write_Log(LOG_ERR, "GetRobotType %d %d %d %d %d %d", types[0], types[1], types[2], types[3], types[4],
                  types[5]);
        break;
    }
    return 0;
}

int checkForSoftLimitError(void)
{
    // Worked out aside: a client thread must not see the passing OK.
    int softLimit = kxCtlSoftLimitOK;
    for (int j = 0; j < joints(); j++) {
        const bool boardReports =
            mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.safetyIslandErrorCode == j + 21;
        if (outsideJointLimits(j) || boardReports) softLimit = kxCtlJ1SoftLimitError + j;
    }
    SharedStore(mcb.softLimitError, softLimit);
    signalSoftLimit(mcb.softLimitError != kxCtlSoftLimitOK, SOFTLIMITERROUT, &softLimitErrorFlag);
    return 0;
}

int checkForExAxisSoftLimitError(void)
{
    if (mcb.exAxisControl.exAxisNum == 0) return 0;
    SharedStore(mcb.exAxisSoftLimitError, kxCtlExAxisSoftLimitOK);
    for (int i = 0; i < 4; i++) {
        if (mcb.exAxisControl.exAxisEnableState[i] != 1) continue;
        const float set = how.auxAngSet[i];
        if (set < mcb.exAxisJlc[i].exAxisMin || set > mcb.exAxisJlc[i].exAxisMax)
            SharedStore(mcb.exAxisSoftLimitError, kxCtlExAxis1SoftLimitError + i);
    }
    signalSoftLimit(mcb.exAxisSoftLimitError != kxCtlExAxisSoftLimitOK, EXAXISSOFTLIMITERROUT,
                    &exAxisSoftLimitErrorFlag);
    return 0;
}

int checkForServoError(void)
{
    SharedStore(mcb.servoError, mcb.serError >= 1 && mcb.serError <= 6 ? kxCtlServoOK + mcb.serError : kxCtlServoOK);
    if (mcb.servoError != kxCtlServoOK) {
        jmcStop();
        doConfigHandle(ERRORSTOP, 1);
        doConfigHandle(SERVOERROUT, 1);
    } else {
        doConfigHandle(SERVOERROUT, 0);
    }
    SharedStore(mcb.servoAlarm, kxCtlServoAlarmOK);
    const uint8_t mode = mcb.safetyPara.safetyStopEnable;
    if (mode != 1 && mode != 2) return 0;
    for (int j = 0; j < joints(); j++) {
        if (how.errorCode[j] > kDriveAlarmFrom) {
            SharedStore(mcb.servoAlarm, kxCtlServo1Alarm + j);
            break;
        }
    }
    if (mode == 2 && mcb.servoAlarm != kxCtlServoAlarmOK) {
        jmcStop();
        doConfigHandle(ERRORSTOP, 1);
    }
    return 0;
}

int checkForServoComError(void)
{
    for (int j = 0; j < joints(); j++) {
        if (mcb.servoComError[j] != 1) continue;
        jmcStop();
        doConfigHandle(ERRORSTOP, 1);
        doConfigHandle(SERVOCOMERROUT, 1);
        break;
    }
    bool none = true;
    for (int e : mcb.servoComError) none = none && e == 0;
    if (none) doConfigHandle(SERVOCOMERROUT, 0);
    return 0;
}

int checkForServoCollisionAlarm(void)
{
    if (mcb.safetyPara.safetyStopEnable != 1) return 0;
    if (mcb.servoAlarm == kxCtlServoAlarmOK) serAlarmPauseFlag = 0;
    for (int j = 0; j < joints(); j++) {
        if (how.errorCode[j] != kDriveCollisionAlarm) continue;
        pause();
        doConfigHandle(ERRORSTOP, 1);
        resetWeldControlPara();
        if (serAlarmPauseFlag == 0) {
            Write_Log(LOG_ERR, "joint %d 201,pause", j + 1);
            serAlarmPauseFlag = 1;
        }
        break;
    }
    return 0;
}

int checkForSlaveComFaults(void)
{
    int alive = 0;
    kxHalGetNumbAliveSlave(&alive);
    mpb.aliveSlaveNum = alive;
    if (alive == mpb.slaveNum) {
        mpb.slaveNumAbnormal = 0;
        slaveNumCount = 0;
        SharedStore(mcb.slaveNumError, kxCtlSlaveNumOK);
    } else {
        mpb.slaveNumAbnormal = 1;
        // Counted over the bus cycles that ran, as the drives' words are:
        // a lagging bus thread must not let this count overtake theirs.
        const unsigned ran = kxHalBusCyclesOfLastRead();
        const unsigned room = (unsigned)(kSlaveNumCycles + 1 - slaveNumCount);
        slaveNumCount += (int)(ran < room ? ran : room);
    }
    if (slaveNumCount > kSlaveNumCycles) {
        slaveNumCount = 0;
        SharedStore(mcb.slaveNumError, kxCtlAliveSlaveNumError);
    }

    uint64_t states[kSlaves] = {0, 0, 0, 0, 0, 0, 0, 0};
    kxHalGetSlaveErrors(states);
    // Any slave in error makes the bus abnormal, not only the last one scanned.
    int stateAbnormal = 0;
    for (int s = 0; s < kSlaves; s++) {
        const int c = slaveCondition(states[s]);
        if (c < 0) {
            memset(slaveErrorCount[s], 0, sizeof slaveErrorCount[s]);
            SharedStore(mcb.slaveError[s], kxCtlSlaveOK);
            continue;
        }
        stateAbnormal = 1;
        ++slaveErrorCount[s][c];
        for (int k = 0; k < kConditions; k++) {
            if (slaveErrorCount[s][k] > kSlaveConditions[k].limit) {
                slaveErrorCount[s][k] = 0;
                SharedStore(mcb.slaveError[s], kSlaveConditions[k].code);
            }
        }
    }
    mpb.slaveStateAbnormal = stateAbnormal;

    if (mcb.slaveNumError == kxCtlSlaveNumOK) {
        doConfigHandle(SLAVENUMERROUT, 0);
    } else {
        jmcStop();
        doConfigHandle(ERRORSTOP, 1);
        doConfigHandle(SLAVENUMERROUT, 1);
    }

    int faulty = -1;
    for (int s = 0; s < kSlaves && faulty < 0; s++)
        if (mcb.slaveError[s] != kxCtlSlaveOK) faulty = s;
    if (faulty >= 0) {
        jmcStop();
        doConfigHandle(ERRORSTOP, 1);
        doConfigHandle(SLAVEERROUT, 1);
    } else {
        doConfigHandle(SLAVEERROUT, 0);
    }

    if (mcb.slaveNumError != kxCtlSlaveNumOK) {
        if (slaveNumErrorRecordFlag == 0) {
            Write_Log(LOG_ERR, "slaveNumError aliveSlaveNum:%d", mpb.aliveSlaveNum);
            slaveNumErrorRecordFlag = 1;
        }
    } else {
        slaveNumErrorRecordFlag = 0;
    }
    if (faulty >= 0) {
        if (slaveErrorRecordFlag == 0) {
            Write_Log(LOG_ERR, "slave(1-8):%d slaveErrorCode:%d", faulty + 1,
                      (int)(mcb.slaveError[faulty] - kxCtlSlaveOK));
            slaveErrorRecordFlag = 1;
        }
    } else {
        slaveErrorRecordFlag = 0;
    }
    return 0;
}

int checkForExAxisError(void)
{
    const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisNum == 0) return 0;
    for (int i = 0; i < 4; i++) {
        if (ex.exAxisEnableState[i] != 1) {
            exAxisOFLINCount[i] = 0;
            exAxisAbsOFLNCount[i] = 0;
            continue;
        }
        const EXTERNALAXIS_STATUS &st = mpb.externalAxisStatus[i];
        ExAxisRecord &rec = exAxisRecordFlag[i];
        exAxisCondition(st.exAxisALM, &rec.alm, "exAxisALM");
        exAxisCondition(st.exAxisFLERR, &rec.flerr, "exAxisFLERR");
        exAxisCondition(st.exAxisNLMT, &rec.nlmt, "exAxisNLMT");
        exAxisCondition(st.exAxisPLMT, &rec.plmt, "exAxisPLMT");
        countOffLine(st.exAxisOFLIN, &exAxisOFLINCount[i]);
        countOffLine(st.exAxisAbsOFLN, &exAxisAbsOFLNCount[i]);
    }
    return 0;
}
