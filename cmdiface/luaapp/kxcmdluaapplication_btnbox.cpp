// The hand-held button box: its version, its drag-button configuration and
// the press sequence that guards the network-address reset. The task modules
// keep and save the settings.

#include <stdio.h>

#include "basetools/publicfunc.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "motionctl/iofault/jmcaxleled.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kMaxSteps = 10;

}  // namespace

int GetBtnBoxVersion(lua_State *L)
{
    float version = 0;
    jtcGetBtnBoxVersion(&version);
    luaResultBegin();
    luaResultAppend("%f", version);
    lua_pushnumber(L, version);
    return 1;
}

int SetBtnBoxVersion(lua_State *L)
{
    luaAppCheckCount(L, 1);
    jtcSetBtnBoxVersion((float)luaL_checknumber(L, 1));
    lua_pushnumber(L, 0);
    return 1;
}

int SetBtnBoxDragConfig(lua_State *L)
{
    luaAppCheckCount(L, 4);
    const uint8_t controlType = luaAppCheckByte(L, 1), triggerTimeout = luaAppCheckByte(L, 2);
    const uint8_t triggerTimes = luaAppCheckByte(L, 3);
    const uint16_t dragStateTimeout = luaAppCheckWord(L, 4);
    jtcSetBtnBoxDragConfig(controlType, triggerTimeout, triggerTimes, dragStateTimeout);
    return luaAppSetterDone(L);
}

int GetBtnBoxDragConfig(lua_State *L)
{
    luaAppCheckCount(L, 0);
    uint8_t controlType = 0, triggerTimeout = 0, triggerTimes = 0;
    uint16_t dragStateTimeout = 0;
    jtcGetBtnBoxDragConfig(&controlType, &triggerTimeout, &triggerTimes, &dragStateTimeout);
    luaResultBegin();
    luaResultAppend("%u,%u,%u,%u", controlType, triggerTimeout, triggerTimes, dragStateTimeout);
    lua_pushnumber(L, controlType);
    lua_pushnumber(L, triggerTimeout);
    lua_pushnumber(L, triggerTimes);
    lua_pushnumber(L, dragStateTimeout);
    return 4;
}

// The tool LED shows how an address reset ended: 0 done, 1 failed.
int BtnBoxResetIP(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const int val = luaAppCheckInt(L, 1);
    if (val == 0) {
        Write_Log(LOG_INFO, "BtnBoxResetIP success, val = %d", val);
        jmcPointRecordAxleLEDColour();
    } else if (val == 1) {
        Write_Log(LOG_ERR, "BtnBoxResetIP failed, val = %d", val);
        jmcStopAxleLEDColour();
    }
    lua_pushnumber(L, 0);
    return 1;
}

// The lock holds at most ten steps: a longer sequence is refused before the
// table is read.
int SetBtnBoxResetIPPassword(lua_State *L)
{
    luaAppCheckCount(L, 4);
    const uint8_t enable = luaAppCheckByte(L, 1), num = luaAppCheckByte(L, 2);
    if (num > kMaxSteps) luaRaiseCode(L, kCodeRange);
    uint8_t steps[kMaxSteps] = {0};
    for (int k = 0; k < num; ++k) steps[k] = (uint8_t)luaNumberToInt(luaAppTableNumber(L, 3, k + 1));
    const uint8_t timeout = luaAppCheckByte(L, 4);
    if (jtcSetBtnBoxResetIPPassword(enable, num, steps, timeout) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int GetBtnBoxResetIPPassword(lua_State *L)
{
    uint8_t enable = 0, num = 0, timeout = 0;
    uint8_t steps[kMaxSteps] = {0};
    jtcGetBtnBoxResetIPPassword(&enable, &num, steps, &timeout);
    if (num > kMaxSteps) num = kMaxSteps;
    char text[51];
    Arrayu8ToString(steps, num, text, sizeof text);
    luaResultBegin();
    luaResultAppend("%d,%d,%s,%d", enable, num, text, timeout);
    lua_pushnumber(L, enable);
    lua_pushnumber(L, num);
    for (int k = 0; k < num; ++k) lua_pushnumber(L, steps[k]);
    lua_pushnumber(L, timeout);
    return num + 3;
}
