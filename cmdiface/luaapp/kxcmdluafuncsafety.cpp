// Functional-safety settings: active levels of the control box's standard and
// safety IO, the stop parameters, the tool-direction limit and momentum and
// power limiting. The controller operations check, keep and save the values;
// a refusal raises 4 and leaves everything as it was.

#include <stdint.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "forcectl/torque/kxmccollision.h"
#include "jubomath.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyplane.h"

namespace {

constexpr int kCodeRange = 4;

// A level table of count entries as argument 1, handed to set.
int setLevels(lua_State *L, int count, int (*set)(uint8_t *))
{
    luaAppCheckCount(L, 1);
    uint8_t level[16] = {0};
    for (int k = 0; k < count; ++k) level[k] = (uint8_t)luaNumberToInt(luaAppTableNumber(L, 1, k + 1));
    if (set(level) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int refusedOrDone(lua_State *L, int result)
{
    if (result == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

}  // namespace

int SetStandardDILevel(lua_State *L) { return setLevels(L, 8, jmcDICommonSetLevel); }

int SetStandardDOLevel(lua_State *L) { return setLevels(L, 8, jmcDOCommonSetLevel); }

int SetSafetyDILevel(lua_State *L) { return setLevels(L, 16, jmcDISetSafetyLevel); }

int SetSafetyDOLevel(lua_State *L) { return setLevels(L, 16, jmcDOSetSafetyLevel); }

int SetEmergencyStopParam(lua_State *L)
{
    luaAppCheckCount(L, 3);
    const uint8_t mode = luaAppCheckByte(L, 1);
    const double timeLimit = luaL_checknumber(L, 2), disLimit = luaL_checknumber(L, 3);
    return refusedOrDone(L, jmcSetEmergencyStopPara(mode, timeLimit, disLimit));
}

int SetProtectiveStopParam(lua_State *L)
{
    luaAppCheckCount(L, 1);
    return refusedOrDone(L, jmcSetProtectiveStopPara(luaAppCheckByte(L, 1)));
}

int SetSafetyStopPara(lua_State *L)
{
    luaAppCheckCount(L, 1);
    return refusedOrDone(L, jmcSetSafetyStopPara(luaAppCheckByte(L, 1)));
}

int SetToolDirectionParam(lua_State *L)
{
    luaAppCheckCount(L, 5);
    const uint8_t enable = luaAppCheckByte(L, 1);
    VECT axis;
    axis.x = luaL_checknumber(L, 2);
    axis.y = luaL_checknumber(L, 3);
    axis.z = luaL_checknumber(L, 4);
    const double angle = luaL_checknumber(L, 5);
    return refusedOrDone(L, jmcSetToolDirectionPara(enable, axis, angle));
}

int SetMomentumPowerOnOff(lua_State *L)
{
    luaAppCheckCount(L, 3);
    const uint8_t enable = luaAppCheckByte(L, 1);
    const float momentum = (float)luaL_checknumber(L, 2), power = (float)luaL_checknumber(L, 3);
    return refusedOrDone(L, jmcMomentumAndPowerOnOff(enable, momentum, power));
}
