// Stop hooks, nested program files, the auxiliary Lua thread, the per-state
// system slots and the small Lua utilities.

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "basetools/ringbuffer.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcrobotmode.h"

extern ring_buffer_t g_send_ring_buffer;

namespace {

// Nested program call, read by the state packets.
std::atomic<uint8_t> df_layer{0};
std::atomic<int32_t> df_row{0};
std::atomic<uint16_t> df_id{0};
std::atomic<uint16_t> last_df_id{0};

// The auxiliary thread's record: the program's state and the Lua thread
// that runs the auxiliary function in it.
struct t_states {
    lua_State *parent;
    lua_State *child;
    LuaStateLock *lock;
    lua_State *parentMain;
};

std::mutex s_auxMutex;  // guards the slot against a stop from another thread
t_states *s_auxthread_st = nullptr;
pthread_t s_auxthread;
bool s_auxthread_set = false;
std::atomic<uint8_t> s_auxthread_state{0};
std::atomic<lua_State *> s_auxParentMain{nullptr};

// Instructions a thread runs in a shared state before it lets the other in.
constexpr int kHandoverCount = 4000;

// Keys of the system slots: slot n is the n-th character.
const char kSysNumberKeys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kSysStringKeys[] = "abcdefghijklmnopqrstuvwxyz";

void stopParentLuaHook(lua_State *L, lua_Debug *) { lua_yieldk(L, 0, 0, nullptr); }
void stopChildLuaHook(lua_State *L, lua_Debug *) { lua_yieldk(L, 0, 0, nullptr); }

// The mask of the stop hook: call, return, line and count, with the count 1.
constexpr int kStopHookMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT;

// The coroutines that run at this moment, each with the main thread of its
// state. A Lua thread keeps its own hook, so the stop of a state must be set
// on each of them as well as on the main thread. A coroutine is in the list
// from its resume until the resume returns; while it is there the thread that
// resumed it holds it on its stack, so it cannot be collected.
struct RunningCoroutine {
    lua_State *main;
    lua_State *thread;
};
std::mutex s_coroutinesMutex;  // guards the list and every stop hook set through it
std::vector<RunningCoroutine> s_coroutines;

bool isStopHook(lua_Hook hook) { return hook == stopParentLuaHook || hook == stopChildLuaHook; }

// Before a coroutine runs: enters it in the list, and gives it the stop hook
// when the thread resuming it is being stopped already.
void coroutineEnter(lua_State *L, lua_State *co)
{
    lua_State *main = mainThreadOf(L);
    std::lock_guard<std::mutex> guard(s_coroutinesMutex);
    s_coroutines.push_back({main, co});
    if (isStopHook(lua_gethook(L))) lua_sethook(co, stopParentLuaHook, kStopHookMask, 1);
}

void coroutineLeave(lua_State *co)
{
    std::lock_guard<std::mutex> guard(s_coroutinesMutex);
    for (size_t i = s_coroutines.size(); i-- > 0;) {
        if (s_coroutines[i].thread != co) continue;
        s_coroutines.erase(s_coroutines.begin() + (long)i);
        return;
    }
}

// Calls the function below the arguments with the coroutine in the list;
// an error is raised again once the coroutine has left it.
int callWithCoroutineEntered(lua_State *L, lua_State *co)
{
    coroutineEnter(L, co);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    coroutineLeave(co);
    return status;
}

// coroutine.resume: the library's own (upvalue 1), called with the coroutine
// in the list.
int resumeEntered(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    luaL_argcheck(L, co != nullptr, 1, "coroutine expected");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (callWithCoroutineEntered(L, co) != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

// The function coroutine.wrap returns: the library's (upvalue 1) with its
// coroutine (upvalue 2) in the list.
int wrappedEntered(lua_State *L)
{
    lua_State *co = lua_tothread(L, lua_upvalueindex(2));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (callWithCoroutineEntered(L, co) != LUA_OK) {
        // The library puts its caller's position before an error text; called
        // from here it found none, so the position is that of our caller.
        if (lua_isstring(L, -1)) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return lua_gettop(L);
}

// coroutine.wrap: the library's (upvalue 1) makes the coroutine and its
// function; the function handed out enters the coroutine in the list.
int wrapEntered(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    lua_getupvalue(L, -1, 1);  // the library's function keeps its coroutine as upvalue 1
    if (lua_type(L, -1) != LUA_TTHREAD) return luaL_error(L, "coroutine.wrap made no coroutine");
    lua_pushcclosure(L, wrappedEntered, 2);
    return 1;
}

void ResumeLuaHooker(lua_State *L, lua_Debug *) { lua_resume(L, nullptr, 0); }

// Count hook of a state shared by the program and its auxiliary thread.
void handoverHook(lua_State *L, lua_Debug *)
{
    LuaStateLock *lock = luaStateLockFind(L);
    if (lock == nullptr || !luaStateLockHeldByMe(lock)) return;
    luaStateLockRelease(lock);
    luaStateLockAcquire(lock);
}

void setLine(lua_State *L) { jmcSetLineNumber(CurrentLine(L)); }

void reportAuxError(void)
{
    if (lua_c_err_info.flag != 1) return;
    COMMAND_INTERACTION reply;
    memset(&reply, 0, sizeof reply);
    reply.CmdSrc = 2;  // the web command channel
    snprintf(reply.msghead, sizeof reply.msghead, "%d", rand() & 0xff);
    snprintf(reply.msgcontent, sizeof reply.msgcontent, "%d,%d", lua_c_err_info.error_code,
             lua_c_err_info.parse_line);
    reply.nMsglen = (int32_t)strlen(reply.msgcontent);
    reply.nType = lua_c_err_info.cmd_id;
    LuaCAPIErrorClear();
    // Through the reply path, which serialises appends with the reply thread.
    send_reply_cmd(&reply);
}

void *thread_entry(void *arg)
{
    t_states *st = static_cast<t_states *>(arg);
    lua_State *child = st->child;
    luaStateLockAcquire(st->lock);
    Write_Log(LOG_INFO, "auxthread is %lu", (unsigned long)pthread_self());
    // Elements 1, 2, ... up to and with the first nil become the arguments.
    int pushed = 0;
    for (int i = 1;; i++) {
        lua_rawgeti(child, 1, i);
        pushed++;
        if (lua_isnil(child, -1)) break;
    }
    lua_remove(child, 1);
    pthread_detach(pthread_self());
    if (lua_pcallk(child, pushed, LUA_MULTRET, 0, 0, nullptr) == LUA_OK) {
        Write_Log(LOG_INFO, "finish to run auxThread function");
    } else {
        Write_Log(LOG_INFO, "unfinish to run auxThread function");
        reportAuxError();
        jciSetAuxThreadCallError(1);
    }
    lua_settop(child, 0);
    lua_pushlightuserdata(child, child);
    lua_pushnil(child);
    lua_settable(child, LUA_REGISTRYINDEX);
    luaStateLockRelease(st->lock);
    {
        std::lock_guard<std::mutex> guard(s_auxMutex);
        free(st);
        s_auxthread_st = nullptr;
        s_auxthread_set = false;
    }
    s_auxParentMain = nullptr;
    s_auxthread_state = 0;
    printf("exit thread_entry\n");
    return nullptr;
}

int dofilecont(lua_State *L) { return lua_gettop(L) - 1; }

uint8_t slotOf(lua_State *L)
{
    setLine(L);
    const uint8_t slot = (uint8_t)(unsigned int)(long long)luaL_checknumber(L, 1);
    if (slot == 0 || slot > 26) luaRaiseCode(L, luaCode(LUA_E_PARAM_VALUE));
    return slot;
}

}  // namespace

// ---- stop hooks --------------------------------------------------------------

void forceStopParentLua(lua_State *L)
{
    std::lock_guard<std::mutex> guard(s_coroutinesMutex);
    lua_sethook(L, stopParentLuaHook, kStopHookMask, 1);
    for (const RunningCoroutine &c : s_coroutines)
        if (c.main == L) lua_sethook(c.thread, stopParentLuaHook, kStopHookMask, 1);
}

bool luaStopHookSet(lua_State *L)
{
    std::lock_guard<std::mutex> guard(s_coroutinesMutex);
    return isStopHook(lua_gethook(L));
}

void forceStopChildLua(void)
{
    std::lock_guard<std::mutex> guard(s_auxMutex);
    if (s_auxthread_st == nullptr) return;
    std::lock_guard<std::mutex> hooks(s_coroutinesMutex);
    lua_sethook(s_auxthread_st->child, stopChildLuaHook, kStopHookMask, 1);
}

void luaStopReachesCoroutines(lua_State *L)
{
    lua_getglobal(L, "coroutine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const struct {
        const char *name;
        lua_CFunction entered;
    } replaced[] = {{"resume", resumeEntered}, {"wrap", wrapEntered}};
    for (const auto &r : replaced) {
        lua_getfield(L, -1, r.name);
        lua_pushcclosure(L, r.entered, 1);
        lua_setfield(L, -2, r.name);
    }
    lua_pop(L, 1);
}

void forceResumeLua(lua_State *L) { lua_sethook(L, ResumeLuaHooker, LUA_MASKLINE, 1); }

uint8_t GetAuxThreadState(void) { return s_auxthread_state; }

void AuxThreadCancel(void)
{
    std::lock_guard<std::mutex> guard(s_auxMutex);
    if (s_auxthread_set) {
        pthread_cancel(s_auxthread);
        s_auxthread_set = false;
    }
    free(s_auxthread_st);
    s_auxthread_st = nullptr;
}

void luaAuxThreadDetachState(lua_State *L)
{
    {
        // A thread cancelled inside a resume leaves its coroutine in the list.
        lua_State *main = mainThreadOf(L);
        std::lock_guard<std::mutex> guard(s_coroutinesMutex);
        for (size_t i = s_coroutines.size(); i-- > 0;)
            if (s_coroutines[i].main == main) s_coroutines.erase(s_coroutines.begin() + (long)i);
    }
    LuaStateLock *lock = luaStateLockFind(L);
    if (lock == nullptr) return;
    if (luaStateLockHeldByMe(lock)) luaStateLockRelease(lock);
    while (s_auxthread_state != 0 && s_auxParentMain.load() == L) usleep(100);
    luaStateLockDestroy(L);
}

// ---- nested files ------------------------------------------------------------

uint8_t GetDofileLayer(void) { return df_layer; }
int GetDofileRow(void) { return df_row; }
uint16_t GetDofileID(void) { return df_id; }
void SetDofileLayer(uint8_t layer) { df_layer = layer; }
void SetDofileRow(int row) { df_row = row; }

int NewDofile(lua_State *L)
{
    luaIdleWait(L);
    if (lua_type(L, 1) != LUA_TSTRING) return luaRaiseCode(L, luaCode(LUA_E_PARAM_VALUE));
    const uint8_t layer = (uint8_t)(long long)luaL_checknumber(L, 2);
    const uint16_t id = (uint16_t)(long long)luaL_checknumber(L, 3);
    df_layer = layer;
    df_id = id;
    if (layer == 1) {
        last_df_id = id;
        df_row = CurrentLine(L);
    }
    lua_settop(L, 1);
    if (luaL_loadfilex(L, lua_tostring(L, 1), nullptr) != LUA_OK) return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, dofilecont);
    return dofilecont(L);
}

int DofileEnd(lua_State *L)
{
    setLine(L);
    luaIdleWait(L);
    if (df_layer == 2) {
        df_id = last_df_id.load();
    } else if (df_layer == 1) {
        df_id = 0;
        df_row = 0;
    }
    if (df_layer > 0) df_layer--;
    return 0;
}

// ---- auxiliary thread ----------------------------------------------------------

int NewAuxThread(lua_State *L)
{
    setLine(L);
    // Lua errors unwind without destructors: no lock may be held when raising.
    bool busy;
    {
        std::lock_guard<std::mutex> guard(s_auxMutex);
        busy = s_auxthread_st != nullptr;
    }
    if (busy) return luaL_error(L, "cannot create new thread");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    t_states *st = static_cast<t_states *>(calloc(1, sizeof(t_states)));
    if (st == nullptr) return luaL_error(L, "out of memory");
    st->parent = L;
    lua_State *child = lua_newthread(L);
    if (child == nullptr) {
        free(st);
        return luaL_error(L, "cannot cretate new stack");
    }
    st->child = child;
    lua_pushlightuserdata(L, child);
    lua_insert(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
    lua_xmove(L, child, 1);  // the table
    lua_xmove(L, child, 1);  // the function
    // From here the program and the auxiliary thread take turns in the state.
    st->lock = luaStateLockAttach(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    st->parentMain = lua_tothread(L, -1);
    lua_pop(L, 1);
    lua_sethook(L, handoverHook, LUA_MASKCOUNT, kHandoverCount);
    lua_sethook(child, handoverHook, LUA_MASKCOUNT, kHandoverCount);
    bool started;
    {
        std::lock_guard<std::mutex> guard(s_auxMutex);
        s_auxthread_st = st;
        s_auxParentMain = st->parentMain;
        s_auxthread_state = 1;
        started = pthread_create(&s_auxthread, nullptr, thread_entry, st) == 0;
        s_auxthread_set = started;
        if (!started) {
            s_auxthread_st = nullptr;
            s_auxParentMain = nullptr;
            s_auxthread_state = 0;
        }
    }
    if (!started) {
        lua_pushlightuserdata(L, child);
        lua_pushnil(L);
        lua_settable(L, LUA_REGISTRYINDEX);
        free(st);
        return luaL_error(L, "cannot create new thread");
    }
    Write_Log(LOG_INFO, "new thread success");
    return 0;
}

// ---- system slots --------------------------------------------------------------

int SetSysNumber(lua_State *L)
{
    const uint8_t slot = slotOf(L);
    const lua_Number value = luaL_checknumber(L, 2);
    lua_pushnumber(L, value);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kSysNumberKeys[slot - 1]);
    return 0;
}

int GetSysNumber(lua_State *L)
{
    const uint8_t slot = slotOf(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kSysNumberKeys[slot - 1]);
    lua_pushnumber(L, luaL_checknumber(L, lua_gettop(L)));
    return 1;
}

int SetSysString(lua_State *L)
{
    const uint8_t slot = slotOf(L);
    size_t len = 0;
    const char *text = luaL_checklstring(L, 2, &len);
    lua_pushlstring(L, text, len);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kSysStringKeys[slot - 1]);
    return 0;
}

int GetSysString(lua_State *L)
{
    const uint8_t slot = slotOf(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kSysStringKeys[slot - 1]);
    size_t len = 0;
    const char *text = luaL_checklstring(L, lua_gettop(L), &len);
    lua_pushlstring(L, text, len);
    return 1;
}

// ---- utilities -----------------------------------------------------------------

int str_split(lua_State *L)
{
    setLine(L);
    if (lua_gettop(L) != 2) return luaRaiseCode(L, luaCode(LUA_E_NUM_PARAM));
    size_t len = 0, sepLen = 0;
    const char *text = luaL_checklstring(L, 1, &len);
    const char *sep = luaL_checklstring(L, 2, &sepLen);
    lua_newtable(L);
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; sepLen > 0 && i < len; i++) {
        if (text[i] != sep[0]) continue;
        lua_pushlstring(L, text + start, i - start);
        lua_rawseti(L, -2, ++n);
        start = i + 1;
    }
    lua_pushlstring(L, text + start, len - start);
    lua_rawseti(L, -2, ++n);
    return 1;
}

int sleep_ms(lua_State *L)
{
    setLine(L);
    const float us = (float)luaL_checknumber(L, 1) * 1000.0f;
    // A negative or non-finite time would make an undefined, possibly very
    // long sleep: it sleeps 0.
    unsigned int count = 0;
    if (isfinite(us) && us > 0) count = us >= (float)UINT_MAX ? UINT_MAX : (unsigned int)us;
    luaSleepUs(L, count);
    lua_pushnumber(L, 1);
    return 1;
}

int TestLua(lua_State *L)
{
    for (int i = 1; i <= 6; i++) lua_pushnumber(L, i);
    return 6;
}

int GetTable(lua_State *L)
{
    lua_newtable(L);
    for (int i = 1; i <= 6; i++) {
        lua_pushnumber(L, i / 10.0);
        lua_rawseti(L, -2, i);
    }
    return 1;
}

int SetTable(lua_State *L)
{
    const int top = lua_gettop(L);
    printf("len is %d\n", top);
    const int count = (int)lua_tonumberx(L, 1, nullptr);
    printf("count is %d\n", count);
    float values[6] = {0};
    // The array holds six values: a larger count reads only the first six.
    for (int i = 1; i <= count && i <= 6; i++) {
        lua_rawgeti(L, top, i);
        values[i - 1] = (float)luaL_checknumber(L, -1);
        lua_pop(L, 1);
    }
    printf("%f,%f,%f,%f,%f,%f\n", values[0], values[1], values[2], values[3], values[4], values[5]);
    lua_pushnumber(L, 1);
    return 1;
}

// ---- table helpers ---------------------------------------------------------------

int ReadNumberFromTable(lua_State *L, const char *ptbname, int index, float *value)
{
    lua_getglobal(L, ptbname);
    if (!lua_istable(L, -1)) {
        Write_Log(LOG_ERR, "system variable init failed");
        return -1;
    }
    lua_rawgeti(L, -1, index);
    *value = (float)luaL_checknumber(L, -1);
    lua_pop(L, 2);
    return 0;
}

int GetGlobInt(lua_State *L, const char *name)
{
    lua_getglobal(L, name);
    const int value = (int)lua_tointegerx(L, -1, nullptr);
    lua_pop(L, 1);
    return value;
}

double PopLuaStackDouble(lua_State *L)
{
    const double value = lua_tonumberx(L, -1, nullptr);
    lua_settop(L, 0);
    return value;
}

// ---- helpers kept for outside callers ----------------------------------------

int ThreadLuaProc(lua_State *L)
{
    const char *file = lua_tostring(L, 1);
    const char *function = lua_tostring(L, 2);
    const std::string fileName = file ? file : "";
    const std::string functionName = function ? function : "";
    luaL_openlibs(L);
    if (luaL_loadfile(L, fileName.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        perror("loadfile failed");
        lua_close(L);
        return -1;
    }
    lua_getglobal(L, functionName.c_str());
    const int r = lua_pcall(L, 0, 0, 0) == LUA_OK ? 0 : -1;
    lua_close(L);
    return r;
}

void tg_pos_record(int) {}

int deleteTimer(timer_t timer) { return timer_delete(timer) != 0 ? 1 : 0; }

namespace {

void readNames(lua_State *L, const char *table, int count, char (*names)[kRtdeNameLength], int capacity)
{
    lua_getglobal(L, table);
    const bool isTable = lua_istable(L, -1);
    for (int i = 0; i < count && i < capacity; ++i) {
        const char *name = nullptr;
        if (isTable) {
            lua_rawgeti(L, -1, i + 1);
            name = lua_tostring(L, -1);
        }
        snprintf(names[i], kRtdeNameLength, "%s", name ? name : "");
        if (isTable) lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace

int LuaFileLoad(lua_State *L, const char *path, RTDE_FILE_SETTINGS *settings)
{
    memset(settings, 0, sizeof *settings);
    // A file that does not load or run leaves every setting 0.
    if (luaL_loadfile(L, path) == LUA_OK) lua_pcall(L, 0, 0, 0);
    lua_settop(L, 0);
    settings->mode = (uint8_t)GetGlobInt(L, "RTDE_MODE");
    settings->period = (uint8_t)GetGlobInt(L, "RTDE_PERIOD");
    settings->inputNum = (uint8_t)GetGlobInt(L, "RTDE_INPUT_NUM");
    settings->outputNum = (uint8_t)GetGlobInt(L, "RTDE_OUTPUT_NUM");
    readNames(L, "RTDE_INPUT", settings->inputNum, settings->inputNames, kRtdeMaxNames);
    readNames(L, "RTDE_OUTPUT", settings->outputNum, settings->outputNames, kRtdeMaxNames);
    lua_pushnumber(L, 1);
    return 1;
}
