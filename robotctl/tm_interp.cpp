// The Lua interpreter threads: programs, sequential commands and
// sequential-instant commands, each in a fresh state, and the stop operations
// that every stop path of the task manager uses.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "basetools/sharedword.h"
#include "basetools/myqueue_command.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "exthal_types.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_accessors.h"
#include "robotctl/tm_services.h"

std::atomic<int> LuaFile_state, LuaCmd_state, LuaInstCmd_state;
std::atomic<lua_State *> L_LuaFile;
std::atomic<lua_State *> L_LuaCmd;
std::atomic<lua_State *> L_LuaInstCmd;
std::atomic<uint8_t> LuaFileDoState;
std::atomic<uint8_t> s_isStop, s_isExternalStop, s_isStart;
int s_welding_stop_lua_line;

namespace {

constexpr int kInterpCpu = 1;

void sleepUs(long us)
{
    struct timespec ts = {us / 1000000, (us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

void waitWhileSet(std::atomic<int> &state)
{
    while (state != 0) sleepUs(5000);
    state = 1;
}

// The same for a run a stop ends: counted before its word goes up, so that a
// stop that sees the word up waits for the run's end.
void beginStoppableRun(std::atomic<int> &state, StoppableRun run)
{
    while (state != 0) sleepUs(5000);
    jciNoteRunBegun(run);
    state = 1;
}

// Each interpreter's state for its next command line, built unused in the
// 1 ms pause after the previous line's reply: building it took some 0.2 ms
// of every line's path.
std::atomic<lua_State *> s_nextCmdState{nullptr};
std::atomic<lua_State *> s_nextInstCmdState{nullptr};

lua_State *takeFreshState(std::atomic<lua_State *> &next)
{
    lua_State *L = next.exchange(nullptr);
    return L != nullptr ? L : InitLuaEnv(nullptr);
}

// The 1 ms pause after a command line's reply, with the next line's state
// built within it; the pause ends 1 ms after its start, or once the state is
// built should that take longer.
void pauseBuildingNext(std::atomic<lua_State *> &next)
{
    struct timespec start;
    SysCycleStart(&start);
    if (next.load() == nullptr) {
        lua_State *L = InitLuaEnv(nullptr);
        // The garbage of the set-up is collected here, not in the first
        // allocations of the line that runs in the state.
        lua_gc(L, LUA_GCCOLLECT, 0);
        LuaClose(next.exchange(L));
    }
    SysCycleSleep(&start, 1000000L);
}

// The error record of a built-in: "code,line" with the built-in's command id.
bool builtinErrorReply(COMMAND_INTERACTION &reply, const LUA_C_ERR_INFO &info)
{
    if (info.flag != 1) return false;
    snprintf(reply.msgcontent, sizeof reply.msgcontent, "%d,%d", info.error_code, info.parse_line);
    reply.nType = info.cmd_id;
    return true;
}

// Set in the thread of a command line: a stop that the line itself asks for
// (Mode(1)) does not stop the line that asks.
thread_local bool t_inCommandLine = false;

// The Lua line a command line was at when it failed, noted by the message
// handler of its protected call: the motion line number is not set by every
// built-in (a move leaves it), and the STOP frame resets it beside the line.
thread_local int t_failedAtLine = 0;

int noteFailedLine(lua_State *L)
{
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "l", &ar) != 0 && ar.currentline > 0) {
            t_failedAtLine = ar.currentline;
            break;
        }
    }
    return 1;  // the message as it was
}

// Runs the loaded chunk on top of the stack with noteFailedLine as its
// message handler; the stack is left as a plain protected call leaves it.
int callNotingLine(lua_State *L)
{
    t_failedAtLine = 0;
    const int base = lua_gettop(L);
    lua_pushcfunction(L, noteFailedLine);
    lua_insert(L, base);
    const int rc = lua_pcall(L, 0, LUA_MULTRET, base);
    lua_remove(L, base);
    return rc;
}

// A command line ended by a stop is answered with the code the stop gives
// what it ends, 14 as for a waiting built-in, and the line it reached, so
// that a client waiting for its id is not left waiting.
void stoppedReply(COMMAND_INTERACTION &reply)
{
    int line = t_failedAtLine;
    if (line == 0) jmcGetLineNumber(&line);
    snprintf(reply.msgcontent, sizeof reply.msgcontent, "%d,%d", luaCode(LUA_E_CMD_FAILURE), line);
}

// The Lua error message on top of the stack, when there is one.
bool luaErrorReply(lua_State *L, COMMAND_INTERACTION &reply)
{
    if (lua_gettop(L) == 0 || !lua_isstring(L, -1)) return false;
    const char *text = lua_tostring(L, -1);
    Write_Log(LOG_INFO, "%s", text);
    reply.nType = FBK_CMD_LUAERROR;
    snprintf(reply.msgcontent, sizeof reply.msgcontent, "%s", text);
    lua_pop(L, 1);
    return true;
}

void *LuaFileInterpThread(void *arg)
{
    COMMAND_INTERACTION *cmd = static_cast<COMMAND_INTERACTION *>(arg);
    COMMAND_INTERACTION reply = *cmd;
    delete cmd;
    lua_State *L = InitLuaEnv(nullptr);
    L_LuaFile = L;
    beginStoppableRun(LuaFile_state, STOPPABLE_PROGRAM);

    bool send = false;
    FILEINFO info;
    memset(&info, 0, sizeof info);
    get_luafile_info(&info);
    if (info.enbled != 3) {
        snprintf(reply.msgcontent, sizeof reply.msgcontent, "0");
        send = true;
    } else {
        Write_Log(LOG_DEBUG, "LuaFile name is %s", info.filename);
        UpdateCurLuaFileName(info.filename);
        // The program's name is a system path: opened under the path root.
        const std::string path = SysPath(info.filename);
        luaMotionTakeJogRefusal();
        int rc = luaL_loadfilex(L, path.c_str(), nullptr);
        if (rc == LUA_OK) rc = lua_pcall(L, 0, LUA_MULTRET, 0);
        if (rc == LUA_OK) {
            LuaFileDoState = 1;
            Write_Log(LOG_DEBUG, "finish to run file.lua");
        } else {
            // A move refused for the running jog that ended the program did
            // nothing: the jog goes on.
            if (!luaMotionTakeJogRefusal()) jmcStop();
            LuaFileDoState = s_isExternalStop ? 3 : 2;
            Write_Log(LOG_DEBUG, "LuaFileDoState = %u", (unsigned)LuaFileDoState);
            Write_Log(LOG_INFO, "unfinish to run file.lua");
            LUA_C_ERR_INFO err;
            GetLuaCErrorInfo(&err);
            if (builtinErrorReply(reply, err)) {
                send = true;
                LuaCAPIErrorClear();
            } else {
                Write_Log(LOG_DEBUG, "STOP = %u, %u", (unsigned)s_isStop, (unsigned)s_isExternalStop);
                if (!s_isStop) send = luaErrorReply(L, reply);
            }
        }
    }
    if (send) send_reply_cmd(&reply);

    jtmSetExceptionsLuaProgramState(0);
    TmcLuaStopStateReset();
    while (GetAuxThreadState() != 0) sleepUs(100);
    L_LuaFile = nullptr;
    LuaClose(L);
    printf("lua close success\n");
    LuaFile_state = 0;
    SetLuaState(0);
    s_isStop = 0;
    s_isExternalStop = 0;
    jciNoteRunEnded(STOPPABLE_PROGRAM);
    return nullptr;
}

// Runs one command line; the instant interpreter runs only its few types and
// neither stops the motion nor resets the program state on a failure.
void runCommand(const COMMAND_INTERACTION &cmd, bool instant, uint32_t dropsAtTake)
{
    std::atomic<lua_State *> &slot = instant ? L_LuaInstCmd : L_LuaCmd;
    std::atomic<int> &state = instant ? LuaInstCmd_state : LuaCmd_state;
    std::atomic<lua_State *> &next = instant ? s_nextInstCmdState : s_nextCmdState;
    COMMAND_INTERACTION reply = cmd;
    lua_State *L = takeFreshState(next);
    slot = L;
    if (instant) waitWhileSet(state);
    else beginStoppableRun(state, STOPPABLE_LINE);
    t_inCommandLine = !instant;
    luaTakeStoppedWait();
    if (!instant) SocketLineBegin();
    // The state word is up: a stop from now on reaches the line itself.
    const bool stoppedBeforeStart = !instant && SequentialDropCount() != dropsAtTake;

    bool runs;
    if (stoppedBeforeStart) {
        runs = false;
    } else if (instant) {
        int t = cmd.nType;
        runs = t == SET_CMD_SETAO || t == SET_CMD_SETTOOLAO || t == SET_CMD_AUXAO || t == SET_CMD_SETSPEED_INSTANT ||
               t == CONVEYOR_CMD_COMDETECTTRIGGER;
    } else {
        runs = cmd.nType >= 200 && cmd.nType <= 1500;
    }
    bool send = false;
    if (runs) {
        char head[sizeof cmd.msghead + 1];
        memcpy(head, cmd.msghead, sizeof cmd.msghead);
        head[sizeof cmd.msghead] = '\0';
        SetCmdSrc(cmd.CmdSrc);
        SetLuaCmdID(atoi(head));
        LuaCAPIErrorClear();
        SetLuaState(0);
        luaMotionTakeJogRefusal();
        size_t len = strnlen(cmd.msgcontent, sizeof cmd.msgcontent);
        int rc = luaL_loadbuffer(L, cmd.msgcontent, len, cmd.msgcontent);
        if (rc == LUA_OK) rc = callNotingLine(L);
        LUA_C_ERR_INFO err;
        GetLuaCErrorInfo(&err);
        if (rc == LUA_OK) {
            if (err.flag == 2) snprintf(reply.msgcontent, sizeof reply.msgcontent, "%s", err.msgcontent);
            else snprintf(reply.msgcontent, sizeof reply.msgcontent, "1");
            send = true;
        } else {
            // Stopped only when the stop cut the line: its flags, its hook,
            // or a built-in's wait that the stop ended (the emergency stop and
            // reduced-mode-3 inputs, served by the motion controller first,
            // end a wait before the flags are up). A stop merely counted
            // while the line ran, as a standing alarm counts one each cycle,
            // leaves a line's own error its answer.
            const bool stopped = (s_isStop && s_isExternalStop) || luaStopHookSet(L) || luaTakeStoppedWait();
            // A move refused for the running jog that ended the line did
            // nothing: the jog goes on.
            if (!instant && !luaMotionTakeJogRefusal()) jmcStop();
            send = true;
            if (builtinErrorReply(reply, err)) {
                // the built-in's own code
            } else if (stopped) {
                stoppedReply(reply);
                if (!instant) TmcLuaStopStateReset();
            } else if (!luaErrorReply(L, reply)) {
                // An error value that is no text (error({}), error()) still
                // answers the line: its client would wait for ever.
                reply.nType = FBK_CMD_LUAERROR;
                snprintf(reply.msgcontent, sizeof reply.msgcontent, "(error object is a %s value)",
                         luaL_typename(L, -1));
            }
        }
    }
    if (stoppedBeforeStart) {
        // Taken before the stop emptied the queue, it goes as the lines that
        // stop removed.
        Write_Log(LOG_INFO, "cmd %d taken before a stop, not run: answered %d,0", cmd.nType,
                  luaCode(LUA_E_CMD_FAILURE));
        snprintf(reply.msgcontent, sizeof reply.msgcontent, "%d,0", luaCode(LUA_E_CMD_FAILURE));
        send = true;
    }
    if (send) send_reply_cmd(&reply);
    t_inCommandLine = false;
    LuaCAPIErrorClear();
    pauseBuildingNext(next);
    slot = nullptr;
    LuaClose(L);
    state = 0;
    SetLuaState(0);
    s_isStop = 0;
    s_isExternalStop = 0;
    if (!instant) jciNoteRunEnded(STOPPABLE_LINE);
}

// A command line and its queue's drop count when its dispatcher took it.
struct TakenLine {
    COMMAND_INTERACTION cmd;
    uint32_t dropsAtTake;
};

void *LuaCmdInterpThread(void *arg)
{
    const TakenLine *line = static_cast<const TakenLine *>(arg);
    runCommand(line->cmd, false, line->dropsAtTake);
    return nullptr;
}

void *LuaInstCmdInterpThread(void *arg)
{
    runCommand(static_cast<const TakenLine *>(arg)->cmd, true, 0);
    return nullptr;
}

int startAndJoin(pthread_t *slot, const char *name, void *(*body)(void *), TakenLine &line, const char *failure)
{
    if (SysThreadCreate(slot, name, kInterpCpu, 0, 0, body, &line) != 0) {
        Write_Log(LOG_FATAL, "%s", failure);
        return -1;
    }
    pthread_join(*slot, nullptr);
    return 0;
}

}  // namespace

int LuaFileInptrThreadCreate(COMMAND_INTERACTION cmd)
{
    COMMAND_INTERACTION *copy = new COMMAND_INTERACTION(cmd);
    if (SysThreadCreate(&thread_id_ctrl.id_luaFileCmd, "luafile", kInterpCpu, 0, 1, LuaFileInterpThread, copy) !=
        0) {
        delete copy;
        Write_Log(LOG_FATAL, "failed to create LuaFileInterpThread");
        return -1;
    }
    return 0;
}

int LuaCmdInptrThreadCreate(COMMAND_INTERACTION cmd)
{
    return LuaCmdInptrThreadCreateTaken(cmd, SequentialDropCount());
}

int LuaCmdInptrThreadCreateTaken(COMMAND_INTERACTION cmd, uint32_t dropsAtTake)
{
    TakenLine line = {cmd, dropsAtTake};
    return startAndJoin(&thread_id_ctrl.id_luaCmd, "luacmd", LuaCmdInterpThread, line,
                        "failed to create LuaCmdInterpThread");
}

int LuaInstCmdInptrThreadCreate(COMMAND_INTERACTION cmd)
{
    TakenLine line = {cmd, 0};
    return startAndJoin(&thread_id_ctrl.id_luaInstCmd, "luainstcmd", LuaInstCmdInterpThread, line,
                        "failed to create LuaInstCmdInterpThread");
}

int forceLuaFileInterpreter(void)
{
    const bool running = LuaFile_state == 1;
    jciNoteStopReaches(STOPPABLE_PROGRAM, running);
    if (running) {
        forceStopChildLua();
        lua_State *L = L_LuaFile;
        if (L != nullptr) forceStopParentLua(L);
    }
    return 0;
}

int forceLuaStringInterpreter(void)
{
    const bool running = LuaCmd_state != 0;
    jciNoteStopReaches(STOPPABLE_LINE, running);
    if (running) {
        lua_State *L = L_LuaCmd;
        if (L != nullptr) forceStopParentLua(L);
    } else if (LuaFile_state == 0) {
        // Nothing runs to carry the stop out: the flags go in this cycle and
        // never reach the published stop flag, so the waits are told by the
        // stop count.
        if (s_isStop != 0) jciNoteLuaStop();
        SetLuaState(0);
        s_isStop = 0;
        s_isExternalStop = 0;
    }
    return 0;
}

int TmcLuaStopStateReset(void)
{
    int line = 0;
    jmcGetLineNumber(&line);
    // The stop route and the command interpreter both reset the stop state.
    SharedStore(s_welding_stop_lua_line, line);
    Write_Log(LOG_INFO, "lua line number = %d", line);
    SetStartConfirmState(0);
    s_isStart = 0;
    LuaCAPIErrorClear();
    jmcResetLineNumber();
    PointsOffsetFlagClear();
    jmcResetDOSignal();
    TCP_SocketClose();
    SetDofileLayer(0);
    SetDofileRow(0);
    jcmModbusMasterClose(0);
    jcmModbusSlaveClose(0);
    return 0;
}

int jtmStopLuaFileInterpreter(void)
{
    int mode = 0;
    jmcGetRobotMode(&mode);
    if (mode != 0) return 0;
    if (LuaFile_state == 0 && SharedLoad(tmb.robot_runmode) != 2) return 0;
    SetLuaState(1);
    s_isStop = 1;
    Write_Log(LOG_DEBUG, "STOP42");
    s_isExternalStop = 1;
    TCP_SocketClose();
    jtmClearCommandQueues();
    forceLuaFileInterpreter();
    // A command line moving the arm stops with the program, before the
    // motion does: its move would otherwise end as done.
    if (!t_inCommandLine && LuaCmd_state != 0) forceLuaStringInterpreter();
    jmcStop();
    jmcResetDOSignal();
    // With no program or command line to end and lift the block (the move
    // stopped came over the API), nothing else would: a move asked after the
    // switch would stay refused with 14 until the next line or reset.
    if (!t_inCommandLine && LuaCmd_state == 0 && LuaFile_state == 0) forceLuaStringInterpreter();
    return 0;
}

void jtmProgramStop(void)
{
    SetLuaState(1);
    s_isStop = 1;
    s_isExternalStop = 1;
    TCP_SocketClose();
    jtmClearCommandQueues();
    forceLuaFileInterpreter();
    forceLuaStringInterpreter();
    jmcStop();
    jmcResetDOSignal();
}

void jtmFaultAbort(void)
{
    jmcLatchErrorCode();
    SetLuaState(1);
    s_isStop = 1;
    TCP_SocketClose();
    forceLuaFileInterpreter();
}

void jtmClearInstQueue(void) { DropInstantCommands(); }

void jtmClearSeqQueue(void) { DropSequentialCommands(); }

void jtmClearCommandQueues(void) { DropQueuedCommands(); }
