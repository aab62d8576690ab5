// Program control, point-table and user-file methods: they run no Lua and
// act on the program record, the command queues and the file services.

#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <random>

#include <xmlrpc-c/abyss.h>

#include "basetools/myqueue_command.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcfiletransfer.h"
#include "cmdiface/taskmodules/jtcpointtable.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcinterface.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcstatusfbk.h"

namespace {

constexpr int kStartCommand = 101;
constexpr int kResumeCommand = 104;
constexpr int kResultTextSize = 1024;
constexpr size_t kLuaListAnswered = 590;
constexpr size_t kProgramNameSize = 256;
// A start passes the dispatcher's queue and its 100 ms pause before the
// program's thread begins; a loaded machine may take seconds.
constexpr int kProgramStartBoundMs = 5000;

// The message head: one generator seeded once, values 0 to 255.
int MessageHead(void)
{
    static std::mutex mutex;
    static std::minstd_rand generator((unsigned)time(nullptr) ^ (unsigned)getpid());
    std::lock_guard<std::mutex> lock(mutex);
    return (int)(generator() % 256);
}

int QueueInstantCommand(int type, const char *text)
{
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = CMD_SRC_INTERNAL;  // the method answers its caller itself
    cmd.nType = type;
    snprintf(cmd.msghead, sizeof cmd.msghead, "%d", MessageHead());
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", text);
    cmd.nMsglen = (int32_t)strlen(cmd.msgcontent);
    THREAD_MUTEX *mutexes = GetThreadMutrex();
    pthread_mutex_lock(&mutexes->mutexCmd_Inst);
    enQueue_Command(&g_Qinstcmd, cmd);
    pthread_mutex_unlock(&mutexes->mutexCmd_Inst);
    return 0;
}

// The state GetProgramState answers: the planner's, and while it is idle
// the interpreters' (1 stopped, 2 running).
int ProgramStateNow(void)
{
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    if (status.runMode != 1) return status.runMode;
    uint8_t file = 0, line = 0;
    jciGetLuaFileInterpreterState(&file);
    jciGetLuaCmdInterpreterState(&line);
    return file == 0 && line == 0 ? 1 : (file == 1 || line == 1 ? 2 : 0);
}

// After a START: true once the program interpreter has begun a run and the
// program state no longer reads stopped, or the run has ended already (a
// program shorter than a task cycle never shows as running). A start the
// dispatcher refuses (drives off, manual mode, an error standing, a program
// running) begins nothing within the bound.
bool AwaitProgramStarted(uint32_t begunBefore, uint32_t endedBefore)
{
    for (int waited = 0; waited < kProgramStartBoundMs; ++waited) {
        if (jciProgramsBegun() != begunBefore &&
            (ProgramStateNow() != 1 || jciProgramsEnded() != endedBefore))
            return true;
        usleep(1000);
    }
    return false;
}

// Decodes one string parameter; false with the fault set.
bool DecodeString(xmlrpc_env *env, xmlrpc_value *params, char **text)
{
    xmlrpc_decompose_value(env, params, "(s)", text);
    return !env->fault_occurred;
}

bool DecodeTypeAndName(xmlrpc_env *env, xmlrpc_value *params, int *type, char **name)
{
    xmlrpc_decompose_value(env, params, "(is)", type, name);
    return !env->fault_occurred;
}

xmlrpc_value *CodeAndText(xmlrpc_env *env, int code, const char *text)
{
    return xmlrpc_build_value(env, "(is)", code, text);
}

}  // namespace

int XmlrpcCallPeer(void *callInfo, struct in_addr *peer)
{
    peer->s_addr = 0;
    if (callInfo == nullptr) return -1;
    void *channelInfo = nullptr;
    SessionGetChannelInfo((TSession *)callInfo, &channelInfo);
    const struct abyss_unix_chaninfo *info = (const struct abyss_unix_chaninfo *)channelInfo;
    if (info == nullptr || info->peerAddr.sa_family != AF_INET || info->peerAddrLen < sizeof(sockaddr_in))
        return -1;
    struct sockaddr_in address;
    memcpy(&address, &info->peerAddr, sizeof address);
    *peer = address.sin_addr;
    return 0;
}

// ---- program control ------------------------------------------------------

xmlrpc_value *xmlrpc_ProgramLoad(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    char *path = nullptr;
    if (!DecodeString(env, params, &path)) {
        if (GetLogLevel() == LOG_DEBUG) Write_Log(LOG_ERR, "xmlrpc_ProgramLoad function running error.");
        return nullptr;
    }
    // Any path that fits the program record loads (an uploaded user file as
    // well as a program of the program folder); the interpreter opens it
    // under the root.
    int code = -1;
    if (strlen(path) < kProgramNameSize) {
        fileInfoLoadProgram(path);
        code = 0;
    }
    XmlrpcTimingEnd("ProgramLoad", path, code, startMs);
    free(path);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_GetLoadedProgram(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    FILEINFO info;
    get_luafile_info(&info);
    char name[kProgramNameSize];
    snprintf(name, sizeof name, "%.*s", (int)sizeof info.filename, info.filename);
    if (name[0] != '\0' && info.enbled == 3) return CodeAndText(env, 0, name);
    return CodeAndText(env, -1, "");
}

xmlrpc_value *xmlrpc_GetCurrentLine(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    return xmlrpc_build_value(env, "(ii)", 0, status.currentLine);
}

xmlrpc_value *xmlrpc_ProgramRun(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    const uint32_t begun = jciProgramsBegun();
    const uint32_t ended = jciProgramsEnded();
    int code = QueueInstantCommand(kStartCommand, "START");
    if (code == 0 && !AwaitProgramStarted(begun, ended)) {
        Write_Log(LOG_WARN, "ProgramRun: the program did not start within %d ms", kProgramStartBoundMs);
        code = -1;
    }
    XmlrpcTimingEnd("ProgramRun", "", code, startMs);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_ProgramPause(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    const int code = jmcClientPause() == 0 ? 0 : -1;
    XmlrpcTimingEnd("ProgramPause", "", code, startMs);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_ProgramResume(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    const int code = QueueInstantCommand(kResumeCommand, "RESUME");
    XmlrpcTimingEnd("ProgramResume", "", code, startMs);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_ProgramStop(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    return xmlrpc_int_new(env, XmlrpcStopAllMotion("ProgramStop"));
}

xmlrpc_value *xmlrpc_GetProgramState(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    return xmlrpc_build_value(env, "(ii)", 0, ProgramStateNow());
}

// ---- point tables ---------------------------------------------------------

xmlrpc_value *xmlrpc_PointTableUpload(xmlrpc_env *env, xmlrpc_value *params, void *, void *callInfo)
{
    char *name = nullptr;
    if (!DecodeString(env, params, &name)) return nullptr;
    struct in_addr peer;
    XmlrpcCallPeer(callInfo, &peer);
    const int code = jtcPointTableUpload(name, peer);
    free(name);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_PointTableDownload(xmlrpc_env *env, xmlrpc_value *params, void *, void *callInfo)
{
    char *name = nullptr;
    if (!DecodeString(env, params, &name)) return nullptr;
    struct in_addr peer;
    XmlrpcCallPeer(callInfo, &peer);
    const int code = jtcPointTableDownload(name, peer);
    free(name);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_PointTableUpdateLua(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    char *name = nullptr;
    if (!DecodeString(env, params, &name)) return nullptr;
    char result[kResultTextSize];
    memset(result, 0, sizeof result);
    const int code = jtcPointTableUpdateLua(name, result);
    free(name);
    result[sizeof result - 1] = '\0';
    return CodeAndText(env, code, result);
}

// ---- user files -----------------------------------------------------------

xmlrpc_value *xmlrpc_FileUpload(xmlrpc_env *env, xmlrpc_value *params, void *, void *callInfo)
{
    int type = 0;
    char *name = nullptr;
    if (!DecodeTypeAndName(env, params, &type, &name)) return nullptr;
    printf("xmlrpc_FileUpload start\n");
    struct in_addr peer;
    XmlrpcCallPeer(callInfo, &peer);
    const int code = jtcFileUpload(type, name, peer);
    free(name);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_FileDownload(xmlrpc_env *env, xmlrpc_value *params, void *, void *callInfo)
{
    int type = 0;
    char *name = nullptr;
    if (!DecodeTypeAndName(env, params, &type, &name)) return nullptr;
    struct in_addr peer;
    XmlrpcCallPeer(callInfo, &peer);
    const int code = jtcFileDownload(type, name, peer);
    free(name);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_FileDelete(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    int type = 0;
    char *name = nullptr;
    if (!DecodeTypeAndName(env, params, &type, &name)) return nullptr;
    const int code = jtcFileDelete(type, name);
    free(name);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_LuaUpLoadUpdate(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    char *name = nullptr;
    if (!DecodeString(env, params, &name)) return nullptr;
    char result[kResultTextSize];
    memset(result, 0, sizeof result);
    const int code = jtcLuaUpLoadUpdate(name, result);
    free(name);
    result[sizeof result - 1] = '\0';
    return CodeAndText(env, code, result);
}

xmlrpc_value *xmlrpc_LuaDownLoadPrepare(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    char *name = nullptr;
    if (!DecodeString(env, params, &name)) return nullptr;
    const int code = jtcLuaDownLoadPrepare(name);
    free(name);
    return xmlrpc_int_new(env, code);
}

xmlrpc_value *xmlrpc_GetLuaList(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    static char list[LUA_LIST_SIZE];  // large: kept off the server thread's stack
    static std::mutex listMutex;
    std::lock_guard<std::mutex> lock(listMutex);
    memset(list, 0, sizeof list);
    int count = 0;
    const int code = jtcLuaGetList(&count, list);
    list[sizeof list - 1] = '\0';
    printf("ffffff %s\n", list);
    char answered[kLuaListAnswered + 1];
    const size_t kept = strnlen(list, kLuaListAnswered);
    memcpy(answered, list, kept);
    answered[kept] = '\0';
    return xmlrpc_build_value(env, "(iis)", code, count, answered);
}
