// The small shared state of the Lua motion instructions: the motion-issue
// block flag, the global point offset with its Lua switches and the
// wire-search flag of the last linear move.

#include <stdint.h>

#include <atomic>
#include <mutex>

#include <lua5.2/lua.hpp>

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdwebdb.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"

// Set by the linear move binding.
std::atomic<uint8_t> g_luaMotionSearchFlag{0};

namespace {

std::atomic<uint8_t> s_luaState{0};
std::atomic<uint8_t> flag_points_offset{0};
// The six values change as one record under this lock, always before the
// mode, so a move that sees a new mode also sees its values.
std::mutex s_pointsOffsetLock;
float points_offset[6];

const LuaMotionServices kRealServices = {jmcPtp,
                                         jmcLin,
                                         jmcArc,
                                         jmcCircle,
                                         jmcCartTcfTOJointOptimal,
                                         jmcGetJogCycleFlag,
                                         GetWebTeachingPoint,
                                         jmcSpiral,
                                         jmcNewSpiral,
                                         jmcStartJOG,
                                         jmcJogCycleStartStop,
                                         jmcDMP,
                                         jmcSSCircle,
                                         jmcSplineStartEnd,
                                         jmcSPtp,
                                         jmcSLin,
                                         jmcSArc,
                                         jmcNewSplineStartEnd,
                                         jmcNewSplinePoint,
                                         jmcHorizonSpiralStartEnd,
                                         jmcExternalAxisPTP,
                                         jmcGetInverseKinematicNoLine,
                                         jmcGetInverseKinematicNoLineToolWorkPiece};
std::atomic<const LuaMotionServices *> s_services{&kRealServices};

void storePointsOffset(const float *values)
{
    std::lock_guard<std::mutex> guard(s_pointsOffsetLock);
    for (int i = 0; i < 6; i++) points_offset[i] = values[i];
}

}  // namespace

int SetLuaState(uint8_t state)
{
    // A latched fault holds motion refused until a reset has cleared it: a
    // command line or program that begins or ends meanwhile does not lift
    // the block, nor does a refused reset.
    if (state == 0 && jmcErrorCodeIsLatched() != 0) state = 1;
    s_luaState = state;
    return 0;
}

int GetLuaState(void) { return s_luaState; }

int PointsOffsetFlagClear(void)
{
    flag_points_offset = 0;
    return 0;
}

void GetWireSearchFlag(uint8_t *flag) { *flag = g_luaMotionSearchFlag; }

int IsSafetyStop(void)
{
    uint8_t stop0 = 0, stop1 = 0;
    jmcGetSafetyStop0State(&stop0);
    jmcGetSafetyStop1State(&stop1);
    return stop0 != 0 || stop1 != 0 ? 1 : 0;
}

int IsStopInputHeld(void)
{
    uint8_t emergencyStop = 0;
    jmcGetEmergencyStopStatus(&emergencyStop);
    return IsSafetyStop() == 1 || emergencyStop != 0 ? 1 : 0;
}

uint8_t luaPointsOffsetMode(void) { return flag_points_offset; }

ROBCARTPOS luaPointsOffsetValues(void)
{
    std::lock_guard<std::mutex> guard(s_pointsOffsetLock);
    ROBCARTPOS c = {};
    c.x = points_offset[0], c.y = points_offset[1], c.z = points_offset[2];
    c.a = points_offset[3], c.b = points_offset[4], c.c = points_offset[5];
    return c;
}

void luaMotionSetServices(const LuaMotionServices *services)
{
    s_services = services != nullptr ? services : &kRealServices;
}

const LuaMotionServices &luaMotionServices(void) { return *s_services.load(); }

// PointsOffsetEnable(frame, dx, dy, dz, drx, dry, drz [, isNoBlock]) -> 0
int PointsOffsetEnable(lua_State *L)
{
    if (IsSafetyStop()) luamotion::raise(L, luaCode(LUA_E_SAFETY_STOP));
    const int n = lua_gettop(L);
    if (n != 7 && n != 8) luamotion::raise(L, luaCode(LUA_E_NUM_PARAM));
    const uint8_t frame = luamotion::toFlag(luaL_checknumber(L, 1));
    float values[6];
    for (int i = 0; i < 6; i++) values[i] = luamotion::toFloat(luaL_checknumber(L, 2 + i));
    const uint8_t noBlock = n == 8 ? luamotion::toFlag(luaL_checknumber(L, 8)) : 0;
    storePointsOffset(values);
    if (noBlock == 0) luaIdleWait(L);
    flag_points_offset = (uint8_t)(frame + 1);
    lua_pushnumber(L, 0);
    return 1;
}

// PointsOffsetDisable([isNoBlock]) -> 1
int PointsOffsetDisable(lua_State *L)
{
    if (IsSafetyStop()) luamotion::raise(L, luaCode(LUA_E_SAFETY_STOP));
    const uint8_t noBlock = lua_gettop(L) == 1 ? luamotion::toFlag(luaL_checknumber(L, 1)) : 0;
    if (noBlock == 0) luaIdleWait(L);
    flag_points_offset = 0;
    lua_pushnumber(L, 1);
    return 1;
}
