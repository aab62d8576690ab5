#ifndef CMDIFACE_LUARUNTIME_KXCMDLUARUNTIME_H
#define CMDIFACE_LUARUNTIME_KXCMDLUARUNTIME_H

// Lua states for programs, command lines and remote calls, the result record
// of a run and the conventions every built-in follows.

#include <limits.h>
#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "luaruntime_types.h"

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
// The idle wait of what lets go of the auxiliary UDP link: the link's own
// loss neither holds it nor raises.
void luaIdleWaitButExAxisLink(lua_State *L);
void luaStrictIdleWait(lua_State *L, unsigned int pollUs);
void luaQueueRoomWait(lua_State *L);
void luaSoftPLCQueueWait(lua_State *L);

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
