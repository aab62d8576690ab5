// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(MoveL)
LUA_BUILTIN_STANDIN(MoveC)
LUA_BUILTIN_STANDIN(Circle)
LUA_BUILTIN_STANDIN(Spiral)
LUA_BUILTIN_STANDIN(NewSpiral)
LUA_BUILTIN_STANDIN(MoveJ)
LUA_BUILTIN_STANDIN(StartJOG)
LUA_BUILTIN_STANDIN(ServoMoveStart)
LUA_BUILTIN_STANDIN(ServoMoveEnd)
LUA_BUILTIN_STANDIN(ServoJ)
LUA_BUILTIN_STANDIN(ServoCart)
LUA_BUILTIN_STANDIN(ServoJTStart)
LUA_BUILTIN_STANDIN(ServoJT)
LUA_BUILTIN_STANDIN(ServoJTEnd)
LUA_BUILTIN_STANDIN(MoveCart)
LUA_BUILTIN_STANDIN(dmpMotion)
LUA_BUILTIN_STANDIN(unifCircle)
LUA_BUILTIN_STANDIN(MoveLinear)
LUA_BUILTIN_STANDIN(MoveDirect)
LUA_BUILTIN_STANDIN(MoveAxes)
LUA_BUILTIN_STANDIN(HorizonSpiralMotionStart)
LUA_BUILTIN_STANDIN(HorizonSpiralMotionEnd)
LUA_BUILTIN_STANDIN(JointOverSpeedProtectStart)
LUA_BUILTIN_STANDIN(JointOverSpeedProtectEnd)
LUA_BUILTIN_STANDIN(SingularAvoidStart)
LUA_BUILTIN_STANDIN(SingularAvoidEnd)
LUA_BUILTIN_STANDIN(AccSmoothStart)
LUA_BUILTIN_STANDIN(AccSmoothEnd)
LUA_BUILTIN_STANDIN(SimMoveJ)
LUA_BUILTIN_STANDIN(SimMoveL)
LUA_BUILTIN_STANDIN(SimMoveC)
LUA_BUILTIN_STANDIN(ExtAxisMoveJ)
LUA_BUILTIN_STANDIN(SplineStart)
LUA_BUILTIN_STANDIN(SplinePTP)
LUA_BUILTIN_STANDIN(SplineLINE)
LUA_BUILTIN_STANDIN(SplineCIRC)
LUA_BUILTIN_STANDIN(SplineEnd)
LUA_BUILTIN_STANDIN(NewSplineStart)
LUA_BUILTIN_STANDIN(NewSplinePoint)
LUA_BUILTIN_STANDIN(NewSplineEnd)
LUA_BUILTIN_STANDIN(PointsOffsetEnable)
LUA_BUILTIN_STANDIN(PointsOffsetDisable)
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
LUA_BUILTIN_STANDIN(MoveDOStart)
LUA_BUILTIN_STANDIN(MoveDOStop)
LUA_BUILTIN_STANDIN(MoveToolDOStart)
LUA_BUILTIN_STANDIN(MoveToolDOStop)
LUA_BUILTIN_STANDIN(MoveDOOnceStart)
LUA_BUILTIN_STANDIN(MoveDOOnceStop)
LUA_BUILTIN_STANDIN(MoveToolDOOnceStart)
LUA_BUILTIN_STANDIN(MoveToolDOOnceStop)
LUA_BUILTIN_STANDIN(MoveAOStart)
LUA_BUILTIN_STANDIN(MoveAOStop)
LUA_BUILTIN_STANDIN(MoveToolAOStart)
LUA_BUILTIN_STANDIN(MoveToolAOStop)
LUA_BUILTIN_STANDIN(AngularSpeedStart)
LUA_BUILTIN_STANDIN(AngularSpeedEnd)
// ---- end generated built-in stand-ins ----

// ---- task-manager services of the motion instructions ----
// The motion built-ins are not built: the block flag is only kept, and no
// point offset exists to clear.
#include <stdint.h>

namespace {
volatile uint8_t s_luaMotionBlock;
}

int SetLuaState(uint8_t state)
{
    s_luaMotionBlock = state;
    return 0;
}

int GetLuaState(void) { return s_luaMotionBlock; }

int PointsOffsetFlagClear(void) { return 0; }
