#ifndef CMDIFACE_LUARUNTIME_KXCMDLUATHREAD_H
#define CMDIFACE_LUARUNTIME_KXCMDLUATHREAD_H

// Services that act on a running Lua program: the stop hooks, the nested
// program files, the auxiliary Lua thread and the table helpers.

#include <stdint.h>

#include <lua5.2/lua.hpp>

void forceStopParentLua(lua_State *L);
void forceStopChildLua(void);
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

// Before a state is closed: lets go of its lock and waits until its
// auxiliary thread has ended.
void luaAuxThreadDetachState(lua_State *L);
void luaStateLockDestroy(lua_State *L);

#endif
