// External-axis configuration and drive commands: per-axis settings and their
// persistence, the configuration words exchanged with the axis control cards,
// enable, alarm reset and homing, the idle rule polled by the program
// functions, the point-to-point request, and the Modbus pass-through.

#include <cmath>
#include <cstdio>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

constexpr int kAxes = 4;
// Bits 0 to 3 stand for axes 1 to 4. jmcSetExternalAxisNum accepts a combination of them, 0
// included, whereas a command to one drive needs a single bit.
constexpr uint8_t kMaxAxisMask = 0x0F;
constexpr double kMaxCmdDoneRange = 1;
constexpr double kMaxCmdDoneTime = 5000;  // ms
// The pause comes before each poll except the first, so a silent card costs 50 times 100 ms, about
// 5 s, before the read-back gives up.
constexpr int kReadBackPolls = 51;
constexpr unsigned kReadBackPauseMs = 100;
constexpr unsigned kHomingStartMs = 1000;
// Both limits describe the same payload: 12 registers of 16 bits are 192 bits.
constexpr uint16_t kMaxModbusBits = 192;     // coils or inputs per request
constexpr uint16_t kMaxModbusRegisters = 12;  // registers per request
constexpr uint8_t kCmdNumWrap = 15;

// Poll counter of the drive configuration read-back.
int g_readBackPolls = 0;

EXTERNALAXIS_CONTROL &ctl() { return mcb.exAxisControl; }

// Axis 1..4 of a single-bit mask, else 0.
int axisOfMask(uint8_t mask) {
    switch (mask) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return 0;
    }
}

// Hands the caller's code back after setting the error word, because the callers report a bad mask
// with different values (-1 or -3).
int badAxis(int code) {
    SharedStore(mcb.paraError, kxCtlExAxisNumError);
    return code;
}

// Communication type 0 alone depends on this driver, so type 1 passes without a query. The state
// starts at 0, which counts as not loaded.
bool udpDriverMissing() {
    if (mcb.exAxisComType != 0) return false;
    uint8_t state = 0;
    jexhGetUDPDriverState(&state);
    return state == 0;
}

// The next request of axis i (1..4): counter advanced (0..14), function code
// and card address set; returns the high word with address, counter and
// function code.
uint64_t nextConfigRequest(int i, uint8_t functionCode) {
    EXTERNALAXIS_DRIVERCONFIG &d = mcb.exAxisDriver;
    d.axisNum = (uint8_t)i;
    uint8_t &cmd = d.cmdNum[i - 1];
    cmd = (uint8_t)(cmd + 1);
    if (cmd >= kCmdNumWrap) cmd = 0;
    d.functionCode = functionCode;
    d.ctlCardAddress = i <= 2 ? 1 : 2;
    // Axis 3 with its counter going from 4 to 5 and function code 2 gives 0x25020000. The low 16
    // bits stay free for the company and model of a write.
    return ((uint64_t)(d.ctlCardAddress & 0xF) << 28) | ((uint64_t)(cmd & 0xF) << 24) |
           ((uint64_t)functionCode << 16);
}

void sendConfigWords(uint64_t high, uint64_t low) {
    kxHalSetAuxConfigH(high);
    kxHalSetAuxConfigL(low);
    Write_Log(LOG_DEBUG, "auxConfigH %ld", (long)high);
    Write_Log(LOG_DEBUG, "auxConfigL %ld", (long)low);
}

float correctedLead(float lead) {
    // A lead of 4.444 instead of 40/9 is off by about 0.01 %, which would grow with the distance
    // to 0.1 units at position 1000.
    if (std::fabs(lead - 4.444f) <= 1e-6f) return 4.4444447f;  // 40/9 entered short
    if (std::fabs(lead - 1.905f) <= 1e-6f) return 1.9047619f;  // 40/21
    return lead;
}

void persistAxisConfig(int i, const EXTERNALAXIS_JLC &j) {
    const struct {
        const char *name;
        double value;
    } keys[] = {{"TYPE", (double)j.exAxisType},          {"DIRECT", (double)j.exAxisDirection},
                {"MAXPOS", j.exAxisMax},                 {"MINPOS", j.exAxisMin},
                {"VEL", j.exAxisVel},                    {"ACC", j.exAxisAcc},
                {"LEAD", j.exAxisLead},                  {"RESOLUTION", (double)(float)j.encResolution},
                {"OFFSET", (double)(float)j.exAxisOffset}, {"COMPANY", (double)j.exAxisCompany},
                {"MODEL", (double)j.exAxisModel},        {"ENCTYPE", (double)j.exAxisEncType}};
    for (const auto &k : keys) {
        char key[40];
        // Axis 2 and LEAD give EXTERNALAXIS2_LEAD. The longest key, with RESOLUTION, has 24
        // characters and fits the buffer.
        snprintf(key, sizeof key, "EXTERNALAXIS%d_%s", i, k.name);
        kin::persist(EXAXIS_CONFIG, "EXTERNAL_AXIS", key, k.value);
    }
}

void persistPose(const char *file, const char *const *keys, const double *pose) {
    // Keys and values are paired by index, so both arrays need six entries in the order x, y, z,
    // a, b, c.
    for (int k = 0; k < 6; k++) kin::persist(file, "EXTERNAL_AXIS", keys[k], pose[k]);
}

// Single-axis drive command checks: mask range, then the second argument,
// then a single bit. Returns the axis 1..4, or the negative result.
int driveCommandAxis(uint8_t mask, bool secondOk) {
    // The order of the checks decides the code: mask 3 with a bad second argument gives -2, with a
    // good one -1 from the single-bit test below.
    if (mask == 0 || mask > kMaxAxisMask) return badAxis(-1);
    if (!secondOk) return -2;
    const int i = axisOfMask(mask);
    return i == 0 ? badAxis(-1) : i;
}

// The axis of a done query: 1..4, -1 bad mask, -2 not in use.
int queriedAxis(uint8_t mask) {
    const int i = axisOfMask(mask);
    if (i == 0) return badAxis(-1);
    // In use means the bit set by jmcSetExternalAxisNum; it says nothing about whether the drive
    // is switched on.
    return ctl().exAxisEnableState[i - 1] == 0 ? -2 : i;
}

// Homing search speed (rev/min): out-of-range values use the axis maximum.
float homingSpeed(float speed, const EXTERNALAXIS_JLC &j) {
    // With a lead of 10, a speed of 50 per second is 5 turns per second, so 300 rev/min. A lead of
    // 0 would make the quotient infinite; jmcSetExternalAxisConfig refuses such a lead.
    if (speed < 1e-6f || speed > j.exAxisVel) speed = j.exAxisVel;
    return speed / j.exAxisLead * 60.0f;
}

bool modbusCountOk(uint8_t fun, uint16_t num) {
    switch (fun) {
    case 1:
    case 2:
    case 15: return num <= kMaxModbusBits;
    case 3:
    case 4:
    case 16: return num <= kMaxModbusRegisters;
    // Codes 5 and 6 write a single coil or register, so the block limits do not apply to them.
    default: return true;
    }
}

}  // namespace

int jmcSetExternalAxisComType(uint8_t type) {
    if (type >= 2) return -1;
    // The type decides how a homing is commanded: type 1 writes the homing words straight into
    // how, type 0 leaves them in the exAxisHome fields of the axis control.
    mcb.exAxisComType = type;
    kin::persist(USER_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_TYPE_COM", type);
    return 0;
}

int jmcGetExternalAxisComType(uint8_t *type) {
    *type = mcb.exAxisComType;
    return 0;
}

int jmcSetExternalAxisConfig(uint8_t axisNum, EXTERNALAXIS_JLC exJlc) {
    const int i = axisOfMask(axisNum);
    if (i == 0) return badAxis(-3);
    // The encoder conversions divide by both.
    if (std::fabs(exJlc.exAxisLead) <= 1e-6f || exJlc.encResolution <= 0) return -3;
    EXTERNALAXIS_JLC &stored = mcb.exAxisJlc[i - 1];
    const bool scaleChanged =
        std::fabs(exJlc.exAxisLead - stored.exAxisLead) > 1e-6f || exJlc.encResolution != stored.encResolution;
    // Away from 0 a new scale would turn the same position into another encoder target. At
    // position 20 with 1000 counts per turn, changing the lead from 10 to 5 moves the target from
    // 2000 to 4000 counts at once. At position 0 both scales give 0.
    if (scaleChanged && std::fabs(mpb.externalAxisPos[i - 1]) > 1e-6) return -4;
    stored = exJlc;
    // The correction goes into the stored copy only; the configuration file receives the lead as
    // it was entered.
    stored.exAxisLead = correctedLead(exJlc.exAxisLead);
    // Company sits in bits 8 to 15 and model in bits 0 to 7, below the function code; the encoder
    // type goes to bits 24 to 31 of the low word. The read-back unpacks the same layout.
    const uint64_t high = nextConfigRequest(i, 1) | ((uint64_t)exJlc.exAxisCompany << 8) | exJlc.exAxisModel;
    sendConfigWords(high, (uint64_t)exJlc.exAxisEncType << 24);
    persistAxisConfig(i, exJlc);
    return 0;
}

int jmcGetExAxisDriverConfig(uint8_t axisNum, uint8_t *company, uint8_t *model, uint8_t *encType) {
    const int i = axisOfMask(axisNum);
    if (i == 0) return badAxis(-3);
    const uint64_t request = nextConfigRequest(i, 2);
    sendConfigWords(request, 0);
    // The counter changes with each request of an axis, so the card's answer to that axis's
    // previous request does not match and is passed over.
    const uint64_t mine = request & 0xFF000000ull;  // address and counter
    for (g_readBackPolls = 0; g_readBackPolls < kReadBackPolls; g_readBackPolls++) {
        if (g_readBackPolls > 0) jecatWait(kReadBackPauseMs);
        uint64_t high = 0, low = 0;
        kxHalGetAuxConfigH(&high);
        kxHalGetAuxConfigL(&low);
        if ((high & 0xFF000000ull) != mine) continue;
        const uint8_t fun = (uint8_t)(high >> 16);
        if (fun == 2) {
            *company = (uint8_t)(high >> 8);
            *model = (uint8_t)high;
            *encType = (uint8_t)(low >> 24);
            Write_Log(LOG_DEBUG, "company %d model %d encType %d", *company, *model, *encType);
            return 0;
        }
        // A matching answer with function code 0 reports failure and clears the outputs. With
        // another code polling goes on, and after a time-out the outputs are left untouched.
        if (fun == 0) {
            *company = *model = *encType = 0;
            return -1;
        }
    }
    return -2;
}

int jmcSetExternalAxisNum(uint8_t axisNum, uint8_t toolNum, uint8_t calibFlag, TOOL exAxis) {
    if (axisNum > kMaxAxisMask) return badAxis(-1);
    if (calibFlag >= 2) return -1;
    EXTERNALAXIS_CONTROL &c = ctl();
    c.exAxisNum = axisNum;
    // Bit positions count from 1 here, array entries from 0: mask 5 puts axes 1 and 3 in use,
    // which are entries 0 and 2. Mask 0 takes every axis out of use.
    for (int k = 0; k < kAxes; k++) bitGet_uint8(axisNum, k + 1, &c.exAxisEnableState[k]);
    Write_Log(LOG_DEBUG, "exAxisEnableState %d %d %d %d", c.exAxisEnableState[3], c.exAxisEnableState[2],
              c.exAxisEnableState[1], c.exAxisEnableState[0]);
    mpb.exAxisCoordNum = toolNum;
    mpb.externalAxisInBase_Origin = kin::toolToTrsf(exAxis);
    c.exAxisCalibFlag = calibFlag;
    kin::persist(USER_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_NUM", axisNum);
    kin::persist(USER_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_N_COORD", toolNum);
    kin::persist(USER_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_FLAG_CALIB", calibFlag);
    static const char *const kKeys[6] = {"EXTERNALAXIS_X", "EXTERNALAXIS_Y", "EXTERNALAXIS_Z",
                                         "EXTERNALAXIS_A", "EXTERNALAXIS_B", "EXTERNALAXIS_C"};
    const double pose[6] = {exAxis.x, exAxis.y, exAxis.z, exAxis.a, exAxis.b, exAxis.c};
    persistPose(USER_CONFIG, kKeys, pose);
    return 0;
}

int jmcGetExternalAxisNum(uint8_t *axisNum) {
    *axisNum = ctl().exAxisNum;
    return 0;
}

int jmcExternalAxisEnableDisable(uint8_t axisNum, uint8_t status) {
    const int i = driveCommandAxis(axisNum, status <= 1);
    if (i < 0) return i;
    // The encoder check guards switching on only, so a drive can still be switched off with its
    // encoder off line.
    if (status == 1 && SharedLoad(mpb.externalAxisStatus[i - 1].exAxisAbsOFLN) == 1) return -3;
    if (udpDriverMissing()) return -4;
    how.auxControlWord[i - 1] = status == 1 ? 0x0001 : 0x0000;
    return 0;
}

int jmcExternalAxisAlarmClear(uint8_t axisNum, uint8_t status) {
    const int i = driveCommandAxis(axisNum, status <= 1);
    if (i < 0) return i;
    // The assignment replaces the whole word, including the enable bit 0x0001, so an enable
    // command has to follow before the word carries that bit again.
    how.auxControlWord[i - 1] = (uint16_t)(0x0002 * status);
    return 0;
}

int jmcExternalAxisOriginSet(uint8_t axisNum, uint8_t methodNum, float highSpeed, float lowSpeed) {
    EXTERNALAXIS_CONTROL &c = ctl();
    if (axisNum == 0 || axisNum > kMaxAxisMask) return badAxis(-1);
    if (methodNum > 2) return -2;
    const int i = axisOfMask(axisNum);
    // The axis number is stored before the single-bit test: a mask with several bits leaves 0 here
    // and ends a homing in progress.
    c.exAxisHomeNum = (uint8_t)i;
    if (i == 0) {
        c.exAxisHoming = 0;
        return badAxis(-1);
    }
    if (SharedLoad(mpb.externalAxisStatus[i - 1].exAxisRDY) == 0) return -3;
    if (udpDriverMissing()) return -4;
    // Methods 0, 1 and 2 give 0x1001, 0x1002 and 0x1003.
    const uint16_t word = (uint16_t)(0x1001 + methodNum);
    if (mcb.exAxisComType == 1) {
        how.auxControlWord[i - 1] = word;
    } else {
        c.exAxisHomeControlWord[i - 1] = word;
    }
    // While this flag is set, both encoder conversions in the motion cycle return at once. It must
    // precede the write to auxEncSet below, or the position conversion would overwrite the speeds
    // placed there.
    c.exAxisHoming = 1;
    c.exAxisHomeState[i - 1] = 0;
    if (methodNum >= 1) {
        const EXTERNALAXIS_JLC &j = mcb.exAxisJlc[i - 1];
        const float high = homingSpeed(highSpeed, j), low = homingSpeed(lowSpeed, j);
        if (mcb.exAxisComType == 1) {
            // Both speeds share one value, the high one above bit 16, with fractions cut off: 300
            // and 60 rev/min give 300 * 65536 + 60 = 19660860.
            how.auxEncSet[i - 1] = (int64_t)high * 65536 + (int64_t)low;
        } else {
            c.exAxisHomeSearchSpeed[i - 1] = high;
            c.exAxisHmoeLatchSpeed[i - 1] = low;
        }
    }
    // The start word stands for 1 s before type 1 replaces it with 0x100F. The calling thread
    // sleeps meanwhile, so this must not run in the motion cycle.
    jecatWait(kHomingStartMs);
    if (mcb.exAxisComType == 1) how.auxControlWord[i - 1] = 0x100F;
    return 0;
}

int jmcLaserSensorOffset(TOOL point1, TOOL point2) {
    const TRSF t1 = kin::toolToTrsf(point1), t2 = kin::toolToTrsf(point2);
    Write_Log(LOG_DEBUG, "point1 %f %f %f %f %f %f", point1.x, point1.y, point1.z, point1.a, point1.b, point1.c);
    Write_Log(LOG_DEBUG, "point2 %f %f %f %f %f %f", point2.x, point2.y, point2.z, point2.a, point2.b, point2.c);
    // This is point 2 seen from point 1, so the order of the factors matters. With both unrotated
    // and x at 100 and 130, the offset is x = 30.
    ctl().exAxisOffset = kin::mult(kin::inverse(t1), t2);
    double pose[6];
    kin::trsfToPose(ctl().exAxisOffset, mpb.rpyRef, pose);
    Write_Log(LOG_DEBUG, "offset %f %f %f %f %f %f", pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
    static const char *const kKeys[6] = {"EXTERNALAXIS_OFFSET_X", "EXTERNALAXIS_OFFSET_Y", "EXTERNALAXIS_OFFSET_Z",
                                         "EXTERNALAXIS_OFFSET_A", "EXTERNALAXIS_OFFSET_B", "EXTERNALAXIS_OFFSET_C"};
    persistPose(EXAXIS_CONFIG, kKeys, pose);
    return 0;
}

int jmcSetExAxisCmdDoneRange(double doneRange) {
    // The negated form also refuses NaN, for which both comparisons are false.
    if (!(doneRange >= 1e-6 && doneRange <= kMaxCmdDoneRange)) return -1;
    mpb.exAxisCmdDoneRange = doneRange;
    kin::persist(EXAXIS_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_CMDDONERANGE", doneRange);
    return 0;
}

int jmcSetExAxisCmdDoneTime(double doneTime) {
    if (!(doneTime >= 1e-6 && doneTime <= kMaxCmdDoneTime)) return -1;
    mpb.exAxisCmdDoneTime = doneTime;
    kin::persist(EXAXIS_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_CMDDONETIME", doneTime);
    return 0;
}

int jmcExAxisIdelState(void) {
    EXTERNALAXIS_CONTROL &c = ctl();
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    const uint8_t status = SharedLoad(c.exAxisMotionStatus);
    // The motion cycle uses status 1 for running, 2 for braking and 3 for paused. Status 0 with a
    // request still queued is busy too; otherwise a poll just after queueing would report the move
    // as finished.
    if (status == 1 || status == 2 || status == 3 || (status == 0 && !jmcExqIsEmpty())) {
        SharedStore(w.exAxisDoneFlag, 0);
        SharedStore(w.exAxisDoneCount, 0);
        return 0;
    }
    SharedStore(w.exAxisDoneFlag, 1);
    bool arrived = true;
    // With no axis in use there is nothing to wait for, and the answer is 1 at once.
    if (c.exAxisNum != 0) {
        for (int k = 0; k < kAxes && arrived; k++) {
            if (c.exAxisEnableState[k] == 1 &&
                std::fabs((double)how.auxAngSet[k] - (double)how.auxAng[k]) > mpb.exAxisCmdDoneRange)
                arrived = false;
        }
    }
    if (!arrived && SharedLoad(w.exAxisDoneCount) > mpb.exAxisCmdDoneTime) arrived = true;
    if (!arrived) return 0;
    // Clearing both makes the next wait start its time from zero, so a query that returns 1 also
    // changes state.
    SharedStore(w.exAxisDoneFlag, 0);
    SharedStore(w.exAxisDoneCount, 0);
    return 1;
}

int jmcExAxisHomeDone(uint8_t axisNum) {
    const int i = queriedAxis(axisNum);
    if (i < 0) return i;
    return ctl().exAxisHomeState[i - 1] != 0 ? 1 : 0;
}

int jmcExAxisEnableDone(uint8_t axisNum) {
    const int i = queriedAxis(axisNum);
    if (i < 0) return i;
    // This is the drive's own ready bit from the last status update, not the command, so it
    // follows an enable with a delay.
    return SharedLoad(mpb.externalAxisStatus[i - 1].exAxisRDY) != 0 ? 1 : 0;
}

int jmcGetExAxisActualPos(double *exAxisPos) {
    jmcReadCycleExAxisPos(exAxisPos);  // the four of one cycle
    return 0;
}

int jmcExternalAxisPTP(uint8_t synFlag, const double *pos, float ovl, int curLine) {
    EXTERNALAXIS_CONTROL &c = ctl();
    if (synFlag > 1) {
        SharedStore(mpb.currentLine, curLine);
        return -2;
    }
    // A synchronous move needs a calibrated frame and automatic mode (mode 0). An asynchronous one
    // needs neither but is refused during seam tracking.
    if (synFlag == 1 && c.exAxisCalibFlag == 0) return -4;
    if (synFlag == 1 && SharedLoad(mcb.mode) != 0) return -5;
    if (synFlag == 0 && mcb.weldControl.weldTrack == 1) return -7;
    // Ends as the highest axis in use, whose limits then apply to the whole request: with axes 1
    // and 2 at 100 and 50, both are planned with 50.
    int last = -1;
    if (c.exAxisNum != 0) {
        for (int k = 0; k < kAxes; k++) {
            if (c.exAxisEnableState[k] != 1) continue;
            // Encoder type 0 requires a completed homing; the other types may move without one.
            if (c.exAxisHomeState[k] == 0 && mcb.exAxisJlc[k].exAxisEncType == 0) return -3;
            if (SharedLoad(mpb.externalAxisStatus[k].exAxisRDY) == 0) return -6;
            last = k;
        }
    }
    EXAXIS_REQUEST r = {};
    r.synFlag = synFlag;
    for (int k = 0; k < kAxes; k++) {
        r.exAxisTargetPos[k] = pos[k];
        // The start is the position at the time of this call, not when the request leaves the
        // queue.
        r.exAxisStartPos[k] = mpb.externalAxisPos[k];
    }
    float global = 1, local = 1;
    speedScaleCalculate(&global, &local, ovl);
    if (last >= 0) {
        // Speed and acceleration shrink by the same factor, so the ramp time stays the same:
        // factors 0.5 and 0.4 turn 100 and 500 into 20 and 100.
        r.exAxisVel = mcb.exAxisJlc[last].exAxisVel * global * local;
        r.exAxisAcc = mcb.exAxisJlc[last].exAxisAcc * global * local;
    }
    if (jmcExqAddToTail(r) != 0) return -1;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetExDevProtocol(uint16_t id) {
    kxHalSetCtrlModbusType(id);
    mcb.exDevProtocolFlag = id;
    return 0;
}

int jmcGetExDevProtocol(uint16_t *id) {
    kxHalGetCtrlModbusType(id);
    return 0;
}

int jmcModbusRegRead(uint8_t fun_code, uint16_t reg_add, uint16_t reg_num, int modbusAdd, int curLine) {
    // For these codes the count check also keeps reg_num within the byte it is cast to. The answer
    // is fetched separately with jmcGetModbusReg.
    if (fun_code < 1 || fun_code > 4 || !modbusCountOk(fun_code, reg_num)) return -1;
    kxHalSetModbusRead(fun_code, (uint8_t)reg_num, reg_add, modbusAdd);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcModbusRegWrite(uint8_t fun_code, uint16_t reg_add, uint16_t reg_num, uint16_t *data, int modbusAdd,
                      int curLine) {
    const bool writeCode = fun_code == 5 || fun_code == 6 || fun_code == 15 || fun_code == 16;
    if (!writeCode || !modbusCountOk(fun_code, reg_num)) return -1;
    kxHalSetModbusWrite(fun_code, (uint8_t)reg_num, reg_add, data, modbusAdd);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcGetModbusReg(uint8_t *err, uint16_t *data, int curLine) {
    kxHalGetModbusData(data, err);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}
