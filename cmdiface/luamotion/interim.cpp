// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(MoveTrajectory)
LUA_BUILTIN_STANDIN(LoadTrajectoryJ)
LUA_BUILTIN_STANDIN(MoveTrajectoryJ)
LUA_BUILTIN_STANDIN(LoadTrajectoryLA)
LUA_BUILTIN_STANDIN(MoveTrajectoryLA)
// ---- end generated built-in stand-ins ----
