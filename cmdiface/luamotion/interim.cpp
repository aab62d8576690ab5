// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(LoadTrajectory)
LUA_BUILTIN_STANDIN(MoveTrajectory)
LUA_BUILTIN_STANDIN(GetTrajectoryStartPose)
LUA_BUILTIN_STANDIN(GetTrajectoryPointNum)
LUA_BUILTIN_STANDIN(LoadTrajectoryJ)
LUA_BUILTIN_STANDIN(MoveTrajectoryJ)
LUA_BUILTIN_STANDIN(LoadTrajectoryLA)
LUA_BUILTIN_STANDIN(MoveTrajectoryLA)
LUA_BUILTIN_STANDIN(SetTrajectoryJSpeed)
LUA_BUILTIN_STANDIN(SetTrajectoryJForceTorque)
LUA_BUILTIN_STANDIN(SetTrajectoryJForceFx)
LUA_BUILTIN_STANDIN(SetTrajectoryJForceFy)
LUA_BUILTIN_STANDIN(SetTrajectoryJForceFz)
LUA_BUILTIN_STANDIN(SetTrajectoryJTorqueTx)
LUA_BUILTIN_STANDIN(SetTrajectoryJTorqueTy)
LUA_BUILTIN_STANDIN(SetTrajectoryJTorqueTz)
// ---- end generated built-in stand-ins ----
