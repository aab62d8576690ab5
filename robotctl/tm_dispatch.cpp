// The three command dispatchers: each takes one queued record at a time,
// gates it against the robot and task state and runs or refuses it.

#include <stdio.h>
#include <string.h>

#include "basetools/myqueue_command.h"
#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal_types.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"

namespace {

// Types the sequential dispatcher runs before any gate.
const int kRunAtOnceTypes[] = {206, 230, 231, 247, 248, 303, 332, 423, 424, 620, 633, 664,
                               675, 680, 825, 855, 954, 955, 956, 957, 958, 959, 1139};

bool isRunAtOnce(int type)
{
    for (int t : kRunAtOnceTypes) {
        if (t == type) return true;
    }
    return false;
}

// Motion commands dropped while a controller error is latched.
bool isMotion(int type)
{
    return type == MOVE_CMD_MOVEJ || type == MOVE_CMD_MOVEC || type == MOVE_CMD_MOVEL || type == MOVE_CMD_SERVOJ ||
           type == MOVE_CMD_CIRCLE;
}

// Commands that need enabled drives.
bool needsDrives(int type) { return isMotion(type) || type == MOVE_CMD_STARTJOG; }

bool safetyStopActive(void)
{
    return SharedLoad(tmb.safety_stop0_state) || SharedLoad(tmb.safety_stop1_state);
}

bool drivesEnabled(void)
{
    int done = 0;
    jmcGetEnableDone(&done);
    return done != 0;
}

// One record from a queue; for a command line of the sequential queue the
// queue's drop count as it was taken too, read under the same mutex, so that
// a stop that empties the queue afterwards is told from one that came before.
bool take(LiQueue_Command *queue, pthread_mutex_t *mutex, COMMAND_INTERACTION *cmd, uint32_t *dropsAtTake = nullptr)
{
    pthread_mutex_lock(mutex);
    if (dropsAtTake != nullptr) *dropsAtTake = SequentialDropCount();
    bool taken = getNumQueue_Command(queue) > 0 && outQueue_Command(queue, cmd) == 1;
    pthread_mutex_unlock(mutex);
    return taken;
}

void refuse(const COMMAND_INTERACTION &cmd, int code)
{
    COMMAND_INTERACTION reply = cmd;
    reply.nType = FBK_CMD_LUAERROR;
    reply.nState = code;
    memset(reply.msgcontent, 0, sizeof reply.msgcontent);
    snprintf(reply.msgcontent, sizeof reply.msgcontent, "cmd:0:robot errcode:%d", code);
    send_reply_cmd(&reply);
}

// A line the gates would once have dropped without a word: refused, so that
// its client is not left waiting, and said in the log.
void refuseDropped(const COMMAND_INTERACTION &cmd, int code, const char *why)
{
    Write_Log(LOG_WARN, "cmd %d refused with %d: %s", cmd.nType, code, why);
    refuse(cmd, code);
}

constexpr int kMotionErrorCode = 14;  // what a move answers under the fault
constexpr int kSafetyStopCode = 99;

// A refusal with the code alone and no text.
void refuseBare(const COMMAND_INTERACTION &cmd, int code)
{
    COMMAND_INTERACTION reply = cmd;
    reply.nType = FBK_CMD_LUAERROR;
    reply.nState = code;
    memset(reply.msgcontent, 0, sizeof reply.msgcontent);
    send_reply_cmd(&reply);
}

// The fault phase marks a new motion error for the dispatchers until its next
// cycle; a reset that cleared the error in between answers before that cycle,
// and a move sent on its answer must run: the mark counts only while the
// error it was raised for still stands.
bool motionErrorLatched(void)
{
    if (SharedLoad(tmb.mcError) != 1) return false;
    return jmcGetAllError() != 0 || jmcGetInterfereAlarm() != 0 || jmcGetSafetyPlaneAlarm() != 0;
}

COMMAND_INTERACTION s_cmd;

}  // namespace

void CommandTaskPass(void)
{
    memset(&s_cmd, 0, sizeof s_cmd);
    bool enabled = drivesEnabled();
    if (LuaCmd_state != 0) return;
    uint32_t drops = 0;
    if (!take(&g_Qseqcmd, &g_Thread.mutexCmd_Seq, &s_cmd, &drops)) return;
    const int type = s_cmd.nType;
    if (isRunAtOnce(type)) {
        LuaCmdInptrThreadCreateTaken(s_cmd, drops);
        return;
    }
    bool run = false, busy = false, blocked = false, safety = false;
    if (SharedLoad(tmb.ProcessCmd_Enable)) {
        blocked = true;
    } else if (safetyStopActive()) {
        if (type == SET_CMD_SAFETYSTOPSIGMODE) run = true; else safety = true;
    } else if (LuaFile_state == 0) {
        run = true;
    } else if (type == LUA_CMD_PARALLEL || (type >= PROG_INTER_CMD_START && type <= PROG_INTER_CMD_END)) {
        run = true;
    } else {
        busy = true;
    }
    const bool dropped = isMotion(type) && motionErrorLatched();
    // A line gets one answer: the first refusal that applies, in the order
    // 101, 18, 31, 99, then the latched motion error; a client that counts
    // answers would take a second one for its next line's.
    int refusal = 0;
    if (!enabled && needsDrives(type)) refusal = 101;
    else if (busy) refusal = 18;
    else if (blocked) refusal = 31;
    else if (safety) refusal = kSafetyStopCode;
    if (refusal != 0) refuse(s_cmd, refusal);
    else if (dropped) refuseDropped(s_cmd, kMotionErrorCode, "motion error latched");
    else if (run) LuaCmdInptrThreadCreateTaken(s_cmd, drops);
}

void LuaInstCmdTaskPass(void)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    bool enabled = drivesEnabled();
    if (LuaInstCmd_state != 0) return;
    if (!take(&g_Qseqinstcmd, &g_Thread.mutexCmd_SeqInst, &cmd)) return;
    const bool blocked = SharedLoad(tmb.ProcessCmd_Enable) != 0;
    const bool safety = !blocked && safetyStopActive();
    const bool dropped = isMotion(cmd.nType) && motionErrorLatched();
    // One answer, the first refusal that applies: 101, 31, 99, then the
    // latched motion error.
    if (!enabled && needsDrives(cmd.nType)) refuse(cmd, 101);
    else if (blocked) refuse(cmd, 31);
    else if (safety) refuseDropped(cmd, kSafetyStopCode, "safety stop");
    else if (dropped) refuseDropped(cmd, kMotionErrorCode, "motion error latched");
    else LuaInstCmdInptrThreadCreate(cmd);
}

void InstCmdTaskPass(void)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    if (!take(&g_Qinstcmd, &g_Thread.mutexCmd_Inst, &cmd)) return;
    if (SharedLoad(tmb.ProcessCmd_Enable)) refuse(cmd, 31);
    else if (safetyStopActive()) refuse(cmd, 99);
    else HandleImdiCmd(cmd);
}

int ClearCmdQueue(void)
{
    jtmClearCommandQueues();
    return 0;
}

int jtmProcessCmd(void)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    const bool blocked = SharedLoad(tmb.ProcessCmd_Enable) != 0;
    if (take(&g_Qinstcmd, &g_Thread.mutexCmd_Inst, &cmd)) {
        if (blocked) {
            refuseBare(cmd, 31);
            return -1;
        }
        HandleImdiCmd(cmd);
        return 0;
    }
    // While a command interpreter runs the sequential record stays queued:
    // taken then, it would have been dropped without an answer.
    if (LuaCmd_state != 0) return -1;
    uint32_t drops = 0;
    if (!take(&g_Qseqcmd, &g_Thread.mutexCmd_Seq, &cmd, &drops)) return -1;
    if (blocked) {
        refuseBare(cmd, 31);
        return -1;
    }
    if (LuaFile_state == 0 || (cmd.nType >= PROG_INTER_CMD_START && cmd.nType <= PROG_INTER_CMD_END)) {
        LuaCmdInptrThreadCreateTaken(cmd, drops);
        return 0;
    }
    refuseBare(cmd, 18);
    return -1;
}
