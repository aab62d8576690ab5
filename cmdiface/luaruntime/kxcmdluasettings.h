#ifndef CMDIFACE_LUARUNTIME_KXCMDLUASETTINGS_H
#define CMDIFACE_LUARUNTIME_KXCMDLUASETTINGS_H

// Native functions of the setting built-ins that are not registered as Lua
// globals.

#include <lua5.2/lua.hpp>

// Marks the laser-sensor link as down and the laser driver as not loaded.
int LTSensorComThreadCancel(lua_State *L);
// Error reset of the motion controller, the gripper and the error recorder.
int ResetAllError(lua_State *L);

// Replaces the rename that puts a rewritten sysvar.config in place (tests
// inject a failure); null restores rename.
typedef int (*SysVarRenameFunction)(const char *from, const char *to);
void luaSetSysVarRename(SysVarRenameFunction fn);

// Clears the registered variables.
void RegVarInit(void);

#endif
