// Polishing head built-ins: single control values handed to the head's
// driver, the control values read back and the head's real-time state words
// handed to the driver. The setters answer with the driver's result. The
// communication set-up of the head has no driver operation: its four
// built-ins are placeholders.

#include <stdint.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeDriver = 14;
constexpr int kCodeHeadFault = 150;
constexpr int kCtrlValues = 20;
constexpr int kRealtimeValues = 30;

int driverResult(lua_State *L, int result, int failCode)
{
    if (result == -1) luaRaiseCode(L, failCode);
    lua_pushnumber(L, result);
    return 1;
}

// A value with bit 15 set is refused; above 16 bits only the low 16 count.
uint16_t word15(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const int value = luaAppCheckInt(L, 1);
    if (value & 0x8000) luaRaiseCode(L, kCodeRange);
    return (uint16_t)(value & 0xffff);
}

uint16_t plainWord(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    return luaAppCheckWord(L, 1);
}

}  // namespace

int PolishingDeviceEnable(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const uint8_t state = luaAppCheckByte(L, 1);
    if (state > 1) luaRaiseCode(L, kCodeRange);
    return driverResult(L, jexhPolishingDeviceEnable(state), kCodeHeadFault);
}

int PolishingClearError(lua_State *L) { return driverResult(L, jexhPolishingClearError(), kCodeDriver); }

int PolishingTorqueSensorReset(lua_State *L)
{
    return driverResult(L, jexhPolishingTorqueSensorReset(), kCodeDriver);
}

int PolishingSetTargetVelocity(lua_State *L)
{
    return driverResult(L, jexhPolishingSetTargetVelocity((int16_t)word15(L)), kCodeDriver);
}

int PolishingSetTargetTorque(lua_State *L)
{
    return driverResult(L, jexhPolishingSetTargetTorque((int16_t)word15(L)), kCodeDriver);
}

int PolishingSetTargetPosition(lua_State *L)
{
    return driverResult(L, jexhPolishingSetTargetPosition((float)(int16_t)word15(L)), kCodeDriver);
}

int PolishingSetTargetTouchForce(lua_State *L)
{
    return driverResult(L, jexhPolishingSetTargetTouchForce((int16_t)word15(L)), kCodeDriver);
}

int PolishingSetTargetTouchTime(lua_State *L)
{
    return driverResult(L, jexhPolishingSetTargetTouchTime(plainWord(L)), kCodeDriver);
}

int PolishingSetWorkPieceWeight(lua_State *L)
{
    return driverResult(L, jexhPolishingSetWorkPieceWeight(plainWord(L)), kCodeDriver);
}

int PolishingSetOperationMode(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const int16_t mode = (int16_t)luaAppCheckInt(L, 1);
    if (mode < 0 || mode > 4) luaRaiseCode(L, kCodeRange);
    return driverResult(L, jexhPolishingSetOperationMode((uint16_t)mode), kCodeDriver);
}

int PolishingGetCtrlState(lua_State *L)
{
    uint16_t state[kCtrlValues] = {0};
    jexhGetPolishCtrlState(state);
    for (uint16_t v : state) lua_pushnumber(L, v);
    return kCtrlValues;
}

int PolishingSetRealtimeState(lua_State *L)
{
    luaAppCheckCount(L, 1);
    uint16_t state[32] = {0};
    for (int k = 1; k <= kRealtimeValues; k++) state[k - 1] = (uint16_t)luaNumberToInt(luaAppTableNumber(L, 1, k));
    jexhSetPolishRealtimeState(state);
    return luaAppSetterDone(L);
}

// Placeholders: the first hands the caller its last argument back (nil
// when there is none, rather than a slot below the arguments).
int PolishingSetComParam(lua_State *L)
{
    if (lua_gettop(L) == 0) lua_pushnil(L);
    return 1;
}
int PolishingGetComParam(lua_State *) { return 0; }
int PolishingLoadComDriver(lua_State *) { return 0; }
int PolishingUnloadComDriver(lua_State *) { return 0; }
