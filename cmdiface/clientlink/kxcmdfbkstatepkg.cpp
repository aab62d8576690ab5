// The open, common, special and real-time state packets: compact binary
// packets with a counter and a byte sum, each written into its own area of
// the state segment by its own thread.

#include <stddef.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "exthal/shm_app.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcplanstate.h"

namespace {

// Packet counters, one per kind, each advanced only by its writer thread.
std::atomic<uint8_t> g_openCnt{0};
// A counter starts at 0 and wraps from 255 to 0. The builder only reads it and SendPacket advances
// it after the write, so the first packet sent carries 0.
std::atomic<uint8_t> g_commonCnt{0};
std::atomic<uint8_t> g_specialCnt{0};
std::atomic<uint8_t> g_realtimeCnt{0};

// Must run after the packet is cleared and before Sum, which covers these fields as well. data_len
// is the size of the packet type less 7, so it follows the struct when fields are added.
template <typename Pkg>
void Head(Pkg *p, uint8_t counter)
{
    p->frame_head = STATE_PKG_HEAD;
    p->frame_cnt = counter;
    p->data_len = (uint16_t)(sizeof(Pkg) - 7);
}

// Adds up the bytes from the start of the packet to just before check_sum. It has to be the
// builder's last step: a field changed afterwards would no longer match the sum.
template <typename Pkg>
void Sum(Pkg *p)
{
    p->check_sum = jcmByteSum(p, (int)offsetof(Pkg, check_sum));
}

// The packets' fields are not aligned: values go in as bytes through void *.
void PoseOf(const ROBCARTPOS &p, void *out)
{
    // The counterpart of jcmStatePose for ROBCARTPOS: six doubles, 48 bytes, position before
    // orientation.
    const double v[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    memcpy(out, v, sizeof v);
}

void Wrench(const FORCESENSOR_DATA &f, void *out)
{
    const double v[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
    memcpy(out, v, sizeof v);
}

// a fills the first 24 bytes of out and b the next 24, so the order of the arguments is the order
// in the packet.
void Vect2(const VECT &a, const VECT &b, void *out)
{
    const double v[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
    memcpy(out, v, sizeof v);
}

// Path and orientation speeds, then their x, y, z and rx, ry, rz parts.
void TcpSpeeds(const CYCLE_TCP_SPEEDS &v, void *compound, void *parts)
{
    // compound needs room for 16 bytes, path before orientation, and parts for the 48 bytes that
    // Vect2 writes.
    const double pathOri[2] = {v.path, v.ori};
    memcpy(compound, pathOri, sizeof pathOri);
    Vect2(v.pathXYZ, v.oriXYZ, parts);
}

// Wrist joints report in a unit 0.32 times that of the main joints.
void Torques(const STATUS_FBK &s, void *out)
{
    double v[6];
    // Index 3 is the fourth joint, so joints 4 to 6 are scaled: a feedback of 10.0 is sent as 10.0
    // for joint 3 and as 3.2 for joint 4.
    for (int i = 0; i < 6; i++) v[i] = s.currentFeedback[i] * (i >= 3 ? 0.32 : 1.0);
    memcpy(out, v, sizeof v);
}

// Only the done flag is of use here; the count that comes with it is dropped, and the flag is
// widened to the packets' 32-bit field.
int32_t MotionDone(void)
{
    uint8_t done = 0;
    uint32_t count = 0;
    jmcMotionDoneState(&done, &count);
    return done;
}

// Fields that the common and the special packet share; the flange pose from
// the packet's one copy of the motion cycle's record.
template <typename Pkg>
void CommonFields(const STATUS_FBK &s, const CYCLE_STATE &cycle, Pkg *p, uint8_t forceSensorState)
{
    // program_state and robot_state both start from runMode but can differ: with runMode 1 and the
    // Lua file interpreter in state 1, program_state is 2 while robot_state stays 1.
    p->program_state = jcmProgramState(s.runMode);
    p->robot_state = s.runMode;
    p->error_code = jcmSummaryErrorCode(&s, forceSensorState);
    p->robot_mode = s.mode;
    jcmStateJoints(s.axisPos, p->jt_cur_pos);
    jcmStatePose(s.cartPos, p->tl_cur_pos);
    ROBCARTPOS flange = {};
    // The flange pose is worked out from the caller's copy of the cycle record and not read anew,
    // so in the special packet it belongs to the same cycle as TCP_speed.
    jmcCycleCOFPose(&cycle, &flange);
    PoseOf(flange, p->flange_cur_pos);
    Torques(s, p->jt_cur_tor);
    p->toolNum = s.toolNum;
    p->workPieceNum = s.workPieceNum;
    p->cl_dgt_output_h = (uint8_t)(s.pioOutput[0] >> 8);
    p->cl_dgt_output_l = (uint8_t)(s.pioOutput[0] & 0xFF);
    p->tl_dgt_output_l = (uint8_t)(s.axlePioOutput[0] & 0xFF);
    // These are the snapshot's inputs alone; the simulated inputs that BuildCtrlFbkState ORs in
    // are not part of this packet.
    p->cl_dgt_input_h = (uint8_t)(s.pioInput[0] >> 8);
    p->cl_dgt_input_l = (uint8_t)(s.pioInput[0] & 0xFF);
    p->tl_dgt_input_l = (uint8_t)(s.axlePioInput[0] & 0xFF);
    p->motion_done = MotionDone();
}

template <typename Pkg>
void Write(const Pkg &pkg, int offset, pthread_mutex_t *mutex)
{
    // The packet is already complete, so the lock covers just the copy. The area at offset must
    // hold sizeof pkg bytes, and mutex must be the one its reader takes. A null segment pointer
    // skips the copy.
    pthread_mutex_lock(mutex);
    if (stateFbkShmPtr != nullptr) memcpy(stateFbkShmPtr + offset, &pkg, sizeof pkg);
    pthread_mutex_unlock(mutex);
}

// Half the period of ms milliseconds; 0 and 1 give no sleep.
int HalfPeriod(int (*getter)(int *))
{
    // Starts at 0, which stands if the getter sets nothing. The division rounds down: a period of
    // 25 gives 12.
    int period = 0;
    getter(&period);
    return period / 2;
}

}  // namespace

// The sum wraps at 65536. Bytes 0xFF and 0x02 give 0x0101; a len of 0 or less gives 0.
uint16_t jcmByteSum(const void *data, int len)
{
    const uint8_t *b = (const uint8_t *)data;
    uint16_t sum = 0;
    for (int i = 0; i < len; i++) sum = (uint16_t)(sum + b[i]);
    return sum;
}

// The first match wins, so the order of the tests is the priority: a collision word of 0x13000001
// together with an I/O word of 0x16000002 gives 3, not 7. Each error word has its own no-error
// value, which is not 0, so a snapshot of zeros reports 1.
uint8_t jcmSummaryErrorCode(const STATUS_FBK *status, uint8_t forceSensorState)
{
    const STATUS_FBK &s = *status;
    for (int i = 0; i < 6; i++) {
        // Only the value 1 counts as a communication error here; other values of servoComError are
        // passed over.
        if (s.servoComError[i] == 1) return 1;
    }
    if ((uint32_t)s.servoError != 0x11000000u) return 1;
    if ((uint32_t)s.softLimitError != 0x12000000u) return 2;
    if ((uint32_t)s.collisionError != 0x13000000u) return 3;
    if (s.strangePosFlag == 1) return 4;
    if ((uint32_t)s.slaveNumError != 0x14000000u) return 5;
    // All eight slave words must hold their no-error value. They share code 5 with the slave count
    // error above, so the code alone does not tell the two apart.
    for (int k = 0; k < 8; k++) {
        if ((uint32_t)s.slaveError[k] != 0x15000000u) return 5;
    }
    if ((uint32_t)s.cmdPointError != 0x10000000u) return 6;
    if ((uint32_t)s.ioError != 0x16000000u) return 7;
    if ((uint32_t)s.gripperError != 0x17000000u) return 8;
    if ((uint32_t)s.fileError != 0x18000000u) return 9;
    if ((uint32_t)s.paraError != 0x19000000u) return 10;
    if ((uint32_t)s.exAxisSoftLimitError != 0x1A000000u) return 11;
    if ((uint32_t)s.alarm != 0x20000000u) return 12;
    // Tested last, so a sensor fault shows only when nothing else is wrong.
    if (forceSensorState != 0) return 13;
    return 0;
}

// Takes its values from the snapshot and from getters asked during the build. The packet is
// cleared first, so reserved or unfilled bytes are 0 and enter the byte sum as such.
void BuildRobotOpenState(const STATUS_FBK *statusPtr, CTRL_OPEN_STATE_PKG *p)
{
    const STATUS_FBK &s = *statusPtr;
    memset(p, 0, sizeof *p);
    Head(p, g_openCnt.load());
    p->program_state = jcmProgramState(s.runMode);
    // The 0 passed for the force sensor means that code 13 cannot appear in this packet.
    p->error_code = jcmSummaryErrorCode(&s, 0);
    p->robot_mode = s.mode;
    jcmStateJoints(s.axisPos, p->jt_cur_pos);
    jcmStatePose(s.cartPos, p->tl_cur_pos);
    p->toolNum = s.toolNum;
    Torques(s, p->jt_cur_tor);
    // The first 20 bytes of the name, unterminated when it is that long.
    fileInfoProgramName(p->program_name, sizeof p->program_name);
    p->prog_total_line = file_row;
    p->prog_cur_line = (uint8_t)(s.currentLine & 0xFF);
    p->cl_dgt_output_h = (uint8_t)(s.pioOutput[0] >> 8);
    p->cl_dgt_output_l = (uint8_t)(s.pioOutput[0] & 0xFF);
    p->tl_dgt_output_l = (uint8_t)(s.axlePioOutput[0] & 0xFF);
    p->cl_dgt_input_h = (uint8_t)(s.pioInput[0] >> 8);
    p->cl_dgt_input_l = (uint8_t)(s.pioInput[0] & 0xFF);
    p->tl_dgt_input_l = (uint8_t)(s.axlePioInput[0] & 0xFF);
    Wrench(s.forceFeedback, p->FT_data);
    jmcGetForceSensorAct(&p->FT_ActStatus);
    jmcGetEmergencyStopStatus(&p->EmergencyStop);
    p->robot_motiondone = MotionDone();
    p->gripper_motiondone = s.gripperMotionDone;
    // The low byte alone is sent: 0x1A000002 gives 2, and the no-error value 0x1A000000 gives 0.
    p->exaxis_out_slimit_error = (uint8_t)((uint32_t)s.exAxisSoftLimitError & 0xFF);
    memcpy(p->exaxis_status, s.exAxisStatusBack, sizeof p->exaxis_status);
    p->exAxisActiveFlag = s.exAxisActiveFlag;
    p->exAxisMotionStatus = s.exAxisMotionStatus;
    p->cl_analog_input[0] = s.adcInput[0];
    p->cl_analog_input[1] = s.adcInput[1];
    p->tl_analog_input = s.axle_adcInput[0];
    p->cl_analog_output[0] = s.dacOutput[0];
    p->cl_analog_output[1] = s.dacOutput[1];
    p->tl_analog_output = s.axle_dacOutput[0];
    p->gripper_fault_id = s.gripperFaultId;
    p->gripper_fault = s.gripperFaultNum;
    p->gripper_active = (uint16_t)kxHalGetGripperAct();
    jmcGetGripperPosition(&p->gripper_position);
    jmcGetGripperSpeed(&p->gripper_speed);
    jmcGetGripperCurrent(&p->gripper_current);
    // The getters write to aligned ints, and the values are then assigned to packet fields that
    // need not be aligned.
    int temp = 0, voltage = 0;
    jmcGetGripperTemp(&temp);
    jmcGetGripperVoltage(&voltage);
    p->gripper_temp = temp;
    p->gripper_voltage = voltage;
    // Zeroed before the call, so the three rotation values are 0 if the getter fills nothing in.
    CTL_GRIPPER_CONTROL gripper;
    memset(&gripper, 0, sizeof gripper);
    jmcGetGripperAllStatus(&gripper);
    p->curRotNum = gripper.curRotNumFeedBack;
    p->curRotSpd = (uint8_t)gripper.curRotSpdFeedBack;
    p->curRotTor = (uint8_t)gripper.curRotTorFeedBack;
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    p->main_code = mainCode;
    p->sub_code = subCode;
    WELDING_BREAK_OFF_STATE weld = {0, 0};
    jtcWeldingGetWeldBreakOffState(&weld);
    p->welding_state = weld;
    jexhAuxServoGetStatus(&p->auxservo_state);
    Sum(p);
}

void BuildRobotCommonState(const STATUS_FBK *status, ROBOT_COMMON_STATE_PKG *p)
{
    memset(p, 0, sizeof *p);
    Head(p, g_commonCnt.load());
    CYCLE_STATE cycle;
    jmcReadCycleState(&cycle);
    // The common packet hands over 0 as sensor state; apart from that, its shared fields are
    // filled just as in the special packet.
    CommonFields(*status, cycle, p, 0);
    Sum(p);
}

void BuildRobotSpecialState(const STATUS_FBK *status, ROBOT_SPECIAL_STATE_PKG *p)
{
    memset(p, 0, sizeof *p);
    Head(p, g_specialCnt.load());
    // Only this packet reports a force-sensor fault in its error code.
    uint8_t sensorState = 0;
    kxmcGetForceSensorState(&sensorState);
    CYCLE_STATE cycle;
    jmcReadCycleState(&cycle);
    CommonFields(*status, cycle, p, sensorState);
    // Read from the cycle copy that CommonFields also used, so speed and flange pose describe the
    // same moment.
    p->TCP_speed = cycle.actualTcp.path;
    jmcGetCollisionState(&p->collisionState);
    p->sensor_actState = AxleSensorGetActFlag();
    p->sensor_errorcode = AxleSensorGetErrorCode();
    AXLE_SENSOR_DATA_JK_PKG sensor;
    memset(&sensor, 0, sizeof sensor);
    // The assembled sensor record is used only while collection is on and no error bit is set;
    // otherwise the zeros of the memset go out, apart from the two values written below.
    if (p->sensor_actState != 0 && p->sensor_errorcode == 0) AxleSensorGetRecord(&sensor);
    // Set after the record is fetched, since the fetch would overwrite it, and set even while
    // collection is off. The force goes out in tenths, cut toward zero: fz 12.37 becomes 123.
    sensor.m_iPresor[0] = (int16_t)(status->forceFeedback.fz * 10.0);
    int queueLength = 0;
    jmcGetMqLength(&queueLength);
    // The second slot carries the motion queue length, again in place of whatever the fetched
    // record held there.
    sensor.m_iPresor[1] = (int16_t)queueLength;
    p->axle_sensor_data_jk = sensor;
    Sum(p);
}

void BuildRobotRealtimeState(const STATUS_FBK *statusPtr, ROBOT_REALTIME_STATE_PKG *p)
{
    const STATUS_FBK &s = *statusPtr;
    memset(p, 0, sizeof *p);
    Head(p, g_realtimeCnt.load());
    p->program_state = jcmProgramState(s.runMode);
    p->robot_state = s.runMode;
    // Sends the main and sub code as they are, where the other packets send the single code of
    // jcmSummaryErrorCode.
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    p->main_code = mainCode;
    p->sub_code = subCode;
    p->robot_mode = s.mode;
    jcmStateJoints(s.axisPos, p->jt_cur_pos);
    jcmStatePose(s.cartPos, p->tl_cur_pos);
    // Every value of the motion cycle's record from one copy: the packet is
    // of one cycle.
    CYCLE_STATE cycle;
    jmcReadCycleState(&cycle);
    ROBCARTPOS flange = {};
    jmcCycleCOFPose(&cycle, &flange);
    PoseOf(flange, p->flange_cur_pos);
    // One scratch array serves several quantities. It is cleared before each getter, so values of
    // the previous quantity cannot be sent under the next one's name.
    double v6[6] = {0};
    jmcCycleJointSpeeds_degree(&cycle, v6);
    memcpy(p->actual_qd, v6, sizeof v6);
    memset(v6, 0, sizeof v6);
    jmcCycleJointAcc_degree(&cycle, v6);
    memcpy(p->actual_qdd, v6, sizeof v6);
    // Commanded speeds fill the target fields and measured ones the actual fields, both from the
    // same cycle copy, so their difference is that of one cycle.
    TcpSpeeds(cycle.commandTcp, p->target_TCP_CmpSpeed, p->target_TCP_Speed);
    TcpSpeeds(cycle.actualTcp, p->actual_TCP_CmpSpeed, p->actual_TCP_Speed);
    double model[6] = {0}, measured[6] = {0};
    // The model torques come back first and the measured ones second; the model goes to the target
    // field and the measurement to the current field.
    kxmcOutTorqueMeoAndReal(&cycle, model, measured);
    memcpy(p->jt_cur_tor, measured, sizeof measured);
    memcpy(p->jt_tgt_tor, model, sizeof model);
    p->toolNum = s.toolNum;
    p->workPieceNum = s.workPieceNum;
    p->cl_dgt_output_h = (uint8_t)(s.pioOutput[0] >> 8);
    p->cl_dgt_output_l = (uint8_t)(s.pioOutput[0] & 0xFF);
    p->tl_dgt_output_l = (uint8_t)(s.axlePioOutput[0] & 0xFF);
    p->cl_dgt_input_h = (uint8_t)(s.pioInput[0] >> 8);
    p->cl_dgt_input_l = (uint8_t)(s.pioInput[0] & 0xFF);
    p->tl_dgt_input_l = (uint8_t)(s.axlePioInput[0] & 0xFF);
    p->cl_analog_input[0] = s.adcInput[0];
    p->cl_analog_input[1] = s.adcInput[1];
    p->tl_analog_input = s.axle_adcInput[0];
    // The raw wrench comes from the cycle copy, while the one below comes from the status
    // snapshot, which SendPacket read before the build began.
    Wrench(cycle.forceOrigin, p->ft_sensor_raw_data);
    Wrench(s.forceFeedback, p->ft_sensor_data);
    jmcGetForceSensorAct(&p->ft_sensor_active);
    jmcGetEmergencyStopStatus(&p->EmergencyStop);
    p->motion_done = MotionDone();
    p->gripper_motiondone = s.gripperMotionDone;
    int queueLength = 0;
    jmcGetMqLength(&queueLength);
    p->mc_queue_len = queueLength;
    jmcGetCollisionState(&p->collisionState);
    int pNum = 0;
    jmcGetDiscretePNum(&pNum);
    p->trajectory_pnum = pNum;
    jmcGetSafetyStop0State(&p->safety_stop0_state);
    jmcGetSafetyStop1State(&p->safety_stop1_state);
    p->gripper_fault_id = s.gripperFaultId;
    p->gripper_fault = s.gripperFaultNum;
    p->gripper_active = (uint16_t)exhal_kxHalGetGripperAct();
    jmcGetGripperPosition(&p->gripper_position);
    jmcGetGripperSpeed(&p->gripper_speed);
    jmcGetGripperCurrent(&p->gripper_current);
    int temp = 0, voltage = 0;
    jmcGetGripperTemp(&temp);
    jmcGetGripperVoltage(&voltage);
    p->gripper_temp = temp;
    p->gripper_voltage = voltage;
    memcpy(p->exaxis_status, s.exAxisStatusBack, sizeof p->exaxis_status);
    memcpy(p->extPioInput, s.extPioInput, sizeof p->extPioInput);
    memcpy(p->extPioOutput, s.extPioOutput, sizeof p->extPioOutput);
    memcpy(p->extAdcInput, s.extAdcInput, sizeof p->extAdcInput);
    memcpy(p->extAdcOutput, s.extDacOutput, sizeof p->extAdcOutput);
    int enableDone = 0;
    jmcGetEnableDone(&enableDone);
    p->rbtEnableState = enableDone;
    memset(v6, 0, sizeof v6);
    jmcCycleJointTorques(&cycle, v6);
    memcpy(p->jointDriverTorque, v6, sizeof v6);
    memset(v6, 0, sizeof v6);
    // Unlike the torques above, the temperatures are not taken from the cycle copy but asked for
    // at this moment.
    jmcGetActualJointTemperature(v6);
    memcpy(p->jointDriverTemperature, v6, sizeof v6);
    ROBOTDATETIME now;
    memset(&now, 0, sizeof now);
    jtcGetCurTime(&now);
    p->robotCurTime = now;
    int upgrade = 0;
    jtcGetSoftwareUpgradeState(&upgrade);
    p->robotUpgradeState = upgrade;
    uint16_t toolInput = 0;
    jmcGetAxleInputState(&toolInput);
    // True for any bit from 5 up, the same test as in BuildCtrlFbkState: 0x0020 gives 1, 0x001F
    // gives 0.
    p->endLuaErrCode = (toolInput >> 5) != 0 ? 1 : 0;
    p->cl_analog_output[0] = s.dacOutput[0];
    p->cl_analog_output[1] = s.dacOutput[1];
    p->tl_analog_output = s.axle_dacOutput[0];
    CTL_GRIPPER_CONTROL gripper;
    memset(&gripper, 0, sizeof gripper);
    jmcGetGripperAllStatus(&gripper);
    p->curRotNum = gripper.curRotNumFeedBack;
    p->curRotSpd = (uint8_t)gripper.curRotSpdFeedBack;
    p->curRotTor = (uint8_t)gripper.curRotTorFeedBack;
    WELDING_BREAK_OFF_STATE weld = {0, 0};
    jtcWeldingGetWeldBreakOffState(&weld);
    p->welding_state = weld;
    jexhAuxServoGetStatus(&p->auxservo_state);
    Sum(p);
}

namespace {

// Builds one packet from a fresh snapshot, writes it under its mutex and
// advances its counter.
template <typename Pkg>
void SendPacket(Pkg *pkg, void (*build)(const STATUS_FBK *, Pkg *), int offset, pthread_mutex_t *mutex,
                std::atomic<uint8_t> *counter)
{
    // The snapshot belongs to this call alone, so the four writer threads do not share one. It is
    // cleared first, so nothing undefined gets into a packet.
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    build(&status, pkg);
    Write(*pkg, offset, mutex);
    // Advanced only after the write, so the next packet carries the next number. The counter also
    // moves on when the segment pointer is null and the copy was skipped.
    counter->fetch_add(1);
}

}  // namespace

void SendRobotOpenState(void)
{
    // Built in a module-level record used only by its thread.
    static CTRL_OPEN_STATE_PKG pkg;
    SendPacket(&pkg, BuildRobotOpenState, SHM_OFFSET_OPEN_STATE, &GetThreadMutrex()->mutex_cycledata_8083,
               &g_openCnt);
}

void SendRobotCommonState(void)
{
    // Needs no initial value here: the builder clears the whole packet before it fills it.
    ROBOT_COMMON_STATE_PKG pkg;
    SendPacket(&pkg, BuildRobotCommonState, SHM_OFFSET_COMMON_STATE, &GetThreadMutrex()->mutex_cycledata_20001,
               &g_commonCnt);
}

void SendRobotSpecialState(void)
{
    ROBOT_SPECIAL_STATE_PKG pkg;
    SendPacket(&pkg, BuildRobotSpecialState, SHM_OFFSET_SPECIAL_STATE,
               &GetThreadMutrex()->mutex_cycledata_20002, &g_specialCnt);
}

void SendRobotRealtimeState(void)
{
    ROBOT_REALTIME_STATE_PKG pkg;
    SendPacket(&pkg, BuildRobotRealtimeState, SHM_OFFSET_REALTIME_STATE,
               &GetThreadMutrex()->mutex_cycledata_20004, &g_realtimeCnt);
}

void *FbkOpenStateThread(void *)
{
    Write_Log(LOG_INFO, "FbkOpenStateThread id is %d", (int)syscall(SYS_gettid));
    do {
        // Sent before the stop flag is looked at, so the thread writes at least one packet. The
        // period is asked for after each packet, so a changed setting applies from the next wait
        // on.
        SendRobotOpenState();
    } while (jcmStateWriterSleep(HalfPeriod(jtcGetRobotOpenStatePeriod)));
    return nullptr;
}

void *FbkRobotCommonStateThread(void *)
{
    Write_Log(LOG_INFO, "FbkRobotCommonStateThread id is %d", (int)syscall(SYS_gettid));
    do {
        // Fixed pace: a wait of 50 ms follows each packet, with no setting read for it.
        SendRobotCommonState();
    } while (jcmStateWriterSleep(50));
    return nullptr;
}

void *FbkRobotSpecialStateThread(void *)
{
    Write_Log(LOG_INFO, "FbkRobotSpecialStateThread id is %d", (int)syscall(SYS_gettid));
    do {
        // The 500 ms wait is slept in slices of 20 ms, so joining this thread does not take the
        // full half second.
        SendRobotSpecialState();
    } while (jcmStateWriterSleep(500));
    return nullptr;
}

void *FbkRobotRealtimeStateThread(void *)
{
    Write_Log(LOG_INFO, "FbkRobotRealtimeStateThread id is %d", (int)syscall(SYS_gettid));
    do {
        // As in the open state thread, the wait is half the configured period, read again after
        // each packet.
        SendRobotRealtimeState();
    } while (jcmStateWriterSleep(HalfPeriod(jtcGetRealtimeStatePeriod)));
    return nullptr;
}
