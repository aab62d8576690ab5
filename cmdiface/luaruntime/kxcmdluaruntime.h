#ifndef CMDIFACE_LUARUNTIME_KXCMDLUARUNTIME_H
#define CMDIFACE_LUARUNTIME_KXCMDLUARUNTIME_H

// Lua states for programs, command lines and remote calls, the result record
// of a run and the conventions every built-in follows.

#include <limits.h>
#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "luaruntime_types.h"
#include "motionctl/iofault/jmciooperation.h"

// One record per running thread, so that runs on different threads never
// read each other's result.
extern thread_local LUA_C_ERR_INFO lua_c_err_info;

lua_State *InitLuaEnv(lua_State *L);
void LuaClose(lua_State *L);
int CurrentLine(lua_State *L);
void GetLuaCErrorInfo(LUA_C_ERR_INFO *info);
void LuaCAPIErrorClear(void);
void SetCmdSrc(int cmdSrc);
void SetLuaCmdID(int cmdId);
uint8_t GetCmdSrc(void);
int GetLuaCmdID(void);

// The code a built-in raises for an error enumerator.
constexpr int luaCode(_LuaIntprtError e) { return (int)e - LUA_ERROR_BASE; }

// Whole-number arguments: truncation toward zero; values no int can hold
// read as 0.
inline int luaNumberToInt(lua_Number n)
{
    if (!(n > (lua_Number)INT_MIN - 1 && n < (lua_Number)INT_MAX + 1)) return 0;
    return (int)n;
}

// Raises "robot errcode:<code>"; never returns to the caller.
int luaRaiseCode(lua_State *L, int code);
// Starts a result text: clears the record and sets flag 2.
void luaResultBegin(void);
// Appends to the result text.
void luaResultAppend(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Leaves an error record for the current line and raises the code.
int luaRaiseErrorRecord(lua_State *L, int code);

// Sleeps inside a built-in: a state shared with an auxiliary thread is let go
// for the sleep and taken back afterwards.
void luaSleepUs(lua_State *L, unsigned int us);
// Replaces the plain sleep (tests step the simulated motion cycle instead).
typedef void (*LuaSleepFunction)(unsigned int us);
void luaSetSleepFunction(LuaSleepFunction fn);

// The polling waits of the blocking built-ins; each raises 14 when an error
// word is set while it waits.
void luaIdleWait(lua_State *L);
// Until the arm stands still: idle as luaIdleWait, or paused with the
// braking over (the set-point no longer moves and the arm stands at it).
void luaStandStillWait(lua_State *L);
// The idle wait of what lets go of the auxiliary UDP link: the link's own
// loss neither holds it nor raises.
void luaIdleWaitButExAxisLink(lua_State *L);
void luaStrictIdleWait(lua_State *L, unsigned int pollUs);
void luaQueueRoomWait(lua_State *L);
void luaSoftPLCQueueWait(lua_State *L);

// The stop that ends a waiting built-in: one requested after the wait began.
// The stop request stays set while the arm is idle, so a wait that begins
// after a stop was served tells it from a new one by the stop count it noted
// at its start (luaWaitBegin), not by the request word.
uint32_t luaWaitBegin(void);
bool luaStopSince(uint32_t begin);
// How many waits have begun (taken their stop count) in any thread: the mark
// by which another thread knows that a wait is under way.
uint32_t luaWaitsBegun(void);
// Ends a built-in's wait that a stop ended: raises 14 and notes it for the
// thread's command line, which the stop then cut. A stop counted while a line
// runs is not by itself the cause of its failure: a standing alarm counts one
// every cycle, and a line that fails by its own error answers that error.
int luaRaiseStopped(lua_State *L);
// Whether a stop ended a wait of this thread since the last call; clears it.
bool luaTakeStoppedWait(void);

// One poll of an IO-layer wait (0 ended, other values its own) that began at
// stop count begin; polled tells whether an earlier call polled it. Answers
// kLuaWaitStopped when a stop requested since begin ends the wait, 0 only for
// a met condition, decided by the sample that met it. A stop seen here before
// the poll is handed to the IO layer when it has a wait under way, so that it
// ends the wait and clears its count. A wait that the IO layer ends on a stop
// with no stop since begin is an earlier wait of the same kind that a raise
// left under way: this one keeps waiting (-1) and is under way from its next
// poll.
constexpr int kLuaWaitStopped = -100;
template <typename Poll>
int luaIoWaitPoll(uint32_t begin, bool &polled, Poll poll)
{
    if (luaStopSince(begin)) {
        if (polled) poll();
        return kLuaWaitStopped;
    }
    polled = true;
    const int rc = poll();
    if (rc != 0) return rc;
    if (luaStopSince(begin)) return kLuaWaitStopped;
    return jmcLastWaitEndMet() ? 0 : -1;
}

// The main thread of the state that L belongs to.
lua_State *mainThreadOf(lua_State *L);

// Locking of a state run by a program thread and its auxiliary thread.
struct LuaStateLock;
LuaStateLock *luaStateLockAttach(lua_State *L);  // caller becomes the holder
LuaStateLock *luaStateLockFind(lua_State *L);
void luaStateLockAcquire(LuaStateLock *lock);
void luaStateLockRelease(LuaStateLock *lock);
bool luaStateLockHeldByMe(LuaStateLock *lock);

#endif
