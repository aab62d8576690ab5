// The controller state record: built every 100 ms from the motion state
// snapshot and the module getters, framed and written at the start of the
// state segment for the state ports and the PLC bridge.

#include "cmdiface/clientlink/kxcmdfbkstate.h"

#include <stddef.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "motionctl/iofault/jmcweldio.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jhalintf.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/shm_app.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "peridrv/jdevudpdriver.h"

namespace {

// The motion count the last frame written carries.
std::atomic<uint32_t> g_frameMotionCount{0};
// How often the state thread looks for a finished motion between two
// builds: often while a motion runs, seldom while the arm stands done.
const int kMotionEndLookMovingMs = 2;
// The wait returned by a look is taken off the state thread's 100 ms period: at 20 ms about 5
// looks fit between two builds, at the 2 ms used while moving about 50.
const int kMotionEndLookIdleMs = 20;

// CNC state as the record carries it: com_state 1 and the rest 0 until a
// CNC was ever connected (the link's manufacturer is still 0 then).
void CncFields(CNC_SYS_STATE *out)
{
    // The defaults go in before jcmGetCNCStatus runs, so a field which that call leaves alone
    // reaches the record as 0, or as 1 for com_state, and not as leftover stack content.
    FOCAS_SYS_STATE cnc;
    memset(&cnc, 0, sizeof cnc);
    cnc.com_state = 1;
    int16_t manufacturer = jcmCNCGetmanufacturer();
    jcmGetCNCStatus(manufacturer, &cnc);
    out->device_manucfactor = (uint16_t)manufacturer;
    out->com_state = cnc.com_state;
    // The length is that of the record's field, which keeps the copy inside the record.
    memcpy(out->CNC_type, cnc.CNC_type, sizeof out->CNC_type);
    out->run_state = cnc.run_state;
    out->emergency_state = cnc.emergency_state;
    out->alarm_state = cnc.alarm_state;
    out->door_state = cnc.door_state;
    out->axis4_state = cnc.axis4_state;
    memcpy(out->read_value, cnc.read_value, sizeof out->read_value);
    jcmCNCGetDisConnectState(&out->disConnectState);
}

// The fields whose values come from the peripheral drivers, the CNC link
// and the Modbus TCP module, each from its one getter.
void PeripheralFields(CTRL_STATE *st)
{
    POLISHING_STATE polish;
    jexhPolishingGetDeviceState(&polish);
    st->polish_state = polish;
    // Multi-byte values are fetched into locals and then assigned. The fields of the packed record
    // need not be aligned, so a float or int pointer into it could be misaligned.
    float voltage = 0, current = 0;
    jmtGetAuxActualVoltage(&voltage);
    jmtGetAuxActualCurrent(&current);
    st->welding_voltage = voltage;
    st->welding_current = current;
    AUXSERVO_STATE servo;
    memset(&servo, 0, sizeof servo);
    jexhAuxServoGetStatus(&servo);
    st->auxservo_state = servo;
    uint8_t slaveConnect = 0;
    uint16_t funcDI = 0;
    int32_t ctrlDI = 0;
    uint16_t di[8], dout[8];
    int32_t ai[64], ao[64];
    jcmModbusSlaveGetCurValue(&slaveConnect, di, dout, ai, ao, &ctrlDI, &funcDI);
    memcpy(st->modbusSlaveDI, di, sizeof di);
    memcpy(st->modbusSlaveDO, dout, sizeof dout);
    memcpy(st->modbusSlaveAI, ai, sizeof ai);
    memcpy(st->modbusSlaveAO, ao, sizeof ao);
    st->mdbsSlaveConnect = slaveConnect;
    // Element 0 alone is written; any further element keeps the 0 from the memset in
    // BuildCtrlFbkState.
    st->mdbsSlaveFuncDIState[0] = funcDI;
    st->mdbsSlaveDOCtrlDIState = ctrlDI;
    // 8 by 128 floats, 4096 bytes, are copied in one block below, so the record's field must keep
    // the same row order and element type.
    float masterValue[8][128];
    uint8_t masterState = 0;
    jcmModbusMasterGetCurValue(&masterState, masterValue);
    st->modbusMasterConnectState = masterState;
    memcpy(st->modbusMasterValue, masterValue, sizeof masterValue);
    int sent = 0, received = 0;
    jexhGetSafetyComPkgCount(&sent, &received);
    st->safetyBoardComSendCount = sent;
    st->safetyBoardComRecvCount = received;
    uint8_t runMask = 0, luaErr[4] = {0};
    jexhGetCtrlOpenLUARunState(&runMask);
    jexhGetCtrlOpenLUAErrCode(luaErr);
    st->ctrlOpenLuaRunningState = runMask;
    memcpy(st->ctrlOpenLuaErrCode, luaErr, sizeof luaErr);
    uint8_t udp = 0;
    jdevGetUDPDriverState(&udp);
    st->UDPConnState = udp;
    // CncFields fills an aligned local, because it passes addresses of members on and copies into
    // them; the finished struct is then assigned to the record as a whole.
    CNC_SYS_STATE cnc;
    memset(&cnc, 0, sizeof cnc);
    CncFields(&cnc);
    st->cnc_state = cnc;
    uint16_t laser = 0;
    jexhGetLTSErrorState(&laser);
    st->laserState = laser;
}

// Remote-control interface state and the tool and frame of the position
// report: single small values set by command threads.
std::atomic<uint8_t> g_robotCtrlMode{0};
std::atomic<uint8_t> g_rciErrState{0};
std::atomic<uint16_t> g_rciErrCode{0};
std::atomic<int> s_toolNo{0};
std::atomic<int> s_frameNo{0};

// The current program file name, kept terminated; a name of several bytes
// is copied under its own lock so the record never holds half of two names.
std::mutex g_fileNameMutex;
// Guarded by g_fileNameMutex for reading and writing. UpdateCurLuaFileName puts at most 255
// characters in, so the last byte stays 0.
char s_curLuaFileName[256];

// One flag for all writer threads: FbkStateThread polls it directly, the packet threads see it
// through jcmStateWriterSleep. It stays set after a stop, so jcmStateWritersRun must come before
// the threads are created again, or they end almost at once.
std::atomic<bool> g_writersStop{false};

// Drive error code of the joint that an error word names in its low bits;
// 0 when it names none.
double DriveCodeOfJoint(uint32_t word, uint32_t base, const uint16_t *errorCode)
{
    if (word < base) return 0.0;
    uint32_t joint = word - base;
    // With base 0x11000000, word 0x11000003 gives joint 3 and so errorCode[2]. The base itself
    // gives joint 0 and 0x11000007 gives joint 7, and both return 0, so only indexes 0 to 5 are
    // read.
    if (joint < 1 || joint > 6) return 0.0;
    return errorCode[joint - 1];
}

}  // namespace

// The values are gathered in an aligned array of doubles first and then copied as 48 bytes; out
// must have room for all of them, in the order a1 to a6.
void jcmStateJoints(const AXISPOS &p, void *out)
{
    const double v[6] = {p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
    memcpy(out, v, sizeof v);
}

// Same 48-byte layout as jcmStateJoints, with x, y, z first and a, b, c after them.
void jcmStatePose(const CARTPOS &p, void *out)
{
    const double v[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    memcpy(out, v, sizeof v);
}

// A runMode other than 1 is passed through unchanged. Only for 1 do the two interpreter states
// decide, so the result can then be 0, 1 or 2.
uint8_t jcmProgramState(uint8_t runMode)
{
    if (runMode != 1) return runMode;
    uint8_t file = 0, cmd = 0;
    jciGetLuaFileInterpreterState(&file);
    jciGetLuaCmdInterpreterState(&cmd);
    if (file == 0 && cmd == 0) return 1;
    // One interpreter in state 1 is enough, whatever the other reports: file 2 with cmd 1 gives 2,
    // while file 2 with cmd 0 falls through to 0.
    if (file == 1 || cmd == 1) return 2;
    return 0;
}

// Most values come from the one snapshot passed in; the getters are asked during the build and can
// therefore be slightly newer than it. Both st and statusPtr must be non-null. A field that no
// step fills is reported as 0.
void BuildCtrlFbkState(const STATUS_FBK *statusPtr, CTRL_STATE *st)
{
    const STATUS_FBK &s = *statusPtr;
    // The clearing has to come before HandleError, which writes its error fields straight into the
    // record; the other way round they would be wiped.
    memset(st, 0, sizeof *st);
    HandleError(st, &s);

    // Length of the record alone: the 7 bytes of head and the 7 bytes of tail that
    // SendCtrlFbkState puts around it are not counted.
    st->frame_len = (int32_t)sizeof(CTRL_STATE);
    jcmStateJoints(s.axisPosCMD, st->jt_tgt_pos);
    for (int i = 0; i < 6; i++) st->jt_tgt_tor[i] = s.currentCMD[i];
    jcmStateJoints(s.axisPos, st->jt_cur_pos);
    for (int i = 0; i < 6; i++) st->jt_cur_vel[i] = s.jointVelFeedback[i];
    // Wrist joints report in a unit 0.32 times that of the main joints.
    for (int i = 0; i < 6; i++) st->jt_cur_tor[i] = s.currentFeedback[i] * (i >= 3 ? 0.32 : 1.0);
    jcmStatePose(s.cartPos, st->tl_cur_pos);
    jcmStatePose(s.cartPosCMD, st->tl_tgt_pos);
    jcmStatePose(s.cartPos_Base, st->tl_cur_pos_base);
    jcmStatePose(s.cartPosCMD_Base, st->tl_tgt_pos_base);

    uint16_t simDI = 0, simToolDI = 0;
    GetSimDI(&simDI);
    GetSimToolDI(&simToolDI);
    // Simulated inputs are ORed in, so they can raise an input but not clear one that is really
    // on. pioInput 0x0102 with simDI 0x8000 gives 0x8102, sent as high byte 0x81 and low byte
    // 0x02.
    const uint16_t di = (uint16_t)(s.pioInput[0] | simDI);
    st->cl_dgt_input_h = (uint8_t)(di >> 8);
    st->cl_dgt_input_l = (uint8_t)(di & 0xFF);
    // The simulated tool inputs sit one bit lower than the real ones, hence the shift: simToolDI
    // 0x01 sets bit 1, value 0x02, of the tool byte.
    st->tl_dgt_input_l = (uint8_t)((s.axlePioInput[0] | (uint16_t)(simToolDI << 1)) & 0xFF);
    st->analog_input[0] = s.adcInput[0];
    st->analog_input[1] = s.adcInput[1];
    // Index 4 is the place of the axle's analog value, for inputs here and for outputs below;
    // indexes 2 and 3 are not filled in this function.
    st->analog_input[4] = s.axle_adcInput[0];

    st->robot_mode = s.mode;
    for (int i = 0; i < 6; i++) st->dr_com_err[i] = (uint8_t)(s.servoComError[i] & 0xFF);
    st->dr_err_code = DriveCodeOfJoint((uint32_t)s.servoError, 0x11000000u, s.errorCode);
    st->dr_alarm_code = DriveCodeOfJoint((uint32_t)s.servoAlarm, 0x24000000u, s.errorCode);
    // The ratio follows the mode: 1 takes the manual scale, 0 the automatic one, and another mode
    // reports 0.
    st->vel_ratio = s.mode == 1 ? s.speedScaleManual : s.mode == 0 ? s.speedScaleAuto : 0.0;
    st->flag_zero_set = s.encoder_zero_flag;

    st->cl_dgt_output_h = (uint8_t)(s.pioOutput[0] >> 8);
    st->cl_dgt_output_l = (uint8_t)(s.pioOutput[0] & 0xFF);
    st->tl_dgt_output_l = (uint8_t)(s.axlePioOutput[0] & 0xFF);
    st->analog_output[0] = s.dacOutput[0];
    st->analog_output[1] = s.dacOutput[1];
    st->analog_output[4] = s.axle_dacOutput[0];

    st->program_state = jcmProgramState(s.runMode);
    if (s.mode == 0) {
        // In mode 0 a positive row from GetDofileRow takes precedence over the snapshot's line:
        // row 12 with currentLine 40 reports 12, row 0 reports 40. In other modes line_number
        // stays 0.
        const int row = GetDofileRow();
        st->line_number = row > 0 ? row : s.currentLine;
    }
    // The flag is passed on only while slaveNumError holds 0x14000000, the value that
    // jcmSummaryErrorCode also takes as no error; with a slave count error it is reported as 0.
    st->strangePosFlag = (uint32_t)s.slaveNumError == 0x14000000u ? s.strangePosFlag : 0;
    st->configStatus = s.configStatus;

    memcpy(st->exaxis_status, s.exAxisStatusBack, sizeof st->exaxis_status);
    st->exAxisActiveFlag = s.exAxisActiveFlag;
    st->exAxisMotionStatus = s.exAxisMotionStatus;
    st->toolNum = s.toolNum;
    st->workPieceNum = s.workPieceNum;
    st->exAxisNum = s.exAxisNum;
    st->gripperFaultId = s.gripperFaultId;
    st->gripperFaultNum = s.gripperFaultNum;
    st->gripperActStatus = (uint16_t)exhal_kxHalGetGripperAct();
    st->gripperMotionDone = s.gripperMotionDone;
    st->aliveSlaveNumFeedback = s.aliveSlaveNumFeedback;
    st->ctrl_query_state = GetCTLQueryState();
    jmcGetWeldReadyState(&st->weld_readystate);
    st->weldTrackSpeed = s.weldTrackSpeed;
    jciGetDragAlarmState(&st->drag_alarm);

    uint8_t identified = 0;
    double weight = 0.0;
    VECT cog = {0.0, 0.0, 0.0};
    jmcGetLoadWeightCoord(&identified, &weight, &cog);
    // Without an identified load the four doubles stay 0, and weight and centre of gravity are
    // left out together.
    if (identified == 1) {
        const double load[4] = {weight, cog.x, cog.y, cog.z};
        memcpy(st->LoadIdentifyData, load, sizeof load);
    }
    st->conveyor_encoder_pos = s.conveyorEncoderPos;
    st->conveyor_speed = s.conveyorSpeed;
    st->conveyorWorkPiecePos = s.conveyorWorkPiecePos;
    jmcGetEmergencyStopStatus(&st->btn_box_stop_signal);

    REG_VAR regVar;
    GetRegisterVar(&regVar);
    // Copied as bytes because reg_var may lie unaligned in the record; both sides must have the
    // same type and size.
    memcpy(&st->reg_var, &regVar, sizeof regVar);
    st->encoder_type_flag = s.encoder_type_flag;
    memcpy(st->curEncoderType, s.curEncoderType, sizeof st->curEncoderType);
    jciGetJointComAlarm(&st->alarm_check_emerg_stop_btn);
    jciGetRebootRobotAlarm(&st->alarm_reboot_robot);
    jciGetWebTorqueSysStateError(&st->ts_web_state_com_error);
    jciGetTorqueSysCmdError(&st->ts_tm_cmd_com_error);
    jciGetTorqueSysStateError(&st->ts_tm_state_com_error);
    GetPauseParam(&st->pause_param);
    float sysVars[20];
    GetSysVarsValue(sysVars);
    memcpy(st->sys_var, sysVars, sizeof sysVars);
    jciGetTPDRecordState(&st->tpd_record_state);
    jciGetTPDRecordScale(&st->tpd_record_scale);
    jciTPDGetTPDException(&st->tpd_exception);

    const FORCESENSOR_DATA &f = s.forceFeedback;
    const double ft[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
    memcpy(st->FT_data, ft, sizeof ft);
    jmcGetForceSensorAct(&st->FT_ActStatus);
    uint8_t motionDone = 0;
    uint32_t motionCount = 0;
    // Done flag and count come from one call and so belong together. A motion that ends after this
    // point is not in the record; jcmCtrlStateMotionEndPass finds it by the count and has a new
    // frame built.
    jmcMotionDoneState(&motionDone, &motionCount);
    st->motion_done = motionDone;
    uint8_t doState = 0;
    jciGetLuaFileDoState(&doState);
    // Three sources are merged into one flag: the motion side's abnormal state 1, or a Lua file
    // state of 2 or 3.
    st->abnormal_stop = (jmcAbnormalState() == 1 || doState == 2 || doState == 3) ? 1 : 0;
    GetSocketTimeout(&st->socket_conn_timeout, &st->socket_read_timeout);
    st->virtual_cl_dgt_input[0] = s.virtualPioInput[0];
    st->virtual_tl_dgt_input[0] = s.virtualAxlePioInput[0];
    st->virtual_cl_analog_input[0] = s.virtualAdcInput[0];
    st->virtual_cl_analog_input[1] = s.virtualAdcInput[1];
    st->Virtual_tl_analog_input[0] = s.virtualAxleAdcInput[0];
    jciGetBtnBoxState(&st->pushBtnBoxState);
    int enableDone = 0;
    jmcGetEnableDone(&enableDone);
    st->rbtEnableState = enableDone;
    uint16_t ctlBoxError = 0;
    jmcGetControlBoxError(&ctlBoxError);
    st->ctrlBoxError = ctlBoxError;
    jmcGetStartBackToHomeState(&st->BackToHomeState);
    // One input word feeds two fields: bit 3 goes to SlaveError[0], and anything from bit 5 up
    // sets endLuaErrCode further down. 0x0008 gives 1 and 0, 0x0020 gives 0 and 1, and 0x0010 sets
    // neither.
    uint16_t toolInput = 0;
    jmcGetAxleInputState(&toolInput);
    st->SlaveError[0] = (uint8_t)((toolInput >> 3) & 1);
    jmcGetCtlBoxPowerShort(&st->SlaveError[1]);
    {
        // The block ends the lock right after the copy, so UpdateCurLuaFileName waits for one
        // memcpy at most and not for the rest of the build.
        std::lock_guard<std::mutex> lock(g_fileNameMutex);
        memcpy(st->curLuaFileName, s_curLuaFileName, sizeof st->curLuaFileName);
    }
    st->ndf_layer = GetDofileLayer();
    st->ndf_row = GetDofileRow();
    st->ndf_id = GetDofileID();
    memcpy(st->extPioInput, s.extPioInput, sizeof st->extPioInput);
    memcpy(st->extPioOutput, s.extPioOutput, sizeof st->extPioOutput);
    memcpy(st->extAdcInput, s.extAdcInput, sizeof st->extAdcInput);
    // The snapshot's extDacOutput and the record's extAdcOutput are the same analog outputs under
    // two names.
    memcpy(st->extAdcOutput, s.extDacOutput, sizeof st->extAdcOutput);
    PeripheralFields(st);

    WELDING_BREAK_OFF_STATE weld = {0, 0};
    jtcWeldingGetWeldBreakOffState(&weld);
    st->welding_state = weld;
    st->remote_ctrl_state.robot_ctrl_mode = g_robotCtrlMode.load();
    st->remote_ctrl_state.err_state = g_rciErrState.load();
    st->remote_ctrl_state.err_code = g_rciErrCode.load();
    st->safety_data_state = s.safetyComState;
    jtcPointTableGetCurTableName(st->curPointTableName);
    st->jog_status = jmcJogCycleStatus();

    uint8_t config = 0;
    jmcGetRobotConfig_Siemens(&config, &st->shoulderConfig, &st->elbowConfig, &st->wristConfig);
    // This is the count read together with motion_done above, not a fresh one. SendCtrlFbkState
    // compares it with the last frame's count to decide on sending at once.
    st->motionCount = motionCount;
    ROBCARTPOS flange = {};
    jmcGetActualCOFPoseBaseNoLine(&flange);
    const double flangePose[6] = {flange.x, flange.y, flange.z, flange.a, flange.b, flange.c};
    memcpy(st->flange_cur_pos, flangePose, sizeof flangePose);
    st->endLuaErrCode = (toolInput >> 5) != 0 ? 1 : 0;

    // Both numbers are loaded once into locals, so the numbers reported and the pose computed from
    // them agree even if jcmSetToolFrameNoForPos runs meanwhile.
    const int toolNo = s_toolNo.load(), frameNo = s_frameNo.load();
    st->toolNoSRL = toolNo;
    st->frameNOSRL = frameNo;
    ROBPOS pos = {};
    jmcGetRobotPos_Siemens(toolNo, frameNo, &pos);
    // In ROBPOS a1 to a6 are sent as the Cartesian part and j1 to j6 as the joints, unlike
    // AXISPOS, where a1 to a6 are the joints.
    const double cart[6] = {pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6};
    const double joints[6] = {pos.j1, pos.j2, pos.j3, pos.j4, pos.j5, pos.j6};
    memcpy(st->robposCartTF, cart, sizeof cart);
    memcpy(st->robposJointTF, joints, sizeof joints);
    jmcGetRobotTurnNumber_Siemens(st->turn_num);
    uint8_t shoulder = 0, elbow = 0, wrist = 0;
    // The earlier call has already written config, so it is cleared to start this call from 0 like
    // the other three locals.
    config = 0;
    jmcGetRobotConfig_Siemens(&config, &shoulder, &elbow, &wrist);
    st->robot_config = config;
    kxmcGetForceSensorState(&st->forceSensorErrState);
    jmcGetToolBoxState1(&st->safetyBoxSignal[0]);
    jmcGetToolBoxState2(&st->safetyBoxSignal[1]);
    jmcGetToolBoxState3(&st->safetyBoxSignal[2]);
    jmcGetToolBoxState4(&st->safetyBoxSignal[3]);
    jmcGetToolBoxState5(&st->safetyBoxSignal[4]);
    jmcGetToolBoxState6(&st->safetyBoxSignal[5]);
    float jointIdentify = 0.0f;
    kxmcGetJointModelDataOnline(&jointIdentify);
    st->jointIdentifyData = jointIdentify;
    float userVar[128];
    // The buffer is not initialised, so it may be copied only when the getter returns 0; otherwise
    // user_var keeps its zeros.
    if (jtcGetAllUserVar(userVar, 128) == 0) memcpy(st->user_var, userVar, sizeof userVar);
    jtcGetAllThreadState(st->run_status, 8);

    CTL_GRIPPER_CONTROL gripper;
    memset(&gripper, 0, sizeof gripper);
    jmcGetGripperAllStatus(&gripper);
    GRIPPER_STATUS_FB &g = st->gripper_status;
    g.isShow = jtcGetGripperDataDisplayFlag();
    g.gripID = gripper.idBack;
    // idBack counts from 1 while the type table counts from 0: gripper 3 reads gripperType[2]. An
    // id outside 1 to 8 gives type 0 and no table access.
    g.gripType = gripper.idBack >= 1 && gripper.idBack <= 8 ? (uint8_t)gripper.gripperType[gripper.idBack - 1] : 0;
    g.curPos = (uint8_t)gripper.positionFeedBack;
    g.curSpd = (uint8_t)gripper.speedFeedBack;
    g.curTor = (uint8_t)gripper.currentFeedBack;
    g.curRotNum = gripper.curRotNumFeedBack;
    g.curRotSpd = (uint8_t)gripper.curRotSpdFeedBack;
    g.curRotTor = (uint8_t)gripper.curRotTorFeedBack;
    st->bootModeState = (uint8_t)kxHalGetSysServoBootMode();
    uint16_t udpCmdState = 0;
    updateUDPCmdstate(&udpCmdState);
    st->UDPCmdState = udpCmdState;
    kxmcGetInterfereStatus(st->entryInterfere, &st->entry_cube_interference, st->entry_safety_planes);

    // Twelve rows of seven doubles, one row for each display array of the record. Cleared first,
    // so a row the getter does not fill is sent as zeros.
    double des[12][7];
    memset(des, 0, sizeof des);
    kxmcGetDesJointsPos(des[0], des[1], des[2], des[3], des[4], des[5], des[6], des[7], des[8], des[9],
                        des[10], des[11]);
    // descarj1..6 and desring1..6 follow each other in the record.
    static_assert(offsetof(CTRL_STATE, desring6) + sizeof des[0] == sizeof(CTRL_STATE), "display poses end the record");
    // Writes 12 * 7 * 8 = 672 bytes from descarj1 to the end of the record. A field added after
    // desring6 fails the assertion above; none may be placed between the twelve arrays, or the
    // rows would land in the wrong fields.
    memcpy((char *)st + offsetof(CTRL_STATE, descarj1), des, sizeof des);
}

// The frame must be in the segment before the motion count is exchanged, because that exchange can
// trigger exhalCtrlStateSendNow, and the server should then find the new frame there.
int SendCtrlFbkState(void)
{
    // thread_local keeps these large buffers off the call frame and gives each calling thread its
    // own set, so two callers cannot mix their frames.
    static thread_local STATUS_FBK status;
    static thread_local CTRL_STATE state;
    static thread_local char frame[CTRL_STATE_FRAME_SIZE];
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    BuildCtrlFbkState(&status, &state);
    // The frame is 7 bytes of head, the record, then 7 bytes of tail, so CTRL_STATE_FRAME_SIZE
    // must cover sizeof state + 14.
    memcpy(frame, CTRL_STATE_FRAME_HEAD, 7);
    memcpy(frame + 7, &state, sizeof state);
    memcpy(frame + 7 + sizeof state, CTRL_STATE_FRAME_TAIL, 7);
    THREAD_MUTEX *mutexes = GetThreadMutrex();
    // The frame is complete before the lock is taken, so a reader of the segment waits for one
    // copy only and does not see half a frame. While the segment pointer is null the copy is
    // skipped.
    pthread_mutex_lock(&mutexes->mutex_cycledata_8061_8081);
    if (stateFbkShmPtr != nullptr) memcpy(stateFbkShmPtr + SHM_OFFSET_CTRL_STATE, frame, sizeof frame);
    pthread_mutex_unlock(&mutexes->mutex_cycledata_8061_8081);
    // A frame with a new motion count goes out now, whichever build made
    // it: a periodic build that falls between the motion's end and the next
    // look would otherwise leave the count for the server's next period.
    if (g_frameMotionCount.exchange(state.motionCount) != state.motionCount) exhalCtrlStateSendNow();
    return 0;
}

int jcmCtrlStateMotionEndPass(void)
{
    uint8_t done = 0;
    uint32_t count = 0;
    jmcMotionDoneState(&done, &count);
    // The test is for a difference, not for a greater count, so a count that wraps or restarts is
    // noticed too. With 7 in the last frame and 8 now, one build follows; it stores its own count,
    // and the next look finds them equal.
    if (count != g_frameMotionCount.load()) SendCtrlFbkState();
    return done == 1 ? kMotionEndLookIdleMs : kMotionEndLookMovingMs;
}

void jcmStateWritersRun(void) { g_writersStop = false; }

void jcmStateWritersStop(void) { g_writersStop = true; }

// Sleeps ms milliseconds in short slices so that a stop request ends the
// writer thread soon; false once a stop was requested.
bool jcmStateWriterSleep(int ms)
{
    // 50 ms is slept as 20, 20 and 10, so a stop is noticed after about one slice. With ms 0 or
    // less there is no sleep, and only the flag decides the result.
    while (ms > 0 && !g_writersStop.load()) {
        const int slice = ms < 20 ? ms : 20;
        usleep((useconds_t)slice * 1000);
        ms -= slice;
    }
    return !g_writersStop.load();
}

void *FbkStateThread(void *)
{
    Write_Log(LOG_INFO, "FbkStateThread id is %d", (int)syscall(SYS_gettid));
    while (!g_writersStop.load()) {
        SendCtrlFbkState();
        // The period stays 100 ms; between two builds the motion count is
        // looked at, and a finished motion gets a frame of its own.
        int left = 100;
        while (left > 0 && !g_writersStop.load()) {
            int wait = jcmCtrlStateMotionEndPass();
            // The last wait is cut to what is left: with 10 ms remaining, an idle wait of 20
            // becomes 10, and the next build is not pushed back.
            if (wait > left) wait = left;
            usleep((useconds_t)wait * 1000);
            left -= wait;
        }
    }
    return nullptr;
}

int jcmSetRobotFCIMode(int mode)
{
    // Only the low byte is kept, so the getter returns 0 to 255: mode 0x101 reads back as 1.
    g_robotCtrlMode = (uint8_t)(mode & 0xFF);
    return 0;
}

int jcmGetRobotFCIMode(int *mode)
{
    *mode = g_robotCtrlMode.load();
    return 0;
}

int jcmRCISetBoardDeviceState(int errState, int errCode)
{
    // The state is cut to 8 bits and the code to 16 before they are stored; the next build of the
    // record picks them up.
    g_rciErrState = (uint8_t)errState;
    g_rciErrCode = (uint16_t)(errCode & 0xFFFF);
    return 0;
}

// Stores the pair without a range check; it takes effect in the next build, which passes both
// numbers to jmcGetRobotPos_Siemens.
int jcmSetToolFrameNoForPos(int toolNum, int frameNum)
{
    s_toolNo = toolNum;
    s_frameNo = frameNum;
    return 0;
}

int UpdateCurLuaFileName(const char *name)
{
    std::lock_guard<std::mutex> lock(g_fileNameMutex);
    // The whole buffer is cleared, so a shorter name leaves no tail of the longer one before it,
    // and a null name leaves an empty string.
    memset(s_curLuaFileName, 0, sizeof s_curLuaFileName);
    if (name != nullptr) strncpy(s_curLuaFileName, name, sizeof s_curLuaFileName - 1);
    return 0;
}
