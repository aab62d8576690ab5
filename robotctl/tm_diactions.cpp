// Actions of the configured cabinet and tool inputs and of the safety
// inputs: input edges become queued START, PAUSE and RESUME records, a
// generated MoveJ home, mode toggles or the program stop sequence.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "basetools/myqueue_command.h"
#include "basetools/sharedword.h"
#include "exthal/msg_queue_ops.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "robotctl/tm_services.h"

namespace {

// Cycles of 10 ms between enabling the drives and switching to automatic
// mode (500 ms), counted down by the cycle instead of sleeping in it.
constexpr int kModeToggleWaitCycles = 50;

// Edge copies kept as statics (the others are fields of tmb), each with its
// first-call flag.
struct Edge {
    // False until the first sample, so an input that is already 1 at start-up does not count as a
    // rise.
    bool seen;
    uint8_t last;
};

struct DIState {
    Edge start, stop, startStop, pauseResume, mainStart, phome, axleMode, ctrlMode;
    Edge safety0, safety1, emStop1, emStop2, reduce3;
    Edge axlePause, axleResume, axleStart, axleStop, axlePauseResume, axleStartStop;
    Edge startConfirm, programState;
    bool extSeen;
    uint8_t lastExt[32];
    int modeToggleWait;  // cycles left before automatic mode; 0 none pending
};
DIState d;

// 1 on a rise, -1 on a fall, 0 otherwise; the first call only stores.
int edgeOf(Edge &e, uint8_t now)
{
    int change = 0;
    if (e.seen) {
        // Only exact 0 and 1 make an edge: 0 to 2 reports nothing but is stored, and a later 2 to
        // 1 is no rise either.
        if (e.last == 0 && now == 1) change = 1;
        else if (e.last == 1 && now == 0) change = -1;
    }
    e.seen = true;
    e.last = now;
    return change;
}

bool safetyStopActive(void)
{
    return SharedLoad(tmb.safety_stop0_state) || SharedLoad(tmb.safety_stop1_state);
}

void randomHead(char *head, size_t size) { snprintf(head, size, "%u", (unsigned)(rand() & 0xFF)); }

// A request the cycle raises itself: its answer goes to nobody.
COMMAND_INTERACTION freshRecord(int type, const char *text)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = CMD_SRC_INTERNAL;
    cmd.nType = type;
    randomHead(cmd.msghead, sizeof cmd.msghead);
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", text);
    // Measured on the stored text, so a text cut by snprintf gets its real length.
    cmd.nMsglen = (int)strlen(cmd.msgcontent);
    return cmd;
}

void queueInstant(int type, const char *text)
{
    COMMAND_INTERACTION cmd = freshRecord(type, text);
    pthread_mutex_lock(&g_Thread.mutexCmd_Inst);
    enQueue_Command(&g_Qinstcmd, cmd);
    pthread_mutex_unlock(&g_Thread.mutexCmd_Inst);
}

void queueStart(void) { queueInstant(INST_CMD_START, "START"); }
void queuePause(void) { queueInstant(INST_CMD_PAUSE, "PAUSE"); }
void queueResume(void) { queueInstant(INST_CMD_RESUME, "RESUME"); }

void refusalNotice(int code)
{
    COMMAND_INTERACTION notice = freshRecord(FBK_CMD_LUAERROR, "");
    notice.CmdSrc = TASK_MSG_TYPE_8060;  // a notice to the web channel
    notice.nState = code;
    // Code 98 gives the text "98,0"; the length is taken again because freshRecord measured an
    // empty text.
    snprintf(notice.msgcontent, sizeof notice.msgcontent, "%d,0", code);
    notice.nMsglen = (int)strlen(notice.msgcontent);
    send_reply_cmd(&notice);
}

// Rise and fall actions of one input, both only without a safety stop.
void edgeAction(Edge &e, uint8_t now, void (*rise)(void), void (*fall)(void))
{
    // The edge is taken before the safety gate, so a rise during a safety stop is used up: an
    // input still at 1 when the stop ends starts nothing until it falls and rises again.
    const int change = edgeOf(e, now);
    if (safetyStopActive()) return;
    if (change == 1 && rise != nullptr) rise();
    if (change == -1 && fall != nullptr) fall();
}

void mainProgramStart(void)
{
    FILEINFO info;
    memset(&info, 0, sizeof info);
    get_luafile_info(&info);
    // Without autoload the file information and the command queue stay as they are; notice 98 goes
    // out instead.
    if (info.autoload_flag != 1) {
        refusalNotice(98);
        return;
    }
    info.enbled = 3;
    // The copy takes sizeof filename bytes, which may carry no terminator, hence the zero in the
    // last place.
    memcpy(info.filename, info.default_prog_name, sizeof info.filename);
    info.filename[sizeof info.filename - 1] = '\0';
    // Stored before START is queued, so that the start finds the new program name.
    set_luafile_info(&info);
    queueStart();
}

void moveHome(void)
{
    char text[512];
    // A nonzero result means no usable move text: notice 100 goes out and nothing is queued.
    if (jtcHomeMoveText(text, sizeof text) != 0) {
        refusalNotice(100);
        return;
    }
    COMMAND_INTERACTION cmd = freshRecord(MOVE_CMD_MOVEJ, text);
    pthread_mutex_lock(&g_Thread.mutexCmd_Seq);
    enQueue_Command(&g_Qseqcmd, cmd);
    pthread_mutex_unlock(&g_Thread.mutexCmd_Seq);
}

void modeToggle(void)
{
    // Ignored, not postponed, while either interpreter is busy; the edge is already used up.
    if (LuaFile_state != 0 || LuaCmd_state != 0) return;
    int mode = 0, run = 0;
    jmcGetRobotMode(&mode);
    jmcGetRobotStatus(&run);
    if (mode == 0) {
        if (LuaFile_state != 0 || run == 2) {
            jtmProgramStop();
            jmcStopAxleLEDColour();
        }
        // Drops a pending switch to automatic, or the countdown would undo the change to mode 1
        // shortly after.
        d.modeToggleWait = 0;
        jmcSetRobotMode(1);
    } else if (mode == 1) {
        int enabled = 0;
        jmcGetEnableDone(&enabled);
        if (enabled) {
            jmcSetRobotMode(0);
        } else {
            jmcEnable();
            // The mode stays 1 for now; jtmModeToggleStep switches to 0 on its 50th call from
            // here.
            d.modeToggleWait = kModeToggleWaitCycles;
        }
    }
}

void safetyStop(void)
{
    // A nonzero value means that this function leaves the program alone; 0 runs the stop sequence.
    uint8_t pause = 0;
    jmcGetSafetyStopPause(&pause);
    if (pause == 0) jtmProgramStop();
}

}  // namespace

// All-zero is the start state: every input counts as not yet seen and a pending mode switch is
// dropped.
void DIActionStateReset(void) { memset(&d, 0, sizeof d); }

void jtmModeToggleStep(void)
{
    if (d.modeToggleWait == 0) return;
    if (--d.modeToggleWait == 0) jmcSetRobotMode(0);
}

void DICfgStartProg(void) { edgeAction(d.start, tmb.di_config_status_start, queueStart, nullptr); }
void DICfgStopProg(void) { edgeAction(d.stop, tmb.di_config_status_stop, jtmProgramStop, nullptr); }
void DICfgStartStopProg(void)
{
    // The level rules the program: going to 1 starts it, going to 0 stops it.
    edgeAction(d.startStop, tmb.di_config_status_startstop, queueStart, jtmProgramStop);
}
void DICfgPauseResumeProg(void)
{
    // Rise pauses, fall resumes; a fall during a safety stop is lost, so no RESUME follows when
    // the stop ends.
    edgeAction(d.pauseResume, tmb.di_config_status_pauseresume, queuePause, queueResume);
}
void DICfgAxleStartControl(void) { edgeAction(d.axleStart, tmb.di_config_axle_start, queueStart, nullptr); }
void DICfgAxleStopControl(void) { edgeAction(d.axleStop, tmb.di_config_axle_stop, jtmProgramStop, nullptr); }
void DICfgAxleStartStopControl(void)
{
    edgeAction(d.axleStartStop, tmb.di_config_axle_startstop, queueStart, jtmProgramStop);
}
void DICfgAxlePauseControl(void) { edgeAction(d.axlePause, tmb.di_config_axle_pause, queuePause, nullptr); }
void DICfgAxleResumeControl(void) { edgeAction(d.axleResume, tmb.di_config_axle_resume, queueResume, nullptr); }
void DICfgAxlePauseResumeControl(void)
{
    edgeAction(d.axlePauseResume, tmb.di_config_axle_pauseresume, queuePause, queueResume);
}
void jtmDICfgMainProgramStart(void)
{
    edgeAction(d.mainStart, tmb.di_config_status_main_start, mainProgramStart, nullptr);
}
void DICfgMoveToPhome(void) { edgeAction(d.phome, tmb.di_config_status_phome, moveHome, nullptr); }
void DICfgAxleModeControl(void) { edgeAction(d.axleMode, tmb.di_config_axle_status_mode, modeToggle, nullptr); }
void DICfgCtrlModeControl(void) { edgeAction(d.ctrlMode, tmb.di_config_ctrl_status_mode, modeToggle, nullptr); }
void ReduceMode3StateProc(void) { edgeAction(d.reduce3, tmb.ReduceMode3State, jtmProgramStop, nullptr); }

// A safety stop acts on its own rise, so no safety-stop gate here.
void SafetyStopSig0Proc(void)
{
    if (edgeOf(d.safety0, tmb.safety_stop0_state) == 1) safetyStop();
}
void SafetyStopSig1Proc(void)
{
    if (edgeOf(d.safety1, tmb.safety_stop1_state) == 1) safetyStop();
}

// Configured e-stop inputs stop the program also during a safety stop.
void SafetyEmStopSig0Proc(void)
{
    if (edgeOf(d.emStop1, tmb.di_config_EmergencyStopIn1State) == 1) jtmProgramStop();
}
void SafetyEmStopSig1Proc(void)
{
    if (edgeOf(d.emStop2, tmb.di_config_EmergencyStopIn2State) == 1) jtmProgramStop();
}

void jtmDICfgStartConfirm(void)
{
    if (tmb.isConfigStartConfirm != 1) {
        // While unconfigured, the flag is held at 0 and the first-call mark is cleared, so
        // switching the function on with the input at 1 does not start the program.
        SharedStore(tmb.StartConfirmFlag, 0);
        d.startConfirm.seen = false;
        return;
    }
    const bool first = !d.startConfirm.seen;
    // This edge keeps its last level in tmb, not in Edge::last; Edge lends only the first-call
    // mark.
    const bool rise = !first && tmb.lastStartConfirmState == 0 && tmb.StartConfirmState == 1;
    d.startConfirm.seen = true;
    // Stored before the gate below, so a confirmation during a safety stop is not made up for
    // later.
    tmb.lastStartConfirmState = tmb.StartConfirmState;
    if (rise && !safetyStopActive()) {
        // Raised before START is queued, so whoever handles the record finds the confirmation.
        SharedStore(tmb.StartConfirmFlag, 1);
        queueStart();
    }
}

void CollisionLevelResume(void)
{
    const bool first = !d.programState.seen;
    d.programState.seen = true;
    // Only a change straight from 2 to 1 resumes the collision level; 2 to 0 to 1 does not.
    if (!first && tmb.lastLuaProgramState == 2 && tmb.LuaProgramState == 1) jmcCollisionLevelResume();
    tmb.lastLuaProgramState = tmb.LuaProgramState;
}

void jtmQueueInstant(int type, const char *text) { queueInstant(type, text); }

void jtmQueueSequential(int type, const char *text)
{
    COMMAND_INTERACTION cmd = freshRecord(type, text);
    pthread_mutex_lock(&g_Thread.mutexCmd_Seq);
    enQueue_Command(&g_Qseqcmd, cmd);
    pthread_mutex_unlock(&g_Thread.mutexCmd_Seq);
}

void SendSignalToTeachPendant(int type, int state, int channel)
{
    COMMAND_INTERACTION notice;
    memset(&notice, 0, sizeof notice);
    notice.nType = type;
    notice.nState = state;
    notice.CmdSrc = channel;
    randomHead(notice.msghead, sizeof notice.msghead);
    send_reply_cmd(&notice);
}

void AxleExtDIRoutine(void)
{
    if (d.extSeen) {
        // Inputs 0 to 10 raise notices with states 20 to 30, input 3 for example 23; the rest of
        // the 32 is only stored.
        for (int i = 0; i <= 10; ++i) {
            if (d.lastExt[i] == 0 && tmb.axleExtDI[i] == 1) {
                // The two channels are tested apart, so with both connected each gets its own
                // notice, and with none the rise is lost.
                if (tmb.webcmd_bconnect == 1) SendSignalToTeachPendant(FBK_CMD_PBTNBOX, 20 + i, 2);
                if (tmb.tpcmd_bconnect == 1) SendSignalToTeachPendant(FBK_CMD_PBTNBOX, 20 + i, 1);
            }
        }
    }
    d.extSeen = true;
    memcpy(d.lastExt, tmb.axleExtDI, sizeof d.lastExt);
}
