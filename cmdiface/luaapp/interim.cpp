// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(LaserTrackingLaserOn)
LUA_BUILTIN_STANDIN(LaserTrackingLaserOff)
LUA_BUILTIN_STANDIN(LaserTrackingTrackOn)
LUA_BUILTIN_STANDIN(LaserTrackingTrackOff)
LUA_BUILTIN_STANDIN(LaserTrackingSearchStart)
LUA_BUILTIN_STANDIN(LaserTrackingSearchStop)
LUA_BUILTIN_STANDIN(SetLaserTrackingPoint)
LUA_BUILTIN_STANDIN(ComputeLaserTracking)
LUA_BUILTIN_STANDIN(SetLaserSensorPoint_TenPoint)
LUA_BUILTIN_STANDIN(ComputeLaserSensorTCP_TenPoint)
LUA_BUILTIN_STANDIN(SetLaserSensorPoint_EightPoint)
LUA_BUILTIN_STANDIN(ComputeLaserSensorTCP_EightPoint)
LUA_BUILTIN_STANDIN(SetLaserSensorPoint_FivePoint)
LUA_BUILTIN_STANDIN(ComputeLaserSensorTCP_FivePoint)
LUA_BUILTIN_STANDIN(SetLaserSensorPoint_ThreePoint)
LUA_BUILTIN_STANDIN(ComputeLaserSensorTCP_ThreePoint)
LUA_BUILTIN_STANDIN(GetIntersectionThrough3Point)
LUA_BUILTIN_STANDIN(GetIntersectionThrough4Point)
LUA_BUILTIN_STANDIN(RobotIPConfig)
LUA_BUILTIN_STANDIN(LaserTrackingSensorIPConfig)
LUA_BUILTIN_STANDIN(LoadPosSensorDriver)
LUA_BUILTIN_STANDIN(UnloadPosSensorDriver)
LUA_BUILTIN_STANDIN(SetLTSensorSamplePeriod)
LUA_BUILTIN_STANDIN(SetLaserSensorCoord)
LUA_BUILTIN_STANDIN(PosSensorPointRecord)
LUA_BUILTIN_STANDIN(LaserTrackMaxDiffSet)
LUA_BUILTIN_STANDIN(PostureAdjustOn)
LUA_BUILTIN_STANDIN(PostureAdjustOff)
LUA_BUILTIN_STANDIN(GetLaserSensorConfigInfo)
LUA_BUILTIN_STANDIN(LaserSensorRecord)
LUA_BUILTIN_STANDIN(SeamTrackingSetSensitivity)
LUA_BUILTIN_STANDIN(MoveLTR)
LUA_BUILTIN_STANDIN(LaserRecordPoint)
LUA_BUILTIN_STANDIN(GetPosSensorRawData)
LUA_BUILTIN_STANDIN(GetPosSensorIdentifyState)
LUA_BUILTIN_STANDIN(GetWeldTrackingRecordStartPos)
LUA_BUILTIN_STANDIN(GetWeldTrackingRecordEndPos)
LUA_BUILTIN_STANDIN(MoveToLaserRecordStart)
LUA_BUILTIN_STANDIN(MoveToLaserRecordEnd)
LUA_BUILTIN_STANDIN(SetLaserSensorUsage)
// ---- end generated built-in stand-ins ----

// ---- task-manager services of the application bindings ----
#include <stdint.h>

#include "cmdiface/luaapp/laserdriverflag.h"
// No laser seam sensor driver is loaded.
uint8_t ps_driver_load_flag = 0;

