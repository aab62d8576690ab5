// Phases 1 and 2 of the motion cycle: the inputs gathered from the HAL and
// the external devices into the hardware image, and the outputs staged for
// the bus thread from it.

#include <math.h>
#include <string.h>

#include <limits>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jecatbasic/jecatintf.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmciocycle.h"
#include "motionctl/iofault/jmciocycle_testhooks.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Runs the input and output ends of each motion cycle. jmcProcessInputs copies bus, IO and
// external-axis readings into how, mcb and mpb; jmcProcessOutput then hands over the set-points,
// control words and IO words held there. Outputs go out before the later phases compute new
// values, so motion commands leave one cycle after they are planned. g_in carries the gripper wait
// and the log latches from one cycle to the next, and gripperStatus holds the gripper answer that
// the input processing consumes.
GRIPPER_STATUS gripperStatus;

namespace {

// The IO buffer thread refreshes these words every 0.5 ms; each is read and
// written whole, as that thread does.
template <typename T>
T ioBufferLoad(const T &word)
{
    // Relaxed order gives a whole word but no order between words: two words loaded in succession
    // may come from different refreshes of the IO thread.
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
template <typename T>
void ioBufferStore(T &word, T value)
{
    // The store publishes only this word, so the reader may briefly pair a new digital output with
    // an old analog one.
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// About 0.3 s at the 1 ms cycle.
const int kGripperSettleCycles = 300;
const int kDriveAlarmCode = 200;  // codes above this are alarms, not errors

// Kept between cycles without a lock, so it belongs to the thread that runs the input phase.
struct InputPhaseState {
    uint8_t gripperWait;
    int gripperWaitCount;
    uint8_t errorLogged;  // never cleared: one line per process run
    uint8_t alarmLogged;
};
InputPhaseState g_in;

// exAxisComType picks the source: 1 reads everything through the bus HAL and counts the link as
// good, any other value reads through the jmt calls and watches the link state.
// updateExternalAxisStatus relies on the state set here, so it must run afterwards.
void readExternalAxisFeedback(void)
{
    if (mcb.exAxisComType == 1) {
        kxHalGetAuxServoPos(how.auxEnc);
        kxHalGetAuxServoStatus(how.auxStatusWord);
        kxHalGetAuxErrorCode(how.auxErrorCode);
        mcb.exAxisAbnormalState = 0;
        return;
    }
    jmtGetAuxServoPos(how.auxEnc);
    jmtGetAuxServoStatus(how.auxStatusWord);
    jmtGetAuxErrorCode(mcb.exAxisControl.exAxisErrorCode);
    kxHalGetAuxErrorCode(how.auxErrorCode);
    jmtGetAuxServoHomeStatus(mcb.exAxisControl.exAxisHomeStatusWord);
    jexhGetUDPClientComState(&mcb.exAxisAbnormalState, &mcb.exAxisReconnectState);

    // Stored again in each cycle the link is down, so clearing cmdPointError meanwhile does not
    // last. The zeroed control words keep an old command from being sent on.
    if (mcb.exAxisAbnormalState == 1 || mcb.exAxisAbnormalState == 2) {
        SharedStore(mcb.cmdPointError, mcb.exAxisAbnormalState == 1 ? kxCtlExAxisComError : kxCtlExAxisComLossError);
        for (int i = 0; i < HOW_AUX_AXES; ++i) how.auxControlWord[i] = 0;
    }
    // True for one cycle only, when the state falls back to 0. Without the new start, the axes
    // would be commanded to where they stood before the link was lost.
    if (mcb.exAxisAbnormalStateLast != 0 && mcb.exAxisAbnormalState == 0) {
        // Link back: the set-points restart at the actual positions.
        for (int i = 0; i < HOW_AUX_AXES; ++i) how.auxAngSet[i] = how.auxAng[i];
        // The output phase of this same cycle sends encoder counts, before a later phase could
        // convert the new angles.
        if (mcb.exAxisControl.exAxisNum != 0) externalAxisPosToEncoder(4, &how, mcb.exAxisJlc);
        // Withdraws the two link errors only; another command-point error raised meanwhile stays
        // and still stops the arm.
        if (SharedLoad(mcb.cmdPointError) == kxCtlExAxisComError || SharedLoad(mcb.cmdPointError) == kxCtlExAxisComLossError)
            SharedStore(mcb.cmdPointError, kxCtlCmdPointOK);
    }
    // Must follow the test above, which needs the state of the previous cycle.
    mcb.exAxisAbnormalStateLast = mcb.exAxisAbnormalState;

    jmtGetAuxDin(mcb.extPioInputOrigin);
    jmtGetAuxAin(mcb.extAdcInputOrigin);
    jmtGetAuxActualVoltage(&mcb.extWelderVoltageBack);
    jmtGetAuxActualCurrent(&mcb.extWelderCurrentBack);
}

// Refreshes the axis records, or clears them when no axis is configured or the link state is not
// 0. A cleared record reads as not ready, and jmcDoForwardKins then lets the set-points of
// configured axes outside com type 1 follow their actual positions.
void updateExternalAxisStatus(void)
{
    if (mcb.exAxisControl.exAxisNum == 0 || mcb.exAxisAbnormalState != 0) {
        // The command threads read the records meanwhile (an error reset).
        static const EXTERNALAXIS_STATUS cleared[4] = {};
        SharedStoreBytes(mpb.externalAxisStatus, cleared, sizeof mpb.externalAxisStatus);
        if (mcb.exAxisComType == 0) {
            uint8_t inactive[4] = {0, 0, 0, 0};
            jmtSetAuxServoActivationStatus(inactive);
        }
        return;
    }
    externalAxisStatusUpdate();
    if (mcb.exAxisComType == 0) jmtSetAuxServoActivationStatus(mcb.exAxisControl.exAxisEnableState);
}

// After a new gripper request the status is held at zero while the gripper
// settles, so that the previous answer is not taken for the new one.
void readGripperStatus(void)
{
    // The requests are not looked at during the wait. A request that drops and rises again within
    // it shows no edge afterwards, while one that first rose within it and is still 1 starts a new
    // wait.
    if (g_in.gripperWait == 0) {
        bool rotary = false;
        CTL_GRIPPER_CONTROL &g = mcb.gripperControl;
        for (int i = 0; i < 8; ++i) {
            // The requests come from the command threads, and the state
            // threads read the record whole.
            const uint8_t req = SharedLoad(g.motionReq[i]);
            // A rising edge starts the wait; a request that stays at 1 does not start it again.
            if (g.motionReqLast[i] == 0 && req == 1) {
                g_in.gripperWait = 1;
                SharedStore(g.motionReqLast[i], req);
                // The slots behind this one keep their old motionReqLast, so an edge there is
                // still found after the wait.
                break;
            }
            SharedStore(g.motionReqLast[i], req);
            if (SharedLoad(g.gripperType[i]) == 1) rotary = true;
        }
        if (rotary)
            kxHalGetRotateGripperStatus(&gripperStatus);
        else
            kxHalGetGripperStatus(&gripperStatus);
        return;
    }
    // The test follows the increment, so 301 calls give a zero status before the wait ends: the
    // count reaches 301 > 300 on the last one, and the next call reads the gripper again.
    if (++g_in.gripperWaitCount > kGripperSettleCycles) {
        g_in.gripperWaitCount = 0;
        g_in.gripperWait = 0;
    }
    memset(&gripperStatus, 0, sizeof gripperStatus);
}

// Needs serError and how.errorCode of this cycle. The latches keep a lasting fault from writing a
// line every millisecond.
void logDriveFaults(void)
{
    const uint16_t *e = how.errorCode;
    if (mcb.serError != 0 && g_in.errorLogged == 0) {
        Write_Log(LOG_ERR, "joint %d errorCode %d %d %d %d %d %d", mcb.serError, e[0], e[1], e[2], e[3], e[4],
                  e[5]);
        g_in.errorLogged = 1;
    }
    bool alarm = false;
    for (int j = 0; j < 6; ++j) alarm = alarm || e[j] > kDriveAlarmCode;
    if (alarm && g_in.alarmLogged == 0) {
        Write_Log(LOG_WARN, "joint %d alarmCode %d %d %d %d %d %d", mcb.serError, e[0], e[1], e[2], e[3], e[4],
                  e[5]);
        // The alarm latch reopens only with the safety stop enable at 1 or 2 and no servo alarm;
        // at other settings a later alarm writes no further line.
        g_in.alarmLogged = 1;
    } else if ((mcb.safetyPara.safetyStopEnable == 1 || mcb.safetyPara.safetyStopEnable == 2) &&
               mcb.servoAlarm == kxCtlServoAlarmOK) {
        g_in.alarmLogged = 0;
    }
}

// Integer part of a value, saturated to the range of T so that a large
// value cannot wrap to the opposite sign; not a number gives 0.
template <class T>
T saturateInteger(double value)
{
    // Comes first because every ordered comparison with a NaN is false: it would pass both range
    // tests and reach the cast.
    if (!(value == value)) return 0;
    // The range is tested in double because casting an out-of-range value to an integer is
    // undefined. For int16, 40000.0 gives 32767, and -1.9 is in range and gives -1.
    if (value >= (double)std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    if (value <= (double)std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    return (T)value;
}

// Infinity saturates to the limit here, while collisionInt32 turns it into 0.
int16_t saturateInt16(double value) { return saturateInteger<int16_t>(value); }

// The drives' collision words: a non-finite residual or threshold sends 0.
int32_t collisionInt32(double value) { return isfinite(value) ? saturateInteger<int32_t>(value) : 0; }

// Tells whether the present motion must run without a velocity offset. Drag and TPD motions decide
// first, whatever interMode still holds; after them the motion type decides.
bool velocityOffsetOff(void)
{
    if (mpb.state == TGEN_DRAG || SharedLoad(mpb.mpbType) == TPDCmd) return true;
    switch (SharedLoad(mpb.interMode)) {
    case SERVOJOINT:
        // Servo motion keeps its offset on robot type 901 alone.
        return mcb.robotType != 901;
    case CARTESIANSPIRAL:
    case CARTDISCRETEP:
    case JSPLINEPOINT:
        return true;
    default:
        return false;
    }
}

// The zeros are sent even when the offset is off, so the last offset of the previous motion does
// not remain in force.
void stageVelocityOffsets(void)
{
    int32_t offsets[6] = {0, 0, 0, 0, 0, 0};
    if (!velocityOffsetOff()) {
        const bool highGear = mcb.robotType == 702 || mcb.robotType == 703;
        for (int j = 0; j < mpb.sysJntsNo && j < 6; ++j) {
            const double gear = (highGear && j < 3) ? 120.0 : 100.0;
            // Command speed per millisecond in motor revolutions per minute, times 10.
            offsets[j] = (int32_t)(mpb.jointVelFFRatio[j] * mpb.jCvel.v[j] * 1000.0 / 360.0 * gear * 60.0 * 10.0);
        }
    }
    kxHalSetVelOffset(offsets);
}

// Scales the computed currents by each joint's dynamics ratio and adds the acceleration share in
// the service state only. ff starts at zero because accFeedForwardTorque leaves joints beyond
// sysJntsNo unwritten.
void stageTorqueSetPoints(void)
{
    int16_t ff[6] = {0, 0, 0, 0, 0, 0};
    accFeedForwardTorque(ff);
    for (int j = 0; j < 6; ++j) {
        const double scaled = mpb.jointDynFFRatio[j] * how.currentSet[j];
        if (mpb.state == TGEN_SERVICE) {
            // The sum is clamped again although ff is already in range: 30000 + 5000 gives 32767
            // instead of wrapping to a negative torque.
            mpb.currentSetFF[j] = saturateInt16(scaled + ff[j]);
            mpb.msDynTest[j] = ff[j];
        } else {
            mpb.currentSetFF[j] = saturateInt16(scaled);
            mpb.msDynTest[j] = 0;
        }
    }
    kxHalSetSysServoTargetTorque(mpb.currentSetFF);
}

// Handles the request for the whole arm and the one for a single joint independently. Each finish
// call is made only while its request is still set.
void stageEncoderZeroing(void)
{
    if (mpb.encoder_zero == 1) {
        kxHalSetEncoderZero(how.controlWord);
        if (mpb.encoder_zero_flag == 1) kxHalEncoderZeroFinished(how.controlWord);
    }
    const int joint = mpb.encoderSingleZero;
    // The joint number counts from 1 and the flags from 0, so joint 3 looks at flag 2; a number
    // outside 1..6 asks for nothing.
    if (joint >= 1 && joint <= 6) {
        kxHalSetSingleAxisEncoderZero(joint, how.controlWord);
        if (mpb.encoderSingleZeroFlag[joint - 1] == 1) kxHalSingleAxisEncoderZeroFinished(joint, how.controlWord);
    }
}

// Later tests overwrite earlier ones, so the order is the priority: 6 for TCP overspeed, then 5
// for a drive alarm, 4 for an error, 2 for moving. An arm with both an error and a drive alarm
// reports 5.
uint8_t safetyStatusCode(void)
{
    int state = 0;
    jmcGetRobotStatus(&state);
    uint8_t s = (uint8_t)(state == TGEN_DRAG ? TGEN_SERVICE : state);
    bool moving = false;
    for (int j = 0; j < 6; ++j) moving = moving || fabs(mpb.jCvel.v[j] * 1000.0) > mpb.posCmdDoneRange;
    // Movement only refines status 1; other states are reported as they are, moving or not.
    if (moving && s == 1) s = 2;
    if (jmcGetAllError() == 1) s = 4;
    for (int j = 0; j < mpb.sysJntsNo && j < 6; ++j) {
        if (how.errorCode[j] > kDriveAlarmCode) s = 5;
    }
    if (SharedLoad(mcb.motionAlarm) == kxCtlTCPSpeedOver) s = 6;
    return s;
}

// Status, supervision words and real-time data of the functional-safety board.
void stageSafetyBoardOutputs(void)
{
    const uint8_t s = safetyStatusCode();
    const uint8_t stopEnable = mcb.safetyPara.safetyStopEnable;
    kxHalSetControlStatus((uint16_t)(SharedLoad(mcb.mode) & 0xFFFF), (uint8_t)(mcb.enabled & 0xFF), stopEnable, s);
    kxHalSetServoStatus((uint16_t)(SharedLoad(mcb.mode) & 0xFFFF), (uint8_t)(mcb.enabled & 0xFF), stopEnable, s);

    int32_t decSpeed[6];
    for (int j = 0; j < 6; ++j) {
        const double v = mpb.jCvel.v[j] * 1000.0;
        const double limit = mpb.defaultJointVel.v[j];
        // The percentage of the joint's default speed, after adding 10 to the speed: 80 with a
        // limit of 180 gives 50. A standing joint sends 0, and so does a zero limit, which would
        // otherwise be a division by zero.
        decSpeed[j] = (fabs(v) < 0.000001 || limit == 0) ? 0 : (int32_t)((v + 10.0) / limit * 100.0);
    }
    kxHalSetJointTCPDecSpeed(decSpeed);

    // The TCP speed and position go out in the auxiliary channels.
    ROBCARTPOS pose;
    memset(&pose, 0, sizeof pose);
    jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &pose);
    // Scaled by 10 to keep one decimal in an integer; the rest is cut off, so 123.46 goes out as
    // 1234.
    int64_t tcpData[4] = {(int64_t)(mpb.tcpvel * 10.0), (int64_t)(pose.x * 10.0), (int64_t)(pose.y * 10.0),
                          (int64_t)(pose.z * 10.0)};
    kxHalSetAuxServoPos(tcpData);

    uint32_t collisionWords[6] = {0, 0, 0, 0, 0, 0};
    int32_t thresholds[6] = {0, 0, 0, 0, 0, 0};
    for (int j = 0; j < mpb.sysJntsNo && j < 6; ++j) {
        // The cast to 16 bits keeps the sign extension out of the upper half, where bit 16 marks
        // collision mode 1. A residual of -5 gives 0xFFFB, and 0x1FFFB in mode 1; without the
        // cast, negative residuals would set that bit by themselves.
        uint32_t word = (uint16_t)collisionInt32(mpb.momentumObserverValue[j]);
        if (mpb.jointCollisionMode[j] == 1) word |= 0x10000u;
        collisionWords[j] = word;
        // In mode 0 the threshold is an angle and is converted to encoder counts: 0.36 degrees
        // with gear ratio 100 and 131072 counts per turn gives 13107. In other modes it is passed
        // on unscaled.
        if (mpb.jointCollisionMode[j] == 0)
            thresholds[j] = collisionInt32(mpb.dualEncCollisionValue[j] / 360.0 * jlc.gearRatio[j] *
                                           (double)jlc.encResolution[j]);
        else
            thresholds[j] = collisionInt32(mpb.dualEncCollisionValue[j]);
    }
    kxHalSetCollDetAndMomObs(reinterpret_cast<int32_t *>(collisionWords));
    kxHalSetDualEncCollThreshold(thresholds);

    float target[6], actual[6];
    for (int j = 0; j < 6; ++j) {
        target[j] = (float)mpb.jC.v[j];
        actual[j] = (float)mpb.j6.v[j];
    }
    jfsSetTargetJointPos(target);
    jfsSetActualJointPos(actual);
    jfsSetRobotMode(SharedLoad(mcb.mode));
    jfsSetRobotState(mpb.state);
    jfsSetRobotToolNo(SharedLoad(mpb.toolNum));
    double rz = 0, ry = 0, rx = 0;
    // One copy serves both the position and the angles, so the two describe the same tool frame.
    const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
    trsfToRpyRt(&rz, &ry, &rx, &activeTool, &mpb.rpyRef);
    float tcpPose[6] = {(float)activeTool.p.x, (float)activeTool.p.y, (float)activeTool.p.z, (float)rx, (float)ry, (float)rz};
    jfsSetRobotTCPFramePose(tcpPose);
    jfsSetHighSpeedEncoderValue(how.HSEnc);
    int32_t lowSpeed[6], torque[6];
    for (int j = 0; j < 6; ++j) {
        lowSpeed[j] = (int32_t)how.enc[j];
        torque[j] = how.currentFeedback[j];
    }
    jfsSetLowSpeedEncoderValue(lowSpeed);
    jfsSetActualJointTorque(torque);
}

}  // namespace

// Both phases ask this in every cycle, so the input and output words follow the board ids as they
// change.
int jmcHasAxleExtIO(void)
{
    const int company = SharedLoad(mcb.fsCompanyID), device = SharedLoad(mcb.fsDeviceID);
    return (company == 0x30 && device == 0) || (company == 0x50 && device >= 0 && device <= 2);
}

// Takes no lock, so it must not run beside a motion cycle. It leaves gripperStatus as it is.
void jmcInputStateReset(void)
{
    memset(&g_in, 0, sizeof g_in);
    inputBufferStateReset();
}

// The order carries data: axis feedback comes before the axis records, the gripper status before
// inputBufferProcess, the encoders before the conveyor speed, and the error codes before logging.
int jmcProcessInputs(void)
{
    // All of one bus cycle: the dual-encoder check compares the motor and the
    // second encoder, which from two cycles differ by a cycle's travel.
    kxHalGetJointFeedback(how.enc, how.HSEnc, how.statusWord);

    // A reference and not a copy: the IO thread writes this record meanwhile, so each word has to
    // be loaded from it atomically.
    const DIAI_STATUS_EXHAL &in = halexDeviceStatus.DIAIStatus;
    const TOOLBOX_STATUS_EXHAL &box = halexDeviceStatus.toolboxStatus;
    how.pioInput = ioBufferLoad(in.exhalSysDin);
    how.axlePioInput = ioBufferLoad(in.exhalAxleDin);
    how.adcInput[0] = ioBufferLoad(in.exhalSysAin[0]);
    how.adcInput[1] = ioBufferLoad(in.exhalSysAin[1]);
    how.axleAdcInput = ioBufferLoad(in.exhalAxleAin);
    mcb.powerOffFlag = (uint8_t)(ioBufferLoad(box.toolbox_PowerFailDete) & 0xFF);
    how.toolBoxInput = ioBufferLoad(box.toolbox_status);

    kxHalGetPosDiff(how.posdiff, how.posdiffMax);
    kxHalGetActPosDiff(how.actPosdiff, how.actPosdiffMax);
    kxHalGetVelActualValue(mcb.servoVelActualValue);

    kxHalGetVirtualDI(&how.virtualDIGet);
    kxHalGetVirtualToolDI(&how.virtualToolDIGet);
    kxHalGetVirtualAI(how.virtualAIGet);
    kxHalGetVirtualToolAI(&how.virtualToolAIGet);

    // The word is zeroed without such a board, so inputs of a board used earlier do not stay
    // active.
    if (jmcHasAxleExtIO())
        kxHalGetAxleExtIOValue(&mcb.axleExtInputOrigin);
    else
        mcb.axleExtInputOrigin = 0;

    // Bit 15 comes from the status words read at the top of this phase, so this must stay behind
    // that read.
    for (int j = 0; j < mpb.sysJntsNo && j < 6; ++j) bitGet(how.statusWord[j], 15, &mpb.curEncoderType[j]);

    readExternalAxisFeedback();
    updateExternalAxisStatus();
    // The drag switch of the command threads reads it.
    uint8_t halAbnormal = 0;
    // Read into a local first, so the other threads see just the final value, in one store.
    kxHalGetDisableDragFlag(&halAbnormal);
    SharedStore(mcb.halAbnormalFlag, halAbnormal);

    weldTrackProcess();
    weldSearchProcess();
    weldWireSearchProcess();
    tcfCalibRecordProcess();

    readGripperStatus();

    int32_t sensorWords[6];
    for (int k = 0; k < 6; ++k)
        sensorWords[k] = ioBufferLoad(halexDeviceStatus.AxleSensorStatus.AxleSensorData[k]);
    forceSensorDataProcess(sensorWords);

    uint32_t sensorStatus[2] = {0, 0};
    kxHalGetAxleSensorData(sensorStatus);
    axleSensorDataAddToBuff(sensorStatus);
    axleSensorDataMonitor(sensorStatus);

    mcb.serError = kxHalGetSysServoErrorCode(how.errorCode);
    // While the drives are not enabled, this phase leaves servoComError at its last value.
    if (mcb.enabled == 1) {
        uint16_t faultWords[6];
        kxHalGetServoFaultTolerant(faultWords, mcb.servoComError);
    }
    kxHalGetSysServoCurrentFeedback(how.currentFeedback);
    inputBufferProcess(&gripperStatus);

    kxHalGetSysEncoder(how.encoder);
    // Channels 0 and 1 exist. Another number leaves encoderPos unchanged and raises a parameter
    // error, which mapErrorWords turns into a stop and its own output.
    if (mcb.conveyorPara.encoderChannel <= 1)
        SharedStore(mcb.conveyorPara.encoderPos, (decltype(mcb.conveyorPara.encoderPos))how.encoder[mcb.conveyorPara.encoderChannel]);
    else
        SharedStore(mcb.paraError, kxCtlConveyorEncChannelError);

    conveyorSpeedCalculate_eps();
    conveyorIODetect();
    readStatus();
    readStatus_1MS();
    waitIOCount();
    emergencyStopProcess();

    logDriveFaults();

    if (mcb.safetyPara.safetyStopEnable == 2) {
        kxHalGetSafetyCommState(&mcb.safetyPara.safetyComState);
        jfsGetRobotSafetyAlarmCode(&mcb.safetyPara.safetyIslandErrorCode);
    } else {
        mcb.safetyPara.safetyComState = 0;
    }
    return 0;
}

// Writes only the first sysJntsNo joints, at most 6, so the caller must preset the array.
int accFeedForwardTorque(int16_t *ff_torque)
{
    for (int j = 0; j < mpb.sysJntsNo && j < 6; ++j) {
        const double accel = mpb.defaultJointAccel.v[j];
        // The two later factors of 1000 turn degrees per ms² into degrees per s². At ratio 1 the
        // default acceleration gives 1000; ratio 0.5 at half that acceleration gives 250. A zero
        // default gives no torque instead of a division by zero.
        ff_torque[j] = accel == 0
                           ? 0
                           : saturateInt16(mpb.jointAccFFRatio[j] * 1000.0 * mpb.jCacc.v[j] * 1000.0 * 1000.0 / accel);
    }
    return 0;
}

// Set-points and control words go out first; the IO image is then brought up to date and stored,
// and the offsets and torques follow.
int jmcProcessOutput(void)
{
    kxHalSetSysModeOfTeaching(SharedLoad(mcb.mode), how.controlWord);
    kxHalSetSysServoControl(how.controlWord);
    kxHalSetSysServoPos(how.encSet);  // the set-points the previous cycle left

    // Bit 14 of an auxiliary control word is cleared only for an enabled axis.
    for (int i = 0; i < HOW_AUX_AXES; ++i) {
        // Decided afresh each cycle, after the input phase may have zeroed the word on a lost
        // link, so an axis that is not enabled has the bit set whatever came before.
        if (mcb.exAxisControl.exAxisNum != 0 && mcb.exAxisControl.exAxisEnableState[i] == 1)
            how.auxControlWord[i] &= (uint16_t)~0x2000u;
        else
            how.auxControlWord[i] |= 0x2000u;
    }
    if (mcb.exAxisComType == 1) {
        kxHalSetAuxServoControl(how.auxControlWord);
        kxHalSetAuxServoPos(how.auxEncSet);
    } else {
        jmtSetAuxServoControl(how.auxControlWord);
        jmtSetAuxServoPos(how.auxEncSet);
        jmtSetAuxServoHomeControl(mcb.exAxisControl.exAxisHomeControlWord);
        jmtSetAuxServoHomeParam(mcb.exAxisControl.exAxisHomeSearchSpeed, mcb.exAxisControl.exAxisHmoeLatchSpeed);
    }

    // These levels must be written before outputBufferProcess, which runs ahead of the IO words
    // being stored below.
    doConfigHandle(2, 0);   // RUNSTATUS
    doConfigHandle(25, 0);  // RUNSTATUSSAFETY
    doConfigHandle(28, 0);  // NOTSTOPSTATUS
    doConfigHandle(13, 0);  // PAUSESTATUS
    doConfigHandle(19, SharedLoad(mcb.mode) == 0 ? 0 : 1);  // MODESTATUS
    doConfigHandle(23, 0);  // SAFETYSTATUS
    doConfigHandle(24, 0);  // PROTECTIVESTOPOUT

    atOriginJudge();
    atInterfereJudge();
    atSafetyPlaneJudge();
    outputBufferProcess();

    // The image words are stored only after outputBufferProcess, so the IO thread does not pick up
    // the previous cycle's levels from here.
    DOAO_STATUS_EXHAL &out = halexDeviceConfig.DOAOStatus;
    ioBufferStore(out.exhalSysDout, how.pioOutput);
    ioBufferStore(out.exhalAxleDout, how.axlePioOutput);
    ioBufferStore(out.exhalSysAout[0], how.dacOutput[0]);
    ioBufferStore(out.exhalSysAout[1], how.dacOutput[1]);
    ioBufferStore(out.exhalAxleAout, how.axleDacOutput);

    kxHalSetVirtualDI(&how.virtualDI);
    kxHalSetVirtualToolDI(&how.virtualToolDI);
    kxHalSetVirtualAI(how.virtualAI);
    kxHalSetVirtualToolAI(&how.virtualToolAI);

    if (mcb.exAxisComType == 0) {
        jmtSetAuxDout(mcb.extPioOutputOrigin);
        jmtSetAuxAout(mcb.extDacOutputOrigin);
    }
    // Without the board the requested outputs are dropped, so they do not come back on when such a
    // board is identified later.
    if (jmcHasAxleExtIO())
        kxHalSetAxleExtIOValue(mcb.axleExtOutputOrigin);
    else
        mcb.axleExtOutputOrigin = 0;

    stageVelocityOffsets();
    stageTorqueSetPoints();
    stageEncoderZeroing();

    zeroDoneAxleLEDColour();
    axleLedColourProcess();
    externalAxisHomingDoneProcess();
    // Runs after the IO words were stored, so a change it makes in howOutputBuf reaches the
    // outputs in the next cycle at the earliest.
    softPLCIOProcess(&howOutputBuf, &howInputBuf);

    if (mcb.safetyPara.safetyStopEnable == 2) stageSafetyBoardOutputs();
    return 0;
}
