#ifndef CMDIFACE_LUARUNTIME_KXCMDLUATHREAD_H
#define CMDIFACE_LUARUNTIME_KXCMDLUATHREAD_H

// Services that act on a running Lua program: the stop hooks, the nested
// program files, the auxiliary Lua thread and the table helpers.

#include <stdint.h>
#include <time.h>

#include <lua5.2/lua.hpp>

// The stop of a running program or command line: L is the main thread of
// its state; the coroutines running in it are stopped with it.
void forceStopParentLua(lua_State *L);
void forceStopChildLua(void);
// Whether a stop has set its hook on L: the stop reached what runs in the
// state, whether or not the hook has run yet.
bool luaStopHookSet(lua_State *L);
// Makes coroutine.resume and coroutine.wrap of a new state enter each
// coroutine they run in the list that forceStopParentLua reaches.
void luaStopReachesCoroutines(lua_State *L);
void forceResumeLua(lua_State *L);
uint8_t GetAuxThreadState(void);
void AuxThreadCancel(void);

uint8_t GetDofileLayer(void);
int GetDofileRow(void);
uint16_t GetDofileID(void);
void SetDofileLayer(uint8_t layer);
void SetDofileRow(int row);

int ReadNumberFromTable(lua_State *L, const char *ptbname, int index, float *value);
int GetGlobInt(lua_State *L, const char *name);
double PopLuaStackDouble(lua_State *L);

// Kept for outside callers.
// Runs the function named at stack position 2 of the file named at position
// 1 in a fresh state, then closes the state; -1 when either fails.
int ThreadLuaProc(lua_State *L);
// A signal handler that does nothing.
void tg_pos_record(int signum);
// 1 when the timer cannot be deleted, else 0.
int deleteTimer(timer_t timer);

// The data-exchange settings a Lua file declares in its globals.
enum { kRtdeMaxNames = 64, kRtdeNameLength = 30 };
typedef struct RTDE_FILE_SETTINGS {
    uint8_t mode;
    uint8_t period;
    uint8_t inputNum;
    uint8_t outputNum;
    char inputNames[kRtdeMaxNames][kRtdeNameLength];
    char outputNames[kRtdeMaxNames][kRtdeNameLength];
} RTDE_FILE_SETTINGS;
// Runs the file into the state (its errors ignored) and reads the settings;
// pushes 1 and returns 1.
int LuaFileLoad(lua_State *L, const char *path, RTDE_FILE_SETTINGS *settings);

// Before a state is closed: lets go of its lock and waits until its
// auxiliary thread has ended.
void luaAuxThreadDetachState(lua_State *L);
void luaStateLockDestroy(lua_State *L);

#endif
