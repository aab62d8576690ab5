// The 10 ms task cycle: gathers robot, IO, welding and safety state and the
// client requests into tmb, reacts to faults, runs the operator-input,
// DI-action, safety and mode logic, serves the requests and publishes the
// task manager's states.

#include <errno.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "basetools/cyclehold.h"
#include "basetools/myqueue_command.h"
#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "robotctl/tm_services.h"

namespace {

// A fault counter has to pass this value, so the 51st counted cycle trips it: about 510 ms of
// faulty cycles at the 10 ms period.
constexpr int kSlaveFaultCycles = 50;
// Bus positions 0 to 7. It is both the length of the slaveError loops and the count of live slaves
// that the recovery and the box buttons demand.
constexpr int kSlaves = 8;

// First-call flags, log latches and counters of the cycle.
struct CycleState {
    // False until the first fault check has run, so that check only takes a baseline for
    // controller_err and reports no rise.
    bool faultsSeen;
    uint8_t estopLogged;
    // The plain latch limits the log to one line per fault spell. The 500 latch goes up when the
    // counter trips and also keeps jtmCheckForFaults from lifting the slave fault.
    uint8_t slaveErrLogged, slaveErr500Logged;
    uint8_t slaveNumLogged, slaveNum500Logged;
    uint8_t slaveErrCount, slaveNumCount;
    // Cycles counted while controlEndLedFlag is up; jtmProcessTask uses it as a delay.
    uint16_t endLedCount;
};
// Plain fields without a lock, changed by the cycle and by TaskCycleStateReset, so a reset must
// not overlap a running cycle.
CycleState s;

// A hold of the cycle that a test asks for.
CycleHold s_hold;

// Reads the two words that readRobotState stored earlier in the same cycle; either one being
// nonzero counts as a stop.
bool safetyStopActive(void)
{
    return SharedLoad(tmb.safety_stop0_state) || SharedLoad(tmb.safety_stop1_state);
}

void readDigitalInputs(void)
{
    // Bit 0 is the end button and bit 4 the point-record button: 0x0010 gives 0 and 1, 0x0011
    // gives 1 and 1. Starting from zero makes both read as off if the getter writes nothing.
    uint16_t word16 = 0;
    jmcGetAxleInputState(&word16);
    tmb.mc_end_btn_signal = word16 & 1u;
    tmb.mc_end_point_btn_signal = (word16 >> 4) & 1u;
    jmcGetToolBoxState1(&tmb.mc_box_btn1_signal);
    jmcGetToolBoxState2(&tmb.mc_box_btn2_signal);
    jmcGetToolBoxState3(&tmb.mc_box_btn3_signal);
    jmcGetToolBoxState4(&tmb.mc_box_btn4_signal);
    jmcGetToolBoxState5(&tmb.mc_box_btn5_signal);
    jmcGetToolBoxState6(&tmb.mc_box_btn6_signal);
    jmcGetFootSwitchState(&tmb.mc_foot_btn_signal);
    jmcGetToolBoxStateStop(&tmb.mc_box_stop_signal);
    jmcGetEmergencyStopStatus(&tmb.mc_EmergencyStop);
    jmcGetDragToolSwitchState(&tmb.mc_end_aux_drag_signal);
    jmcGetPointRecordState(&tmb.mc_end_aux_recordpos_signal);
    jmcGetStartControlState(&tmb.di_config_status_start);
    jmcGetStopControlState(&tmb.di_config_status_stop);
    jmcGetStartStopControlState(&tmb.di_config_status_startstop);
    jmcGetPauseResumeControlState(&tmb.di_config_status_pauseresume);
    jmcGetMoveToOriginState(&tmb.di_config_status_phome);
    jmcGetToolModeControlState(&tmb.di_config_axle_status_mode);
    jmcGetToolPauseControlState(&tmb.di_config_axle_pause);
    jmcGetToolResumeControlState(&tmb.di_config_axle_resume);
    jmcGetToolStartControlState(&tmb.di_config_axle_start);
    jmcGetToolStopControlState(&tmb.di_config_axle_stop);
    jmcGetToolPauseResumeControlState(&tmb.di_config_axle_pauseresume);
    jmcGetToolStartStopControlState(&tmb.di_config_axle_startstop);
    jmcGetModeControlState(&tmb.di_config_ctrl_status_mode);
    jmcGetStartMainProgramState(&tmb.di_config_status_main_start);
    // These getters deliver two values. The first is not used here, so one scratch byte serves all
    // three calls and only the state reaches tmb.
    uint8_t configured = 0;
    jmcGetEmergencyStopIn1State(&configured, &tmb.di_config_EmergencyStopIn1State);
    jmcGetEmergencyStopIn2State(&configured, &tmb.di_config_EmergencyStopIn2State);
    jmcGetReduceMode3State(&configured, &tmb.ReduceMode3State);
}

// Copies one status snapshot into tmb, so the later steps of the cycle mostly work from the same
// values. The LuaProgramState choice at the end relies on robot_runmode having been stored above
// it.
void readRobotState(void)
{
    STATUS_FBK fbk;
    memset(&fbk, 0, sizeof fbk);
    jmcReadStatus(&fbk);
    SharedStore(tmb.robot_mode, fbk.mode);
    SharedStore(tmb.robot_runmode, (uint8_t)fbk.runMode);
    tmb.numbSlaves = fbk.aliveSlaveNumFeedback;
    tmb.aliveSlaveNumError = fbk.slaveNumError;
    for (int i = 0; i < kSlaves; ++i) tmb.slaveError[i] = fbk.slaveError[i];
    // A single communication error in any of the six joints raises the flag, and jtmProcessTask
    // then skips the box-button handlers.
    for (int i = 0; i < 6; ++i) {
        if (fbk.servoComError[i] != 0) tmb.isServoComError = 1;  // never cleared
    }
    // The getters fill local bytes first, so each shared word changes by one SharedStore instead
    // of being written through a plain pointer.
    uint8_t stop0 = 0, stop1 = 0;
    jmcGetSafetyStop0State(&stop0);
    jmcGetSafetyStop1State(&stop1);
    SharedStore(tmb.safety_stop0_state, stop0);
    SharedStore(tmb.safety_stop1_state, stop1);
    // The members are gathered in the order fx, fy, fz, mx, my, mz because FT_xyz is copied as one
    // block. The copy takes its size from FT_xyz, which therefore must not be larger than these
    // six doubles.
    const FORCESENSOR_DATA &f = fbk.forceFeedback;
    const double wrench[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
    memcpy(tmb.FT_xyz, wrench, sizeof tmb.FT_xyz);
    jmcGetSafetyStopEnable(&tmb.safetyStopMode);
    jmcGetVelReduceEnable(&tmb.TCPVelReduceMode);
    jmcGetThreePEState(&tmb.ThreePEState);
    // The command dispatcher reads whether the start needs confirming.
    uint8_t startConfirmConfigured = 0;
    jmcGetStartConfirmState(&startConfirmConfigured, &tmb.StartConfirmState);
    SharedStore(tmb.isConfigStartConfirm, startConfirmConfigured);
    jmcGetTPDRecordStartStopState(&tmb.TPD_record_state);
    jmcGetToolBoxTypeState(&tmb.BtnBoxTypeState);
    // LuaFile_state is read once so that both tests see the same value. A running program gives 2
    // even with run mode 1; no program gives 1 for run mode 1, 2 for run mode 2 and 0 for any
    // other, such as 3.
    const bool programRuns = LuaFile_state != 0;
    if (!programRuns && tmb.robot_runmode == 1) tmb.LuaProgramState = 1;
    else if (programRuns || tmb.robot_runmode == 2) tmb.LuaProgramState = 2;
    else tmb.LuaProgramState = 0;
}

void readExtendedInputs(void)
{
    uint32_t ext = 0;
    jmcGetAxleExtIO(&ext);
    // One array element per bit, lowest bit first: ext 0x5 sets elements 0 and 2 and clears the
    // rest.
    for (int i = 0; i < 32; ++i) tmb.axleExtDI[i] = (ext >> i) & 1u;
    uint8_t arcDone = 0, extArcDone = 0;
    jmcGetArcDoneState(&arcDone);
    jmcGetExtArcDoneState(&extArcDone);
    // Either source is enough: the arc counts as started when the normal or the extended arc-done
    // input is on.
    tmb.welding_param.ArcStartSuccess = arcDone || extArcDone;
    jexhAuxServoStatusUpdate();
    uint16_t din[8] = {0};
    // Eight words of 16 channels each, so channel j of word i has the running number i * 16 + j,
    // the numbering serveRequests uses for its reset.
    jmtGetAuxDin(din);
    for (int i = 0; i < 8; ++i) {
        tmb.AuxDI = din[i];
        for (int j = 0; j < 16; ++j) tmb.auxdi[i][j] = (din[i] >> j) & 1u;
    }
    jmcGetWeldStopRecoverState(&tmb.welding_param.welding_recover);
    jmcGetWeldStopStopState(&tmb.welding_param.welding_stop);
    jmcGetInterruptRecoverState(&tmb.welding_param.reWeldDIState);
    jmcGetInterruptExitState(&tmb.welding_param.abortWeldDIState);
    jmcGetMCErrorCode(&tmb.robot_main_errcode, &tmb.robot_sub_errcode);
    // Has to follow the loop that fills axleExtDI, or the tool buttons would be judged on the
    // previous cycle's inputs.
    jtcSmartToolSetBtnState(tmb.axleExtDI);
    jmcGetCI0TOCI7SafetyStatus(&tmb.ci02ci7_safety_status);
    FORCETORQUE_SENSOR_DRAG &d = tmb.ft_sensor_drag;
    jmcGetFSDragStartState(&d.drag_start_box);
    jmcGetFSDragStopState(&d.drag_stop_box);
    jmcGetFSDragStartStopState(&d.drag_start_stop_box);
    jmcGetToolFSDragStartState(&d.drag_start_tool);
    jmcGetToolFSDragStopState(&d.drag_stop_tool);
    jmcGetToolFSDragStartStopState(&d.drag_start_stop_tool);
    jtcGetBtnBoxVersion(&tmb.btnBoxVersion);
}

// Takes the client's requests into tmb before the fault check and the task step. Reading does not
// consume a request: serveRequests lowers the source word once it has acted.
void readRequests(void)
{
    jciGetStopCmd(&tmb.stop_cmd);
    uint8_t msQuery = 0;
    jciGetMsStateQueryFlag(&msQuery);
    jtmSetMsStateQueryFlag(msQuery);
    FT_JOG_PARAM jog;
    memset(&jog, 0, sizeof jog);
    jciGetFTJogParam(&jog);
    tmb.FT_Jog_actFlag = jog.act_flag;
    tmb.FT_sensorNum = jog.sensor_num;
    memcpy(tmb.FT_ref_xyz, jog.ft_xyz, sizeof tmb.FT_ref_xyz);
    // Scales by a hundredth: a gain of 50 becomes 0.5.
    tmb.FT_gain = jog.gain * 0.01f;
    jciGetExDevProtocol(&tmb.ExDevProtocol);
    jciGetAuxDIChangeSignReset(&tmb.auxdi_id, &tmb.auxdi_isreset);
    jciGetWeldIOType(&tmb.welding_param.weld_iotype);
    jciGetExBtnDragFlag(&tmb.drag_btnsgl_check_flag);
    jciGetBoxBtnDragFlag(&tmb.box_btn1_drag_check_flag);
    jciGetEndAuxBtnDragFlag(&tmb.end_aux_drag_check_flag);
    jciGetFootBtnDragFlag(&tmb.drag_swhsgl_check_flag);
    jciGetTimingFlag(&tmb.drag_timing_flag);
    jciGetTimingFlag(&tmb.drag_alarm_timing_flag);
    jciGetRTDEFrameProcFlag(&tmb.RTDE_proc_flag);
    jciGetWeldCmd(&tmb.weld_cmd);
    jciGetAuxThreadCallError(&tmb.auxthread_call_error);
    jciGetRobotModeSwitch(&tmb.robot_mode_switch);
    jtmTPDParamUpdate();
    jciGetTPDCmd(&tmb.tpd_cmd);
    jciGetExceptionsRoutineOnOff(&tmb.exceptions_param.is_enable);
    // While the routine is disabled the last id and program name stay in tmb unchanged.
    if (tmb.exceptions_param.is_enable) {
        uint16_t id = 0;
        char name[sizeof tmb.exceptions_param.lua_program_name] = {0};
        jciGetExceptionsParam(&id, name);
        // Ends the name within the buffer whatever the getter wrote, so the strcmp below has a
        // bound. The buffer has the size of the destination, which lets the whole of it be copied.
        name[sizeof name - 1] = '\0';
        if (strcmp(name, tmb.exceptions_param.lua_program_name) != 0)
            memcpy(tmb.exceptions_param.lua_program_name, name, sizeof name);
        if (id != tmb.exceptions_param.exceptions_id) tmb.exceptions_param.exceptions_id = id;
    }
    get_webcmd_connect(&tmb.webcmd_bconnect);
    get_tpcmd_connect(&tmb.tpcmd_bconnect);
}

// The flags work in reverse: 1 keeps an input's handler from being called, 0 lets it run, as the
// gates in jtmProcessTask test for 0.
void setOperatorInputsOff(uint8_t v)
{
    tmb.drag_btnsgl_check_flag = v;
    tmb.drag_swhsgl_check_flag = v;
    tmb.box_btn_check_flag = v;
    tmb.end_aux_drag_check_flag = v;
    tmb.end_aux_recordpos_check_flag = v;
    tmb.end_btn_recordpoint_check_flag = v;
}

// Raises the stop alarms and shuts out the operator inputs while the button reads 1.
// ProcessCmd_Enable is 1 in the blocked state and 0 in normal running, in spite of its name.
void emergencyStopCheck(void)
{
    if (tmb.mc_EmergencyStop == 1) {
        if (!s.estopLogged) {
            s.estopLogged = 1;
            Write_Log(LOG_WARN, "tm Emergency stop");
        }
        tmb.mc_box_stop_flag = tmb.mc_EmergencyStop;
        SharedStore(tmb.ProcessCmd_Enable, 1);
        setOperatorInputsOff(1);
        tmb.alarm_check_emerg_stop_btn = 1;
        tmb.alarm_reboot_robot = 1;
        return;
    }
    s.estopLogged = 0;
    // Releasing the button is not enough: with 7 of 8 slaves alive, mc_box_stop_flag and the
    // operator-input flags keep their stop values until the bus is complete again.
    if (tmb.aliveSlaveNumError == kxCtlSlaveNumOK && tmb.numbSlaves == kSlaves) {
        tmb.mc_box_stop_flag = 0;
        SharedStore(tmb.ProcessCmd_Enable, 0);
        setOperatorInputsOff(0);
        tmb.alarm_check_emerg_stop_btn = 0;
        tmb.alarm_reboot_robot = 0;
    }
}

// Shared by both slave checks. The alarm value 2 tells a slave fault from the 1 that an emergency
// stop sets.
void blockForSlaveFault(void)
{
    tmb.SlaveErrors = 1;
    SharedStore(tmb.ProcessCmd_Enable, 1);
    tmb.alarm_reboot_robot = 2;
}

// Logs a slave error at once but raises the fault only after enough faulty cycles. With estop true
// the cycles are still counted, but no fault is raised.
void slaveErrorCheck(bool estop)
{
    bool allOk = true;
    for (int i = 0; i < kSlaves; ++i) allOk = allOk && tmb.slaveError[i] == kxCtlSlaveOK;
    // Lowering the latches when all slaves are well re-arms the log and lets jtmCheckForFaults
    // clear SlaveErrors later in this cycle. The counter is left alone.
    if (allOk) {
        s.slaveErrLogged = 0;
        s.slaveErr500Logged = 0;
        return;
    }
    int d[kSlaves];
    // Logged as the distance from the OK code, so a healthy slave shows 0. The casts keep the
    // subtraction signed.
    for (int i = 0; i < kSlaves; ++i) d[i] = (int)tmb.slaveError[i] - (int)kxCtlSlaveOK;
    if (!s.slaveErrLogged) {
        s.slaveErrLogged = 1;
        Write_Log(LOG_ERR, "tm10 slaveError:%d,%d,%d,%d,%d,%d,%d,%d", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                  d[7]);
        jtmFaultLogCopyRequest();  // kernel log and messages, off this thread
    }
    // Not reset when the errors clear: short faults add up.
    if (++s.slaveErrCount > kSlaveFaultCycles) {
        // Reached on the 51st counted cycle, which may be the sum of separate faults of 20, 20 and
        // 11 cycles.
        if (!estop) {
            if (!s.slaveErr500Logged) {
                s.slaveErr500Logged = 1;
                Write_Log(LOG_ERR, "tm500 slaveError:%d,%d,%d,%d,%d,%d,%d,%d", d[0], d[1], d[2], d[3], d[4], d[5],
                          d[6], d[7]);
            }
            blockForSlaveFault();
        }
        // Starting again from zero raises a lasting fault anew every 51 cycles and keeps the 8-bit
        // counter from wrapping.
        s.slaveErrCount = 0;
    }
}

// The same scheme as slaveErrorCheck for the number of live slaves, with its own counter and
// latches, so the two faults do not add up to one trip.
void slaveCountCheck(bool estop)
{
    if (tmb.aliveSlaveNumError != kxCtlAliveSlaveNumError) {
        s.slaveNumLogged = 0;
        s.slaveNum500Logged = 0;
        return;
    }
    if (!s.slaveNumLogged) {
        s.slaveNumLogged = 1;
        Write_Log(LOG_ERR, "tm10 slavenum error:%d", tmb.numbSlaves);
    }
    // Also kept across recoveries: a slave that drops out for 30 cycles and later for 21 trips it.
    if (++s.slaveNumCount > kSlaveFaultCycles) {
        if (!estop) {
            if (!s.slaveNum500Logged) {
                s.slaveNum500Logged = 1;
                Write_Log(LOG_ERR, "tm500 slavenum error:%d", tmb.numbSlaves);
            }
            blockForSlaveFault();
        }
        s.slaveNumCount = 0;
    }
}

void disableDrives(void)
{
    jmcDisable();
    jmcDisableAxleLEDColour();
}

// Both ends belong to the range: with 0x12000001 to 0x12000006, the value 0x12000006 is inside and
// 0x12000007 is outside.
bool inRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// Switches the drives by the enabling switch, and off on faults; called only in safety stop modes
// 1 and 2. It reads a fresh status because the error words it tests are not kept in tmb.
void threePositionEnabling(void)
{
    int enabled = 0;
    jmcGetEnableDone(&enabled);
    STATUS_FBK fbk;
    memset(&fbk, 0, sizeof fbk);
    jmcReadStatus(&fbk);
    double tcpSpeed = 0, oriSpeed = 0;
    jmcGetActualTCPSpeed(&tcpSpeed, &oriSpeed);
    const bool safety = safetyStopActive();
    if (enabled) {
        // A safety stop, like the servo alarm below, cuts the drives only once the TCP speed is
        // under 0.2; at higher speed the test is simply repeated next cycle. Command, soft-limit
        // and collision errors cut them at any speed.
        const bool slowSafetyStop = safety && tcpSpeed < 0.2;
        const bool cmdErr = inRange(fbk.cmdPointError, 0x10000011, 0x1000001C);
        const bool softLimit = inRange(fbk.softLimitError, 0x12000001, 0x12000006);
        const bool collision = inRange(fbk.collisionError, 0x13000001, 0x13000007);
        const bool servoAlarm = inRange(fbk.servoAlarm, 0x24000001, 0x24000006) && tcpSpeed < 0.2;
        if (slowSafetyStop || cmdErr || softLimit || collision || servoAlarm) disableDrives();
    }
    // The variable enabled still holds the value read at the top, so drives cut just above are not
    // enabled again in the same cycle. Enabling needs mode 1; disabling also applies in run mode
    // 4. A safety stop holds back both, and switch states other than 0 and 1 do nothing.
    const bool manual = fbk.mode == 1;
    if (tmb.ThreePEState == 1 && !enabled && manual && !safety) jmcEnable();
    else if (tmb.ThreePEState == 0 && enabled && (manual || fbk.runMode == 4) && !safety) disableDrives();
}

// The program stop's three requests, read and served under their lock: a
// stop raises them together and withdraws those not served in time, so the
// cycle serves all of them or none.
void serveStopRequests(void)
{
    // Only tries the lock, so a stop that holds it cannot delay the 10 ms cycle. The requests stay
    // up in their source words meanwhile.
    if (!jciStopRequestsTryLock()) return;  // a stop holds them: next cycle
    jciGetStopState(&tmb.stop_state);
    jciGetLuaFileInterpreterCmd(&tmb.stop_luafile_interpreter);
    jciGetLuaCmdInterpreterCmd(&tmb.stop_luacmd_interpreter);
    // Each word is lowered as it is served, so a word up is a request not yet
    // served, however soon after the last one it was written, and one written
    // before the first cycle is served by it.
    if (tmb.stop_state == 1) {
        // Raised before the interpreters are forced to stop, and published by jtmProcessOutput at
        // the end of this same cycle.
        s_isStop = 1;
        s_isExternalStop = 1;
        jciSetStopState(0);
        tmb.stop_state = 0;
    }

    if (tmb.stop_luafile_interpreter == 1) {
        forceLuaFileInterpreter();
        jciSetLuaFileInterpreterCmd(0);
    }
    if (tmb.stop_luacmd_interpreter == 1) {
        // Stops the command line, or lifts the block when nothing runs.
        forceLuaStringInterpreter();
        jciSetLuaCmdInterpreterCmd(0);
    }
    // The only way out once the lock is taken; a return added above would have to unlock first, or
    // later stops and cycles would find it held.
    jciStopRequestsUnlock();
}

// Acts on the requests read at the start of the cycle. A served word has to be lowered at its
// source too, because readRequests would otherwise load it again and the action would repeat 10 ms
// later.
void serveRequests(void)
{
    serveStopRequests();
    if (tmb.auxdi_isreset == 1) {
        const int id = tmb.auxdi_id;
        // Turns the running channel number into word and bit: id 37 is word 2, bit 5. The modulo
        // keeps the word index below 8, so id 130 wraps to word 0, bit 2.
        tmb.auxdi_changesign[(id / 16) % 8][id % 16] = 0;
        jciSetAuxDIChangeSignReset(tmb.auxdi_id, 0);
    }
    if (tmb.weld_cmd == 1 || tmb.weld_cmd == 2) {
        if (tmb.weld_cmd == 1) jtmWeldInterruptRequest();
        else jtmWeldRestartRequest();
        tmb.weld_cmd = 0;
        jciSetWeldCmd(0);
    }
    // The wider stop: besides ending the program it closes the TCP sockets and empties the command
    // queues. The queues are cleared before the interpreter is forced, so that commands queued
    // earlier do not follow the program that ends.
    if (tmb.stop_cmd == 1) {
        SetLuaState(1);
        s_isStop = 1;
        s_isExternalStop = 1;
        TCP_SocketClose();
        jtmClearCommandQueues();
        forceLuaFileInterpreter();
        jmcStop();
        tmb.stop_cmd = 0;
        jciSetStopCmd(0);
    }
    if (tmb.auxthread_call_error != 0) {
        jtmFaultAbort();
        tmb.auxthread_call_error = 0;
        jciSetAuxThreadCallError(0);
    }
    if (tmb.robot_mode_switch != 0) {
        jtmRobotModeSwitch(false);
        tmb.robot_mode_switch = 0;
        jciSetRobotModeSwitch(0);
    }
    if (tmb.tpd_cmd == 1 || tmb.tpd_cmd == 2) jtmTPDRecordRequest(tmb.tpd_cmd);
}

}  // namespace

// Puts the cycle's memory back to its start state, including that of the DI actions, weld
// supervision and operator buttons. The memset fits because CycleState holds only flags and
// integers; tmb is not touched.
void TaskCycleStateReset(void)
{
    memset(&s, 0, sizeof s);
    DIActionStateReset();
    WeldSupervisionStateReset();
    OperButtonStateReset();
}

// First step of a cycle: fills tmb, from which the fault check, the task step and the output step
// then work.
int jtmProcessInputs(void)
{
    // Both getters fill one word per joint or channel: the arrays must be whole.
    uint16_t servoErrors[HOW_JOINTS] = {};
    tmb.hal_rb_servoerror = kxHalGetSysServoErrorCode(servoErrors);  // 1-based joint in error
    uint16_t auxStatus[HOW_AUX_AXES] = {};
    kxHalGetAuxServoStatus(auxStatus);
    // Only the first auxiliary axis is looked at, by bit 2 of its status: 0x0004 gives 1, 0x0003
    // gives 0.
    tmb.hal_aux_servoalarm = (auxStatus[0] >> 2) & 1u;
    jmcGetWeldReadyState(&tmb.weld_ready_state);
    readDigitalInputs();
    readRobotState();
    readExtendedInputs();
    readRequests();
    return 0;
}

// Runs before jtmProcessTask so that the operator handlers are gated by this cycle's faults. The
// emergency stop comes first, as its state decides whether the slave checks may raise their fault.
int jtmCheckForFaults(void)
{
    emergencyStopCheck();
    const bool estop = tmb.mc_EmergencyStop == 1;
    // Tests the level, not the change: the abort is asked for again in each cycle while the joint
    // error stands.
    if (tmb.hal_rb_servoerror != 0) jtmFaultAbort();
    uint8_t comType = 0;
    jmcGetExternalAxisComType(&comType);
    if (comType == 1 && tmb.hal_aux_servoalarm == 1 && tmb.ExDevProtocol == 4096) jtmFaultAbort();
    if (tmb.auxthread_call_error == 1) {
        jtmFaultAbort();
        tmb.auxthread_call_error = 0;
    }
    if (tmb.weld_ready_state == 0) jtmFaultAbort();
    slaveErrorCheck(estop);
    slaveCountCheck(estop);
    // Must come after both slave checks and look at their 500 latches; without them it would wipe
    // the fault that blockForSlaveFault raised a moment before.
    if (!estop && !s.slaveErr500Logged && !s.slaveNum500Logged) {
        tmb.SlaveErrors = 0;
        SharedStore(tmb.ProcessCmd_Enable, 0);
        tmb.alarm_reboot_robot = 0;
    }
    // Reduced to 0 or 1, which the comparison with 1 below needs whatever number jmcGetAllError
    // returns.
    tmb.controller_err = jmcGetAllError() != 0;
    bool rise = false;
    if (!s.faultsSeen) {
        s.faultsSeen = true;
    } else {
        // Readings of 0, 1, 1, 0, 1 give a rise on the second and the fifth. An error already
        // present at the first check gives none until it has cleared and come back.
        rise = tmb.last_controller_err == 0 && tmb.controller_err == 1;
    }
    tmb.last_controller_err = tmb.controller_err;
    // A controller error acts only on its rise, so one that lasts raises mcError for a single
    // cycle. The interference and safety-plane alarms act by level and keep aborting, with mcError
    // up, until they clear.
    if (rise || jmcGetInterfereAlarm() != 0 || jmcGetSafetyPlaneAlarm() != 0) {
        jtmFaultAbort();
        jmcResetDOSignal();
        SharedStore(tmb.mcError, 1);  // the dispatchers read it
    } else {
        SharedStore(tmb.mcError, 0);
    }
    ExceptionsHandleRoutine();
    WeldingNoArcDetectRoutine();
    uint8_t dragWarning = 0;
    jtcSmartToolGetDragWarningState(&dragWarning);
    // Only a nonzero warning is handed on; a warning that has gone does not overwrite the stored
    // state with 0.
    if (dragWarning != 0) jciSetDragAlarmState(dragWarning);
    return 0;
}

// Runs the operator, DI and safety handlers behind gates of different width, then serves the
// client requests, so that a stop request has the last word over a start made by a handler in the
// same cycle.
int jtmProcessTask(void)
{
    if (tmb.controlEndLedFlag) {
        // Tested before the increment: counting from 0, the 112th cycle with the flag up finds 111
        // and restores the manual-mode colour, after about 1.1 s.
        if (s.endLedCount > 110) {
            jmcManualModeAxleLEDColour();
            tmb.controlEndLedFlag = 0;
            s.endLedCount = 0;
        }
        ++s.endLedCount;
    }
    uint8_t halAbnormal = 0;
    jmcGetHalDataAbnormal(&halAbnormal);
    // Settled before the box-button gate, which needs it at 0. Modes other than 0, 1 and 2 leave
    // the word as it was.
    if (tmb.safetyStopMode == 1 || tmb.safetyStopMode == 2) SharedStore(tmb.is3PETeachPendant, 1);
    else if (tmb.safetyStopMode == 0) SharedStore(tmb.is3PETeachPendant, 0);
    // Taken once, so that all the gates below agree within one cycle.
    const bool safety = safetyStopActive();
    // The box buttons have the strictest gate: the complete bus, no enabling-switch pendant, no
    // servo communication error and no remote control. The foot switch and tool-end inputs below
    // need only the absence of slave faults and safety stops, besides their own flags.
    if (tmb.box_btn_check_flag == 0 && tmb.SlaveErrors == 0 && tmb.numbSlaves == kSlaves &&
        tmb.is3PETeachPendant == 0 && tmb.isServoComError == 0 && !safety && tmb.remote_mode_plc == 0) {
        lBoxBtn1OperationProcess();
        lBoxBtn2OperationProcess();
        if (tmb.btnBoxVersion == 1.0f) lBoxBtn5OperationProcess();
    }
    if (tmb.SlaveErrors == 0 && !safety) {
        if (tmb.end_btn_recordpoint_check_flag == 0 && halAbnormal == 0) CheckEndRecordPointSignal();
        if (tmb.drag_swhsgl_check_flag == 0) CheckFootSwitchSignal();
        if (tmb.end_aux_drag_check_flag == 0) CheckEndAuxDragSignal();
        if (tmb.end_aux_recordpos_check_flag == 0) CheckEndAuxRecordPointSignal();
    }
    jtmModeToggleStep();
    // None of these handlers is called during a safety stop. The inputs are still read each cycle,
    // so after the stop tmb holds the levels of that moment.
    if (!safety) {
        WebSwitchToDragMode();
        WebExitDragModeAlarm();
        DICfgStartProg();
        DICfgStopProg();
        DICfgStartStopProg();
        DICfgPauseResumeProg();
        DICfgMoveToPhome();
        DICfgAxleModeControl();
        DICfgAxlePauseControl();
        DICfgAxleResumeControl();
        DICfgAxleStartControl();
        DICfgAxleStopControl();
        ReduceMode3StateProc();
        DICfgAxlePauseResumeControl();
        DICfgAxleStartStopControl();
        DICfgCtrlModeControl();
        jtmDICfgMainProgramStart();
        jtmDICfgStartConfirm();
        TPDRecordControl();
        CollisionLevelResume();
        AxleExtDIRoutine();
    }
    // The safety-stop handlers act on the rise of a safety stop, so they run
    // outside the gate above, beside the e-stop input handlers.
    SafetyStopSig0Proc();
    SafetyStopSig1Proc();
    SafetyEmStopSig0Proc();
    SafetyEmStopSig1Proc();
    if (tmb.FT_Jog_actFlag == 1) FT_Jog_Enable();
    if (!safety) {
        jtmWireSearchStart();
        jtmWireSearchProgress();
    }
    if (tmb.safetyStopMode == 1 || tmb.safetyStopMode == 2) threePositionEnabling();
    if (tmb.TCPVelReduceMode == 1) {
        int enabled = 0;
        jmcGetEnableDone(&enabled);
        STATUS_FBK fbk;
        memset(&fbk, 0, sizeof fbk);
        jmcReadStatus(&fbk);
        // The test for enabled drives keeps the disable from being sent again each cycle while the
        // alarm stays in the status.
        if (fbk.motionAlarm == 0x22000002 && enabled) disableDrives();
    }
    // Declared without an initializer and filled member by member, so a member added to the type
    // has to be set here too.
    WELDING_PROCESS_STATE weld;
    weld.robotMode = tmb.robot_mode;
    weld.weldingArcState = tmb.welding_param.ArcStartSuccess;
    weld.robotBreakDownState = LuaFileDoState == 2 ? 1 : 0;
    weld.robotRunningState = tmb.robot_runmode;
    jtcWeldingBreakOffDetect(weld);
    jtcWeldingDetectReWeldCI(tmb.welding_param.welding_recover);
    jtcWeldingDetectAbortReWeldCI(tmb.welding_param.welding_stop);
    AuxDIChangeSignDetectRoutine();
    jtcFuncDIDetect();
    serveRequests();
    return 0;
}

// Drives the program-running output. Run modes other than 1, 2 and 3 leave it at its last level.
int LuaFileProgramInterpretStateOutput(void)
{
    const uint8_t run = tmb.robot_runmode;
    if (run == 1) {
        if (LuaFile_state != 0) jmcSetLuaRunStopStatusDO();
        else jmcResetLuaRunStopStatusDO();
    } else if (run == 2 || run == 3) {
        jmcSetLuaRunStopStatusDO();
    }
    return 0;
}

// Differs from the program output by also counting a command line: in run mode 1 with no program
// but a line running, this output is set while the other is reset.
int LuaCmdFileProgramInterpretStateOutput(void)
{
    const uint8_t run = tmb.robot_runmode;
    if (run == 1) {
        if (LuaFile_state == 0 && LuaCmd_state == 0) jmcResetStartStopStatusDO();
        else jmcSetStartStopStatusDO();
    } else if (run == 2 || run == 3) {
        jmcSetStartStopStatusDO();
    }
    return 0;
}

// Last step of the cycle: sets the run outputs and publishes tmb and the interpreter states, so
// clients see the results of this cycle's checks and requests.
int jtmProcessOutput(void)
{
    LuaFileProgramInterpretStateOutput();
    LuaCmdFileProgramInterpretStateOutput();
    jtcWeldingDetectReWeldExtDI(tmb.welding_param.reWeldDIState, tmb.welding_param.abortWeldDIState);
    const FORCETORQUE_SENSOR_DRAG &d = tmb.ft_sensor_drag;
    jtcForceSensorDetectDragDI(d.drag_start_box, d.drag_stop_box, d.drag_start_stop_box, d.drag_start_tool,
                               d.drag_stop_tool, d.drag_start_stop_tool);
    if (tmb.remote_mode_plc == 0)
        jtcBtnBoxRobotModeChangeDetect(tmb.mc_box_btn4_signal, tmb.mc_box_btn6_signal, tmb.robot_mode);
    jciSetLuaFileInterpreterState(LuaFile_state);
    jciSetLuaCmdInterpreterState(LuaCmd_state);
    jciSetTorqueSysCmdError(tmb.torquesys_tm_cmd_com_error);
    jciSetTorqueSysStateError(tmb.torquesys_tm_state_com_error);
    jciSetWebTorqueSysStateError(tmb.torquesys_web_state_com_error);
    jciSetAuxDIChangeSign(tmb.auxdi_changesign);
    jciSetSafetyStopMode(tmb.safetyStopMode);
    jciSetTeachingPendantState(tmb.IsWithTeachPendant);
    // Derived from the pendant flag, so pendant and button box are never both reported present.
    jciSetBtnBoxState(!tmb.IsWithTeachPendant);
    jciSetLuaFileDoState(LuaFileDoState);
    jciSetBoxEmergStopState(tmb.mc_box_stop_flag);
    jciSetJointComAlarm(tmb.alarm_check_emerg_stop_btn);
    jciSetRebootRobotAlarm(tmb.alarm_reboot_robot);
    jtmTPDRecordPublish();
    // The waits of a running line test the published flag, so this must go on being called until
    // the dispatchers have been joined.
    jciStopStateUpdate(s_isStop);
    jciSetLuaStopFlag(s_isStop);
    return 0;
}

// Only leaves the wish in s_hold; the cycle thread takes it up at the start of its next cycle.
int TaskCycleHoldForTest(int ms) { return s_hold.Ask(ms); }

void TaskProcessCycle(void)
{
    // Placed before the inputs are read, so a held cycle goes on with fresh values and not with
    // ones gathered before the hold.
    s_hold.TakeWhenAsked();
    jtmProcessInputs();
    jtmCheckForFaults();
    jtmProcessTask();
    jtmProcessOutput();
}
