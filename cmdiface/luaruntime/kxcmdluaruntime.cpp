// Lua state creation and closing, the result record and the binding helpers.

#include "cmdiface/luaruntime/kxcmdluaruntime.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluastandin.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"


// Creates and closes Lua states, keeps the result record of a run and supplies the waits and
// raises that built-ins share. A built-in fills the thread's lua_c_err_info through luaResultBegin
// and luaResultAppend, or leaves an error record and raises; GetLuaCErrorInfo copies the record
// out on that same thread. The polling waits go through pollOrRaise to luaSleepUs, which gives up
// a shared state's ticket lock for the sleep, so another thread can run Lua meanwhile. Stops are
// recognised by comparing stop counts: note one with luaWaitBegin, test it with luaStopSince, end
// with luaRaiseStopped.
thread_local LUA_C_ERR_INFO lua_c_err_info;

namespace {

std::atomic<uint8_t> s_cmdSrc{0};
std::atomic<int> s_luaCmdId{0};

// An absolute deadline on the monotonic clock, so that a signal only
// resumes the sleep and never shortens or stretches it.
void plainSleep(unsigned int us)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += (time_t)(us / 1000000u);
    until.tv_nsec += (long)(us % 1000000u) * 1000L;
    // One carry is enough, as both parts are below a second. For us = 1500000 at 700000000 ns, one
    // second is added and the sum 1200000000 carries into another, leaving 200000000. An
    // unnormalised tv_nsec would make the sleep fail with EINVAL.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    int rc;
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
    }
    if (rc != 0) {
        // clock_nanosleep returns its error and leaves errno alone, while perror reads errno.
        errno = rc;
        perror("clock_nanosleep");
    }
}
// Atomic because it can be replaced while other threads sleep. luaSetSleepFunction turns null into
// plainSleep, so the loaded pointer can be called without a test.
std::atomic<LuaSleepFunction> s_sleepFunction{plainSleep};

}  // namespace

// The globals of the standard libraries: their modules, _G, _VERSION and
// the base functions.
constexpr int kStandardGlobals = 40;

lua_State *InitLuaEnv(lua_State *L)
{
    (void)L;  // the caller's previous state, already closed
    lua_State *state = luaL_newstate();
    // Building the state makes nothing but live objects: the collector's
    // steps in between would only walk them again and again.
    lua_gc(state, LUA_GCSTOP, 0);
    // The globals in a table sized for the standard libraries and every
    // built-in at once, instead of one that doubles its way up to them.
    lua_createtable(state, 0, kLuaBuiltinCount + kStandardGlobals);
    // Has to precede luaL_openlibs, which registers the libraries in whatever table the registry
    // holds as globals at that moment.
    lua_rawseti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    luaL_openlibs(state);
    luaStopReachesCoroutines(state);
    // Registered after the standard libraries, so a built-in that shares a name with a standard
    // global replaces it.
    for (const LuaBuiltinEntry &e : g_luaBuiltinTable) {
        lua_pushcclosure(state, e.native, 0);
        lua_setglobal(state, e.luaName);
    }
    lua_gc(state, LUA_GCRESTART, 0);
    return state;
}

void LuaClose(lua_State *L)
{
    if (L == nullptr) return;
    // Must come before lua_close, which frees the state and all its coroutines.
    luaAuxThreadDetachState(L);
    lua_close(L);
}

int CurrentLine(lua_State *L)
{
    lua_Debug ar;
    // Level 0 is the running built-in itself, level 1 the function that called it. Without a
    // caller the answer is 0, and so it is when the caller is a C function, for which Lua reports
    // line -1.
    if (lua_getstack(L, 1, &ar) == 0) return 0;
    lua_getinfo(L, "Sl", &ar);
    return ar.currentline > 0 ? ar.currentline : 0;
}

void GetLuaCErrorInfo(LUA_C_ERR_INFO *info)
{
    info->cmd_id = lua_c_err_info.cmd_id;
    info->deal_state = lua_c_err_info.deal_state;
    info->error_code = lua_c_err_info.error_code;
    info->flag = lua_c_err_info.flag;
    info->parse_line = lua_c_err_info.parse_line;
    // Bounded, so a text that fills the whole array without a terminator is not read past its end;
    // it then loses its last character to the terminator.
    size_t len = strnlen(lua_c_err_info.msgcontent, sizeof lua_c_err_info.msgcontent);
    if (len == sizeof info->msgcontent) len--;
    memcpy(info->msgcontent, lua_c_err_info.msgcontent, len);
    info->msgcontent[len] = '\0';  // the caller's record may hold an older, longer text
}

void LuaCAPIErrorClear(void) { memset(&lua_c_err_info, 0, sizeof lua_c_err_info); }

// Only the low eight bits are kept: 257 reads back as 1.
void SetCmdSrc(int cmdSrc) { s_cmdSrc = (uint8_t)cmdSrc; }
void SetLuaCmdID(int cmdId) { s_luaCmdId = cmdId; }
uint8_t GetCmdSrc(void) { return s_cmdSrc; }
int GetLuaCmdID(void) { return s_luaCmdId; }

int luaRaiseCode(lua_State *L, int code) { return luaL_error(L, "robot errcode:%d", code); }

void luaResultBegin(void)
{
    LuaCAPIErrorClear();
    lua_c_err_info.flag = 2;
}

void luaResultAppend(const char *fmt, ...)
{
    char *text = lua_c_err_info.msgcontent;
    // Appending continues at the present terminator. What does not fit is cut off by vsnprintf,
    // which still terminates the text, so later appends to a full record add nothing.
    const size_t used = strnlen(text, sizeof lua_c_err_info.msgcontent);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text + used, sizeof lua_c_err_info.msgcontent - used, fmt, ap);
    va_end(ap);
}

int luaBuiltinUnavailable(lua_State *L, const char *name, std::atomic<bool> *logged)
{
    // The exchange lets just the first call per flag write the warning, even when threads race;
    // the raise follows each time.
    if (!logged->exchange(true)) Write_Log(LOG_WARN, "built-in %s is not available", name);
    return luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
}

int luaRaiseErrorRecord(lua_State *L, int code)
{
    LuaCAPIErrorClear();
    // Filled in after the clear and before the raise, since luaRaiseCode leaves by a Lua error and
    // nothing behind it runs.
    lua_c_err_info.parse_line = CurrentLine(L);
    lua_c_err_info.cmd_id = FBK_CMD_LUAERROR;
    lua_c_err_info.flag = 1;
    lua_c_err_info.error_code = code;
    return luaRaiseCode(L, code);
}

// ---- state lock -----------------------------------------------------------

// First come, first served, so that a thread handing the state over in its
// count hook cannot take it straight back ahead of the one waiting.
struct LuaStateLock {
    // Coroutines have their own lua_State pointers, so the lock is identified by the main thread
    // they share.
    lua_State *mainThread = nullptr;
    std::mutex m;
    std::condition_variable cv;
    unsigned long nextTicket = 0;
    unsigned long serving = 0;
    std::atomic<std::thread::id> holder{};
    std::atomic<int> waiting{0};
};

namespace {

std::mutex s_locksMutex;
std::vector<LuaStateLock *> s_locks;
std::atomic<int> s_lockCount{0};

}  // namespace

lua_State *mainThreadOf(lua_State *L)
{
    // Uses one slot of L's stack for a moment, so the caller must be the thread entitled to run L.
    // The pointer outlives the pop because the registry keeps the main thread alive.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State *main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

void luaStateLockAcquire(LuaStateLock *lock)
{
    std::unique_lock<std::mutex> guard(lock->m);
    // If A holds ticket 0 and B waits with 1, A's release sets serving to 1; A asking again draws
    // 2 and queues behind B. The lock is not recursive: a holder that acquires again waits for
    // itself.
    const unsigned long ticket = lock->nextTicket++;
    lock->waiting++;
    lock->cv.wait(guard, [&] { return lock->serving == ticket; });
    lock->waiting--;
    lock->holder = std::this_thread::get_id();
}

void luaStateLockRelease(LuaStateLock *lock)
{
    std::lock_guard<std::mutex> guard(lock->m);
    lock->holder = std::thread::id();
    lock->serving++;
    // Wakes all waiters because each waits for its own ticket; waking a single one could pick a
    // thread whose turn has not come.
    lock->cv.notify_all();
}

// A free lock holds the default id, which equals no running thread's id.
bool luaStateLockHeldByMe(LuaStateLock *lock) { return lock->holder.load() == std::this_thread::get_id(); }

LuaStateLock *luaStateLockFind(lua_State *L)
{
    // States without an auxiliary thread are the plain case; with no lock listed, neither the Lua
    // stack nor the mutex is touched.
    if (s_lockCount.load() == 0) return nullptr;
    lua_State *main = mainThreadOf(L);
    std::lock_guard<std::mutex> guard(s_locksMutex);
    for (LuaStateLock *lock : s_locks)
        if (lock->mainThread == main) return lock;
    return nullptr;
}

LuaStateLock *luaStateLockAttach(lua_State *L)
{
    LuaStateLock *lock = luaStateLockFind(L);
    if (lock != nullptr) return lock;
    lock = new LuaStateLock;
    lock->mainThread = mainThreadOf(L);
    // Taken before it is listed, so a thread that finds it in s_locks already has to queue.
    luaStateLockAcquire(lock);
    std::lock_guard<std::mutex> guard(s_locksMutex);
    s_locks.push_back(lock);
    s_lockCount++;
    return lock;
}

// Called by LuaClose once no other thread runs in the state any more.
void luaStateLockDestroy(lua_State *L)
{
    if (s_lockCount.load() == 0) return;
    lua_State *main = mainThreadOf(L);
    std::lock_guard<std::mutex> guard(s_locksMutex);
    for (size_t i = 0; i < s_locks.size(); i++) {
        if (s_locks[i]->mainThread != main) continue;
        delete s_locks[i];
        s_locks.erase(s_locks.begin() + (long)i);
        s_lockCount--;
        return;
    }
}

// ---- sleeping and the polling waits ----------------------------------------

void luaSetSleepFunction(LuaSleepFunction fn) { s_sleepFunction = fn != nullptr ? fn : plainSleep; }

void luaSleepUs(lua_State *L, unsigned int us)
{
    LuaStateLock *lock = L != nullptr ? luaStateLockFind(L) : nullptr;
    // Only the holder may release: a release by another thread would advance serving and let two
    // threads into the state. Taking the lock back may wait for its turn, so the call can last
    // longer than us.
    const bool held = lock != nullptr && luaStateLockHeldByMe(lock);
    if (held) luaStateLockRelease(lock);
    s_sleepFunction.load()(us);
    if (held) luaStateLockAcquire(lock);
}

namespace {

constexpr unsigned int kPollUs = 10000;

void pollOrRaise(lua_State *L, unsigned int pollUs, int (*blockingFault)(void) = jmcGetAllError)
{
    // Checked before the sleep, so a fault raises without a further pause. The callers test their
    // end condition first: a wait already satisfied returns even with a fault set.
    if (blockingFault() != 0) luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
    luaSleepUs(L, pollUs);
}

}  // namespace

void luaIdleWait(lua_State *L)
{
    while (!(jmcCmdQueueIsFree() && (jmcIdelState() || jmcDragState()) && jmcExAxisIdelState()))
        pollOrRaise(L, kPollUs);
}

void luaStandStillWait(lua_State *L)
{
    double lastCommand[6] = {0};
    bool pausedBefore = false;
    while (!(jmcCmdQueueIsFree() && (jmcIdelState() || jmcDragState()) && jmcExAxisIdelState())) {
        double actual[6], command[6];
        jmcReadCycleJoints(actual, command);
        // Two polls apart (many cycles) the paused set-point has not moved.
        const bool paused = jmcPauseState() == 1;
        // Needs two successive paused polls, so the first pass never returns here. The set-point
        // must be exactly equal in both, while the measured joints need only lie within range of
        // it.
        bool still = paused && pausedBefore;
        double range = SharedLoad(mpb.posCmdDoneRange);
        if (range < 1e-6) range = POSCMDDONEVALUE;
        for (int j = 0; j < 6 && still; ++j)
            still = command[j] == lastCommand[j] && fabs(actual[j] - command[j]) < range;
        if (still) return;
        memcpy(lastCommand, command, sizeof lastCommand);
        pausedBefore = paused;
        pollOrRaise(L, kPollUs);
    }
}

void luaIdleWaitButExAxisLink(lua_State *L)
{
    while (!(jmcCmdQueueIsFree() && (jmcIdelStateButExAxisLink() || jmcDragState()) && jmcExAxisIdelState()))
        pollOrRaise(L, kPollUs, jmcGetAllErrorButExAxisLink);
}

void luaStrictIdleWait(lua_State *L, unsigned int pollUs)
{
    while (!(jmcCmdQueueIsFree() && jmcIdelState() && jmcExAxisIdelState())) pollOrRaise(L, pollUs);
}

void luaQueueRoomWait(lua_State *L)
{
    while (jmcCmdQueueIsFull() != 0) pollOrRaise(L, kPollUs);
}

void luaSoftPLCQueueWait(lua_State *L)
{
    while (jmcSoftPLCIOQueueIsFull() != 0) pollOrRaise(L, kPollUs);
}

namespace {
std::atomic<uint32_t> s_waitsBegun{0};
}  // namespace

uint32_t luaWaitBegin(void)
{
    // A wait hands this value to luaStopSince later; stops counted earlier are thereby ignored.
    const uint32_t stops = jmcStopCount();
    // Counted after the stops: a stop asked once the count moved ends this wait.
    s_waitsBegun.fetch_add(1);
    return stops;
}

uint32_t luaWaitsBegun(void) { return s_waitsBegun.load(); }

// Tests for difference, not order, so the counter wrapping from 4294967295 to 0 still shows as a
// stop.
bool luaStopSince(uint32_t begin) { return jmcStopCount() != begin; }

namespace {
thread_local bool t_stoppedWait = false;
}  // namespace

int luaRaiseStopped(lua_State *L)
{
    t_stoppedWait = true;
    return luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
}

bool luaTakeStoppedWait(void)
{
    // Reading clears the mark, so one stopped wait is reported once and cannot be blamed for a
    // later line on this thread.
    const bool stopped = t_stoppedWait;
    t_stoppedWait = false;
    return stopped;
}
