// Power, jog and group control executors: enable and disable, the enable
// parameters (hold-to-run, step mode, manual step), group stop, interrupt
// and continue, and the three jogs with their stop texts.

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_executors.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcsrv_interface.h"

namespace plcbridge {

// Direction record of the jog handled last, shared by all three jog kinds. Jog compares its robot
// bits with those of the incoming command: no difference means the jog simply goes on, while a
// change from one nonzero pattern to another stops the old jog first. It is overwritten on
// release, on a change and on a plain repeat, so it follows commands, not the robot's actual
// motion.
LRob_typeServerRobotJogControl preJogControl;

// The first three are compared with the library's sequence and power state, the last two with the
// command's StepMode. StepMode 0 is neither step mode, and values above STEP_MODE_EXACT are
// rejected as invalid.
enum {
    RA_SEQ_EXECUTING = 92,
    RA_SEQ_INTERRUPT_ACTIVE = 93,
    RA_POWER_NOT_ENABLED = 0,
    STEP_MODE_BLENDING = 1,
    STEP_MODE_EXACT = 2,
};

// Client command ids of the jog stop texts.
enum { STOP_JOG_ID = 233, STOP_LINE_ID = 234, STOP_TOOL_ID = 235, STOP_WORKPIECE_ID = 241 };

// Tells apart the interrupt and continue lines of the enable parameters.
enum { LINE_STEP_MODE_INTERRUPT = 1, LINE_HOLD_TO_RUN_CONTINUE = 2, LINE_HOLD_TO_RUN_INTERRUPT = 3,
       LINE_MANUAL_STEP_CONTINUE = 4 };

// Splits the time into seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns. When a signal
// cuts the sleep short, nanosleep writes the remaining time back into t and the loop sleeps only
// for that rest.
static void SleepMs(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

// ---- power -----------------------------------------------------------------

void mox_robot_enable(int, LRob_typeServerCmdEnableRobot *cmd, LRob_typeServerRspEnableRobot *rsp, int *error_code)
{
    *error_code = mox_check_op_mode();
    if (*error_code == 0) *error_code = mox_check_cmd_link();
    if (*error_code == 0) *error_code = mox_check_status_link();
    if (*error_code == 0 && cmd->StepMode == STEP_MODE_EXACT)
        *error_code = ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_EXACT;
    if (*error_code == 0 && cmd->StepMode == STEP_MODE_BLENDING)
        *error_code = ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_BLENDING;
    if (*error_code != 0) return;
    CLog(&kxpvl_logger, "%s, enable:%d\r\n", __func__, cmd->Enable);
    // A disable stops the robot first; a stop that fails leaves it enabled.
    if (cmd->Enable == 0) {
        // The early return below keeps both the enable call and the m_enable update from running,
        // so the flag still reports the robot as enabled after a failed stop.
        int rc = kxRCIHalStop();
        if (rc != 0) {
            *error_code = rc;
            return;
        }
        SleepMs(2);
    }
    int rc = kxRCIHALEnableRobot(cmd->Enable, cmd->HoldToRun, cmd->StepMode, cmd->ManualStep);
    if (rc != 0) {
        *error_code = rc;
        pvl_set_ra_state(RA_POWER_ERROR);
    }
    data_reserve *ds = data_reserve::instance();
    __atomic_store_n(&ds->m_enable, cmd->Enable != 0, __ATOMIC_SEQ_CST);
    rsp->Enabled = __atomic_load_n(&ds->m_enable, __ATOMIC_SEQ_CST) ? 1 : 0;
}

// Unconditional counterpart of the disable path in mox_robot_enable: it checks neither mode nor
// links, and goes on to disable even if the stop fails. The flag is cleared first, so other
// threads already see the robot as disabled while the stop and the 20 ms wait are still running.
void mox_disable_robot_funs(void)
{
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    __atomic_store_n(&data_reserve::instance()->m_enable, false, __ATOMIC_SEQ_CST);
    kxRCIHalStop();
    SleepMs(20);
    if (kxRCIHALEnableRobot(0, 0, 0, 0) != 0) pvl_set_ra_state(RA_POWER_ERROR);
}

static void SendTransaction(USInt transaction)
{
    Word error = 0;
    pvl_rl_server_state(transaction, &error);
}

// Reports the interrupt to the library's state machine first, then halts the robot through the
// same executor a group interrupt command uses. The zeroed records only satisfy its signature, as
// it reads neither. The line argument just tells the callers apart in the log.
static void InterruptSequence(int line)
{
    SendTransaction(RL_SERVER_TR_RA_SEQ_INTERRUPT);
    LRob_typeServerCmdGroupInterrupt cmd;
    LRob_typeServerRspGroupInterrupt rsp;
    memset(&cmd, 0, sizeof cmd);
    memset(&rsp, 0, sizeof rsp);
    mox_group_pause_funs(0, &cmd, &rsp);
    CLog(&kxpvl_logger, "mox_enable_robot_with_param_funs:%d, RCIHalInterrupt\r\n", line);
}

static void ContinueSequence(int line)
{
    SendTransaction(RL_SERVER_TR_RA_SEQ_CONTINUE);
    LRob_typeServerCmdGroupContinue cmd;
    LRob_typeServerRspGroupContinue rsp;
    memset(&cmd, 0, sizeof cmd);
    memset(&rsp, 0, sizeof rsp);
    int error = 0;
    mox_group_continue_funs(0, &cmd, &rsp, &error);
    CLog(&kxpvl_logger, "mox_enable_robot_with_param_funs:%d, RCIHALContinue\r\n", line);
}

// Any activeSequence other than 1 maps to slot 0, the same mapping ActiveSequenceIndex uses. A
// zero activeCMD means that sequence has no command to continue or interrupt.
static bool ActiveSequenceHasCommand(const LRob_typeSystemState *state)
{
    const auto &seq = state->taskManager.sequencing.sequence;
    int k = seq.activeSequence == 1 ? 1 : 0;
    return seq.activeCMD[k] != 0;
}

// Works on edges: the inputs are compared with the values remembered from the previous call, so
// holding a button acts once. Codes are written to errorOut in order, and a later check replaces
// an earlier one; a refused manual step, for example, overrides the step mode code. With an
// errorCode already set, errorOut is left untouched.
void mox_enable_robot_with_param_funs(Bool changed, LRob_typeServerCmdEnableRobot *cmd, LRob_typeSystemState *state,
                                      UInt errorCode, UInt *errorOut)
{
    auto &memory = state->cmdMemory.enableRobot;
    const LRob_typeHfsm &hfsm = state->state;
    // A new step mode while the sequence runs interrupts it.
    if (changed && cmd->StepMode != memory.lastStepMode && hfsm.rcSequenceState == RA_SEQ_EXECUTING)
        InterruptSequence(LINE_STEP_MODE_INTERRUPT);
    // Refreshed on every call, changed or not, and before the manual step check below, which
    // relies on it. StepMode 1 gives true; 0 and 2 give false.
    state->sequenceExecutionSingleStep = cmd->StepMode == STEP_MODE_BLENDING;

    if (changed && errorCode == 0) {
        *errorOut = INTERNAL_RESET_LAST_INFO_WARN_MESSAGES;
        if (cmd->StepMode == STEP_MODE_EXACT)
            *errorOut = ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_EXACT;
        else if (cmd->StepMode == STEP_MODE_BLENDING)
            *errorOut = ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_BLENDING;
        else if (cmd->StepMode > STEP_MODE_EXACT)
            *errorOut = ERROR_CMD_SPECIFIC_INVALID_PARAMETER_STEP_MODE;

        // Rising edge of hold-to-run. Only a press that really continues an interrupted sequence
        // sets isHoldToRunValid.
        if (cmd->HoldToRun && memory.wasHoldToRunPressed != 1) {
            if (hfsm.rcPowerState == RA_POWER_NOT_ENABLED)
                *errorOut = ERROR_CMD_SPECIFIC_CONTINUE_NOT_ENABLED;
            else if (state->taskManager.sequencing.sequence.activeSequence == 0 &&
                     state->taskManager.sequencing.path.isLeft)
                *errorOut = ERROR_CMD_SPECIFIC_CONTINUE_NOT_ON_PATH;
            else if (ActiveSequenceHasCommand(state) && hfsm.rcSequenceState == RA_SEQ_INTERRUPT_ACTIVE) {
                memory.isHoldToRunValid = 1;
                ContinueSequence(LINE_HOLD_TO_RUN_CONTINUE);
            }
        }
        // Falling edge. The sequence is interrupted only if the matching press had continued it
        // and it is not interrupted already; the mark is then cleared, so the next release needs a
        // new valid press.
        if (!cmd->HoldToRun && memory.wasHoldToRunPressed != 0) {
            if (memory.isHoldToRunValid && ActiveSequenceHasCommand(state) &&
                hfsm.rcSequenceState != RA_SEQ_INTERRUPT_ACTIVE)
                InterruptSequence(LINE_HOLD_TO_RUN_INTERRUPT);
            memory.isHoldToRunValid = 0;
        }
        if (cmd->ManualStep && memory.wasManualStepActive != 1) {
            if (state->operationMode == 4)
                *errorOut = ERROR_CMD_SPECIFIC_MANUAL_STEP_NOT_ALLOWED_IN_AUTO_EXT;
            else if (!state->sequenceExecutionSingleStep)
                *errorOut = ERROR_CMD_SPECIFIC_MANUAL_STEP_ONLY_ALLOWED_IN_WHEN_STEPMODE_IS_ACTIVE;
            else if (hfsm.rcPowerState == RA_POWER_NOT_ENABLED)
                *errorOut = ERROR_MANUAL_START_WITH_ROBOT_DISABLED;
            else if (hfsm.rcSequenceState == RA_SEQ_INTERRUPT_ACTIVE)
                ContinueSequence(LINE_MANUAL_STEP_CONTINUE);
        }
    }
    // Remembered even when nothing changed or an error was passed in, so an edge arriving together
    // with an error is used up and does not act on a later call.
    memory.wasHoldToRunPressed = cmd->HoldToRun;
    memory.wasManualStepActive = cmd->ManualStep;
    memory.lastStepMode = cmd->StepMode;
}

// ---- group control ---------------------------------------------------------

void mox_group_stop_funs(int, LRob_typeServerCmdGroupStop *, LRob_typeServerRspGroupStop *, int *error_code)
{
    *error_code = mox_check_op_mode();
    if (*error_code != 0) return;
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    // Set before the stop goes out, so the kind of stop is already recorded when its effect shows.
    // mox_group_pause_funs does the same with its own value.
    __atomic_store_n(&data_reserve::instance()->m_stopType, MOX_CMD_STOP_INTERRUPT_STOP, __ATOMIC_SEQ_CST);
    *error_code = kxRCIHalStop();
}

// Interrupt and continue both pick their m_interrupt_id slot through this mapping, so a continue
// finds the id its interrupt saved as long as the active sequence is the same.
static int ActiveSequenceIndex(const char *name)
{
    LRob_typeSystemState states;
    pvl_get_system_state(&states);
    int active = states.taskManager.sequencing.sequence.activeSequence;
    CLog(&kxpvl_logger, "%s, states.taskManager.sequencing.sequence.activeSequence:%d\r\n", name, active);
    return active == 1 ? 1 : 0;
}

void mox_group_pause_funs(int, LRob_typeServerCmdGroupInterrupt *, LRob_typeServerRspGroupInterrupt *)
{
    __atomic_store_n(&data_reserve::instance()->m_stopType, MOX_CMD_STOP_INTERRUPT_INTTERRUPT, __ATOMIC_SEQ_CST);
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    CLog(&logger, "%s\r\n", __func__);
    int rc = kxRCIHalInterrupt();
    // A failed interrupt is an error of the move it should have held.
    if (rc != 0) mox_set_robot_motion_state_2(LRob_typeServerMotionStateError, rc, 0);
    int k = ActiveSequenceIndex(__func__);
    cmdQueue *q = cmdQueue::instance();
    pthread_mutex_lock(&q->m_lock);
    // Remembers which motion was held. With motion 7 current, the slot holds 7 until a continue
    // marks entry 7 for sending again and resets the slot to 0.
    q->m_interrupt_id[k] = q->m_current_motionid;
    pthread_mutex_unlock(&q->m_lock);
}

// Lets the sender send the entry of id again; the caller holds the lock.
static void MarkNotSent(cmdQueue *q, int id)
{
    // The range check also covers 0, the value of an empty interrupt slot, which therefore marks
    // nothing.
    if (id >= 1 && id <= MOX_CMD_ID_MAX) q->m_cmdQue[id].isTransefered = false;
}

void mox_group_continue_funs(int, LRob_typeServerCmdGroupContinue *, LRob_typeServerRspGroupContinue *,
                             int *error_code)
{
    *error_code = mox_check_op_mode();
    if (*error_code != 0) return;
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    cmdQueue *q = cmdQueue::instance();
    pthread_mutex_lock(&q->m_lock);
    // Both the current motion and the interrupted one are marked before the controller is told to
    // continue. The lock is released in between, so it is not held while the system state is read
    // and logged.
    MarkNotSent(q, q->m_current_motionid);
    pthread_mutex_unlock(&q->m_lock);
    int k = ActiveSequenceIndex(__func__);
    pthread_mutex_lock(&q->m_lock);
    MarkNotSent(q, q->m_interrupt_id[k]);
    q->m_interrupt_id[k] = 0;
    pthread_mutex_unlock(&q->m_lock);
    *error_code = kxRCIHALContinue();
}

// ---- jogs ------------------------------------------------------------------

// The twelve robot direction bits (X/J1 .. RZ/J6, both ways); the external
// axes do not count.
static unsigned RobotJogBits(const LRob_typeServerRobotJogControl &c)
{
    // Joins the first byte with the low nibble of the second: bytes 0x01 and 0x12 give 0x201, the
    // upper nibble being dropped. A change in the external axes alone thus leaves the result equal
    // and never triggers a stop.
    uint8_t raw[3];
    memcpy(raw, &c, sizeof raw);
    return raw[0] | ((raw[1] & 0x0F) << 8);
}

// The jog executors have no error code parameter, so a refusal is reported as the error state of
// the command's own motion.
static void RefuseJog(int cmdid, int code)
{
    mox_set_robot_motion_state_1(cmdid, LRob_typeServerMotionStateError, code, 0);
}

// Common path of the three jogs. A release (no robot bits) sends the stop text, a changed
// direction stops the old jog first, and both then go on to queue the command like a fresh jog.
// Any refusal returns before queueing.
static void Jog(const char *name, int cmdid, LRob_typeServerCmdMoveJog *cmd, int stopId, const char *stopText)
{
    CLog(&kxpvl_logger, "%s\r\n", name);
    MOXVAR_CMD_INFO_STRUCT entry;
    memset(&entry, 0, sizeof entry);
    entry.cmdid = static_cast<uint8_t>(cmdid);
    entry.cmdtyp = MOX_CMD_MOTION_TYPE_MOVE_JOG;

    unsigned bits = RobotJogBits(cmd->JogControl);
    if (bits == 0) {
        // Release: stop the jog with the text of its kind.
        preJogControl = cmd->JogControl;
        int code = mox_check_cmd_link();
        if (code == 0) code = mox_check_status_link();
        if (code == 0) code = mox_check_op_mode();
        if (code == 0 && socket_enquene(&socket_cmd, stopId, stopText, 0) < 0) code = SEND_JOG_CMD_ERR;
        if (code != 0) {
            RefuseJog(cmdid, code);
            return;
        }
        __atomic_store_n(&m_robot_ctrl_param.stopJogFlag, 1, __ATOMIC_SEQ_CST);
    }
    // After a release this is 0, because preJogControl was just overwritten, so no second stop is
    // sent. Going from 0x001 to 0x002 does enter the branch; repeating 0x001 does not.
    unsigned before = RobotJogBits(preJogControl);
    if (bits != before && before != 0) {
        // A new direction: the old jog stops before the new one starts.
        preJogControl = cmd->JogControl;
        if (socket_enquene(&socket_cmd, STOP_JOG_ID, "STOPJOG", 0) < 0) {
            RefuseJog(cmdid, SEND_JOG_CMD_ERR);
            return;
        }
        __atomic_store_n(&m_robot_ctrl_param.stopJogFlag, 1, __ATOMIC_SEQ_CST);
        SleepMs(10);
    }
    preJogControl = cmd->JogControl;
    if (cmdid >= 1 && cmdid <= MOX_CMD_ID_MAX) {
        data_reserve *ds = data_reserve::instance();
        pthread_mutex_lock(&ds->m_lock);
        // The record is stored before the entry is queued, so whoever picks up the entry finds its
        // jog data in place. Ids outside 1 to MOX_CMD_ID_MAX are neither stored nor queued.
        ds->m_jog[cmdid] = *cmd;
        pthread_mutex_unlock(&ds->m_lock);
        cmdQueue::instance()->en_queue(cmdid, entry);
    }
    // Only the low nibble carries the mode, so 0x21 counts as 1. The clearing comes after en_queue
    // and spares this cmdid, which keeps the new jog while everything buffered before it is
    // dropped.
    int mode = cmd->Header.Reserved_ExecutionMode & 0x0F;
    if (mode == MOX_EXECMODE_PRIM_SEQ_BUFFER_ABORT || mode == MOX_EXECMODE_SEC_SEQ_BUFFER_ABORT) {
        cmdQueue::instance()->clear_allcmd_except_currentid(cmdid);
        kxRCIHalStop();
        CLog(&kxpvl_logger, "%s,line:%d\r\n", name, __LINE__);
    }
}

void mox_move_linear_relative_funs(int cmdid, LRob_typeServerCmdMoveJog *cmd, LRob_typeServerRspMoveJog *)
{
    // Cartesian jogs in the base stop with STOPLINE, in a work piece with
    // STOPWORKPIECE.
    if (cmd->CoordSystem.FrameNo == 0)
        Jog(__func__, cmdid, cmd, STOP_LINE_ID, "STOPLINE");
    else
        Jog(__func__, cmdid, cmd, STOP_WORKPIECE_ID, "STOPWORKPIECE");
}

void mox_move_joint_relative_funs(int cmdid, LRob_typeServerCmdMoveJog *cmd, LRob_typeServerRspMoveJog *)
{
    Jog(__func__, cmdid, cmd, STOP_JOG_ID, "STOPJOG");
}

// Like the other two jogs, this differs only in the stop id and text, which Jog uses on release.
void mox_move_linear_relative_tools_funs(int cmdid, LRob_typeServerCmdMoveJog *cmd, LRob_typeServerRspMoveJog *)
{
    Jog(__func__, cmdid, cmd, STOP_TOOL_ID, "STOPTOOL");
}

}  // namespace plcbridge
