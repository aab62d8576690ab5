// Function inputs of the 10 ms task cycle: Modbus function and DO coils, the
// control-box error-reset and mode inputs and the tool-end IO word, turned
// into commands on their edges.

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "basetools/myqueue_command.h"
#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtccontroller.h"
#include "cmdiface/taskmodules/jtccontroller_testhooks.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "cmdiface/taskmodules/jtcstatisticstime.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalintf.h"
#include "exthal/kxexhalThread.h"
#include "exthal/msg_queue_ops.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

// Samples the Modbus coils, control-box inputs and tool-end word once per task cycle and turns
// their changes into commands. jtcFuncDIDetect drives it: it fills the current records, calls the
// detectors, and copies current to old at the end, so an edge is seen in exactly one cycle.
// Detectors mostly do not act on the arm themselves but queue a record or set a flag that others
// serve. During a safety stop the detectors are skipped, while the clock and the emergency-stop
// and collision checks go on.
ROBOT_FUNCDISTATE mdbsSlaveDIState, mdbsSlaveOldDIState, ctrlBoxCIState, ctrlBoxOldCIState;
AXLE_IOTOOL_STATE axleIOToolState, axleIOToolOldState;
int clockCount = 0;

namespace {

// DIDetectInit stays 0 until a first cycle without a safety stop has recorded the levels.
// updata_flag at 0 makes jtcModeControlDIDetect apply the mode level even though it has not
// changed.
uint8_t DIDetectInit = 0;
uint8_t updata_flag = 0;
uint8_t oldModeLevel = 0;

const char kHandProgram[] = "/usr/local/etc/controller/lua/KxHandShank.lua";

bool rising(uint8_t now, uint8_t before) { return now == 1 && before == 0; }
bool falling(uint8_t now, uint8_t before) { return now == 0 && before == 1; }

#define RISE(field) rising(mdbsSlaveDIState.field, mdbsSlaveOldDIState.field)
#define FALL(field) falling(mdbsSlaveDIState.field, mdbsSlaveOldDIState.field)
#define TOOL_RISE(field) rising(axleIOToolState.field, axleIOToolOldState.field)

bool interpreterRunning(void)
{
    uint8_t file = 0, cmd = 0;
    jciGetLuaFileInterpreterState(&file);
    jciGetLuaCmdInterpreterState(&cmd);
    return file == 1 || cmd == 1;
}

// A record the controller raises itself; a request (source CMD_SRC_INTERNAL)
// answers nobody, a notice goes to the web channel.
COMMAND_INTERACTION generatedRecord(int source, int type, const char *text)
{
    // Cleared first, so fields not set below, such as nState, go out as 0. The random head lies
    // between 0 and 255 and may repeat, so it cannot identify a record.
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = source;
    cmd.nType = type;
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", text);
    cmd.nMsglen = (int32_t)strlen(cmd.msgcontent);
    snprintf(cmd.msghead, sizeof cmd.msghead, "%d", rand() % 256);
    return cmd;
}

int queueUnder(LiQueue_Command *queue, pthread_mutex_t *mutex, const COMMAND_INTERACTION &cmd)
{
    // The record is complete before the lock is taken, so the mutex is held for the enqueue alone.
    pthread_mutex_lock(mutex);
    int rc = enQueue_Command(queue, cmd);
    pthread_mutex_unlock(mutex);
    return rc;
}

// Has to run after the detectors and on each way out of jtcFuncDIDetect that follows the sampling;
// without it the same edge would fire again in the next cycle.
void copyOld(void)
{
    mdbsSlaveOldDIState = mdbsSlaveDIState;
    ctrlBoxOldCIState = ctrlBoxCIState;
    axleIOToolOldState = axleIOToolState;
}

void startHandProgram(void)
{
    FILEINFO *info = GetFileInfo();
    memset(info->filename, 0, sizeof info->filename);
    snprintf(info->filename, sizeof info->filename, "%s", kHandProgram);
    jtcQueueInstCommand(INST_CMD_START, "START");
}

}  // namespace

int jtcQueueInstCommand(int type, const char *text)
{
    return queueUnder(&g_Qinstcmd, &GetThreadMutrex()->mutexCmd_Inst, generatedRecord(CMD_SRC_INTERNAL, type, text));
}

int jtcQueueSeqCommand(int type, const char *text)
{
    return queueUnder(&g_Qseqcmd, &GetThreadMutrex()->mutexCmd_Seq, generatedRecord(CMD_SRC_INTERNAL, type, text));
}

int jtcQueueLuaErrorReply(int state)
{
    char text[16];
    // State 98 goes out as the text "98,0" with nState 98.
    snprintf(text, sizeof text, "%d,0", state);
    COMMAND_INTERACTION reply = generatedRecord(TASK_MSG_TYPE_8060, FBK_CMD_LUAERROR, text);
    reply.nState = state;
    return queueUnder(&g_Qsendcmd, &GetThreadMutrex()->mutexSendCmd, reply);
}

int jtcArmMayChangeMode(void) { return jmcCmdQueueIsFree() && jmcIdelState() && jmcExAxisIdelState(); }

void jtcRequestModeSwitch(void)
{
    if (jmcDragState() != 0 || !jtcArmMayChangeMode()) return;
    uint8_t safetyStopMode = 0, pendant = 0;
    jciGetSafetyStopMode(&safetyStopMode);
    jciGetTeachingPendantState(&pendant);
    // In safety-stop modes 1 and 2 a non-zero pendant state blocks the switch; in other modes the
    // pendant has no say.
    if ((safetyStopMode == 1 || safetyStopMode == 2) && pendant != 0) return;
    jciSetRobotModeSwitch(1);
}

void jtcAxleIOToolDecode(uint32_t word, AXLE_IOTOOL_STATE *s)
{
    // Bit order of the handle's word; bit 15 is the parameter button and
    // bit 25 the start point.
    uint8_t *const bits[26] = {&s->clearLuaState,      &s->saveLuaState,     &s->addSafePoint,
                               &s->addLINState,        &s->addARCMState,     &s->addARCEState,
                               &s->modeChangeState,    &s->startPauseState,  &s->dragState,
                               &s->pointWeldState,     &s->addWeaveStartState, &s->addWeaveEndState,
                               &s->jogXPlusState,      &s->jogXMinusState,   &s->jogYPlusState,
                               &s->paramChangeState,   &s->jogYMinusState,   &s->jogZPlusState,
                               &s->jogZMinusState,     &s->jogRXPlusState,   &s->jogRXMinusState,
                               &s->jogRYPlusState,     &s->jogRYMinusState,  &s->jogRZPlusState,
                               &s->jogRZMinusState,    &s->addStartPoint};
    // The table order sets the bit numbers and differs from the field order of the struct. A word
    // of 0x100 sets only dragState, entry 8. Bits 26 to 31 are ignored.
    for (int i = 0; i < 26; i++) *bits[i] = (uint8_t)((word >> i) & 1u);
}

int jtcPauseDIDetect(void)
{
    if (RISE(pauseState) && interpreterRunning()) jtcQueueInstCommand(INST_CMD_PAUSE, "PAUSE");
    return 0;
}

int jtcResumeDIDetect(void)
{
    if (RISE(resumeState)) jtcQueueInstCommand(INST_CMD_RESUME, "RESUME");
    return 0;
}

int jtcStartDIDetect(void)
{
    // The coil starts whatever program is already selected in the file record; the tool button
    // below selects its own.
    if (RISE(startState)) jtcQueueInstCommand(INST_CMD_START, "START");
    if (TOOL_RISE(startPauseState)) {
        STATUS_FBK status;
        jmcReadStatus(&status);
        uint8_t file = 0, cmd = 0;
        jciGetLuaFileInterpreterState(&file);
        jciGetLuaCmdInterpreterState(&cmd);
        // This button is a toggle shared with jtcStopDIDetect. With both interpreters at 0 and run
        // mode 1, a press starts the hand program here; while one of them runs, the same edge
        // queues STOP there.
        if (status.runMode == 1 && file == 0 && cmd == 0) startHandProgram();
    }
    return 0;
}

int jtcStopDIDetect(void)
{
    if ((RISE(stopState) || TOOL_RISE(startPauseState)) && interpreterRunning())
        jtcQueueInstCommand(INST_CMD_STOP, "STOP");
    return 0;
}

int jtcHomeMoveText(char *text, size_t size)
{
    uint8_t flag = 0;
    double joints[6] = {0};
    jmcGetOrigin(&flag, joints);
    // Leaves text untouched when no home is set, so callers must look at the result before they
    // queue it.
    if (flag != 1) return -1;
    ROBPOS pos;
    memset(&pos, 0, sizeof pos);
    pos.isAxisPos = 1;
    pos.j1 = (float)joints[0];
    pos.j2 = (float)joints[1];
    pos.j3 = (float)joints[2];
    pos.j4 = (float)joints[3];
    pos.j5 = (float)joints[4];
    pos.j6 = (float)joints[5];
    EXAXIS_POS ex;
    memset(&ex, 0, sizeof ex);
    // Fills in the a1 to a6 and external-axis values that go into the text; both records were
    // cleared before, and the joints must already be in pos.
    jmcJointTOCartTCF(&pos, &ex);
    int tool = 0, workPiece = 0;
    jmcGetToolNum(&tool);
    jmcGetWorkPieceNum(&workPiece);
    snprintf(text, size, "MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,100,100,50,%f,%f,%f,%f,0,0,0,0,0,0,0,0)",
             joints[0], joints[1], joints[2], joints[3], joints[4], joints[5], pos.a1, pos.a2, pos.a3, pos.a4, pos.a5,
             pos.a6, tool, workPiece, ex.exAxisPos[0], ex.exAxisPos[1], ex.exAxisPos[2], ex.exAxisPos[3]);
    return 0;
}

int jtcMoveToOriginDIDetect(void)
{
    if (!RISE(moveToOriginState)) return 0;
    char text[512];
    if (jtcHomeMoveText(text, sizeof text) != 0)
        jtcQueueLuaErrorReply(100);
    else
        jtcQueueSeqCommand(MOVE_CMD_MOVEJ, text);
    return 0;
}

int jtcModeChangeDIDetect(void)
{
    if (RISE(modeChangeState) || TOOL_RISE(modeChangeState)) jtcRequestModeSwitch();
    return 0;
}

int jtcModeControlDIDetect(void)
{
    uint8_t configured = 0, level = 0;
    jmcGetModeControlLevelState(&configured, &level);
    ctrlBoxCIState.modeChangeState2 = level;
    if (configured == 1) {
        // The first call after a reset of updata_flag applies the level as it stands, later ones
        // only a change. With the input at 1 from the start, level 1 is therefore set without an
        // edge.
        if (updata_flag == 0) {
            jtcSetMode((char)level);
            updata_flag = 1;
        } else if (level != oldModeLevel) {
            jtcSetMode((char)level);
        }
    }
    // Updated here and not in copyOld, so a level changed during a safety stop, when this function
    // is skipped, is still noticed afterwards.
    oldModeLevel = level;
    // A level that waits for an idle arm, or the delay after enabling.
    jtcModeInputStep();
    return 0;
}

int jtcUpdataFlag(void)
{
    // Makes the next jtcModeControlDIDetect apply the present level again, changed or not.
    updata_flag = 0;
    return 0;
}

int jtcStartMainProgramDIDetect(void)
{
    if (!RISE(startMainProgramState)) return 0;
    FILEINFO *info = GetFileInfo();
    if (info->autoload_flag == 1) {
        // The START record has no program name, so the selection must be in place before it is
        // queued.
        info->enbled = 3;
        memset(info->filename, 0, sizeof info->filename);
        snprintf(info->filename, sizeof info->filename, "%s", info->default_prog_name);
        jtcQueueInstCommand(INST_CMD_START, "START");
    } else {
        jtcQueueLuaErrorReply(98);
    }
    return 0;
}

int jtcReduceMode1DIDetect(void)
{
    if (RISE(reduceMode1State)) jmcSetModbusTCPReduceMode1State(1);
    if (FALL(reduceMode1State)) jmcSetModbusTCPReduceMode1State(0);
    return 0;
}

int jtcReduceMode2DIDetect(void)
{
    if (RISE(reduceMode2State)) jmcSetModbusTCPReduceMode2State(1);
    if (FALL(reduceMode2State)) jmcSetModbusTCPReduceMode2State(0);
    return 0;
}

int jtcReduceMode3DIDetect(void)
{
    if (RISE(reduceMode3State)) {
        jmcSetModbusTCPReduceMode3State(1);
        SetLuaState(1);
        // Raised under their lock, as a client's stop raises them: a stop's
        // withdrawal and the cycle's serving meet all of them or none. The
        // cycle waits here only while a stop raises or withdraws its own.
        jciStopRequestsLock();
        jciSetStopState(1);
        TCP_SocketClose();
        DropQueuedCommands();
        jciSetLuaFileInterpreterCmd(1);
        jciSetLuaCmdInterpreterCmd(1);
        jciStopRequestsUnlock();
        // Lets the requests take effect before the motion is stopped. The task cycle itself sleeps
        // here, for the length of two 10 ms periods.
        usleep(20 * 1000);
        jmcStop();
        jmcResetDOSignal();
    }
    // Release only clears the reduce state. The SetLuaState(1) of the rising edge stays until
    // something else lifts it, such as the error reset below.
    if (FALL(reduceMode3State)) jmcSetModbusTCPReduceMode3State(0);
    return 0;
}

void *jtcResetGripperErrorThread(void *)
{
    Write_Log(2, "jtcResetGripperErrorThread is %d", (int)syscall(SYS_gettid));
    kxHalSetGripperErrorZero();
    return nullptr;
}

int jtcResetAllErrorDIDetect(void)
{
    if (!RISE(resetAllErrorState) && !rising(ctrlBoxCIState.resetAllErrorState, ctrlBoxOldCIState.resetAllErrorState))
        return 0;
    uint8_t errorFlag = 0;
    jmcResetAllError(&errorFlag);
    // As the reset commands do, the reset lifts the motion block a fault left
    // behind; a running interpreter lifts it itself when it ends.
    if (!interpreterRunning()) SetLuaState(0);
    // The gripper reset gets its own thread so that the task cycle does not wait for it. A result
    // of -1 concerns this thread alone; the errors have been reset by then.
    pthread_t tid;
    if (SysThreadCreate(&tid, "gripperreset", 1, 0, 1, jtcResetGripperErrorThread, nullptr) != 0) {
        Write_Log(4, "failed to create jtcResetGripperErrorThread");
        return -1;
    }
    return 0;
}

int jtcDOCtrlDIDetect(void)
{
    for (int i = 0; i < 16; i++) {
        // Writing on changes only leaves an output free for other users between two coil changes.
        // A coil already at 1 in the first sample does not switch its output.
        if (RISE(ctrlBoxDOState[i])) jmcDout(0, i, 1, 0, 0);
        if (FALL(ctrlBoxDOState[i])) jmcDout(0, i, 0, 0, 0);
    }
    for (int i = 0; i < 2; i++) {
        if (RISE(toolDOSate[i])) jmcAxleDout(0, i, 1, 0, 0);
        if (FALL(toolDOSate[i])) jmcAxleDout(0, i, 0, 0, 0);
    }
    return 0;
}

int jtcFuncDIDetect(void)
{
    jtcStatisticsTimeSetRunningState(0);
    jtcStatisticsTimeSetBreakdownState(0);

    uint8_t boxPresent = 0;
    jmcGetToolBoxTypeState(&boxPresent);
    if (boxPresent) {
        float version = 0;
        jtcGetBtnBoxVersion(&version);
        jtcBtnBoxGragModeDetect();
        // The cast cuts toward zero, so 2.7 gives 0.7, then 0, and counts as version 2, while 1.0
        // and 3.0 do not.
        if ((int)(version - 2) == 0) {
            jtcBtnBoxResetIPDetect();
            jtcBtnBoxCleanErrorDetect();
        }
    }
    // Raised before the safety-stop return below, so waits on the clock run on during a stop.
    SharedStore(clockCount, SharedLoad(clockCount) + 1);  // the task cycle counts, Lua waits read it
    jtcEmergencyStopDetect();
    jtcCollisionDetect();
    jtcDeviceFuncDetect();

    uint8_t coils[MODBUS_COILS_CTRL_DI_NUM];
    // After a failed read the last coil levels stay, so the outputs see no edge.
    if (jcmGetModbusSlaveDIStatus(MODBUS_COILS_CTRL_DI_START, MODBUS_COILS_CTRL_DI_NUM, coils) == 0) {
        memcpy(mdbsSlaveDIState.ctrlBoxDOState, coils, 16);
        memcpy(mdbsSlaveDIState.toolDOSate, coils + 16, 2);
    }
    uint8_t func[MODBUS_COILS_CTRL_FUNC_NUM];
    // Function coils that the call leaves unwritten read as 0, that is, released.
    memset(func, 0, sizeof func);
    jcmGetModbusSlaveDIStatus(MODBUS_COLIS_CTRL_FUNC_START, MODBUS_COILS_CTRL_FUNC_NUM, func);
    // Relies on the struct layout: the byte fields from pauseState on lie in coil order, so moving
    // one changes which coil does what. There are 12 bytes from there to the end, the most this
    // copy may fill.
    memcpy(&mdbsSlaveDIState.pauseState, func, MODBUS_COILS_CTRL_FUNC_NUM);

    jmcGetErrorResetState(&ctrlBoxCIState.resetAllErrorState);
    uint32_t word = 0;
    // A failed read counts as no tool button pressed.
    if (kxHalGetAxleToolIOValue(&word) != 0) word = 0;
    jtcAxleIOToolDecode(word, &axleIOToolState);

    uint8_t stop0 = 0, stop1 = 0;
    jmcGetSafetyStop0State(&stop0);
    jmcGetSafetyStop1State(&stop1);
    if (stop0 || stop1 || DIDetectInit == 0) {
        // Edges during a safety stop are dropped; the first sample only
        // records the levels.
        if (!stop0 && !stop1) DIDetectInit = 1;
        copyOld();
        return 0;
    }

    // Runs while axleIOToolOldState still holds the last cycle, as do the other detectors down to
    // copyOld.
    jtcGragModeChangeDetect();
    jtcPauseDIDetect();
    jtcResumeDIDetect();
    jtcStartDIDetect();
    jtcStopDIDetect();
    jtcMoveToOriginDIDetect();
    jtcModeChangeDIDetect();
    jtcModeControlDIDetect();
    jtcStartMainProgramDIDetect();
    jtcReduceMode1DIDetect();
    jtcReduceMode2DIDetect();
    jtcReduceMode3DIDetect();
    jtcResetAllErrorDIDetect();
    jtcDOCtrlDIDetect();
    jtcAxleIOToolLuaOperateDetect();
    jtcAxleIOToolJogDetect();
    jtcAxleIOToolParamChangeDetect();
    jtcAxleIOToolSetRobotState();
    jtcAxleIOToolPointWeldDetect();
    copyOld();
    return 0;
}

void jtcFuncDIResetForTest(void)
{
    memset(&mdbsSlaveDIState, 0, sizeof mdbsSlaveDIState);
    memset(&ctrlBoxCIState, 0, sizeof ctrlBoxCIState);
    memset(&axleIOToolState, 0, sizeof axleIOToolState);
    // With the current records at zero, this clears the old ones too, so no edge is left over.
    copyOld();
    DIDetectInit = 0;
    updata_flag = 0;
    oldModeLevel = 0;
    SharedStore(clockCount, 0);
}
