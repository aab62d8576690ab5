#ifndef CMDIFACE_TASKMODULES_JTCBACKGROUNDLUA_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCBACKGROUNDLUA_TESTHOOKS_H

// Hooks of jtcbackgroundlua for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jtcbackgroundlua.h"

// Test seam: called on every Lua state a slot's thread creates, after the
// built-ins are registered.
typedef void (*BgLuaStateHook)(lua_State *L);
void jtcBgLuaSetStateHookForTest(BgLuaStateHook hook);

#endif
