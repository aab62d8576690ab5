// The end-axle sensor and IO extension on the tool-end board, and the spray
// and gun-cleaning outputs.

#include <stdint.h>

#include "basetools/publicfunc.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcsafetyio.h"

namespace {

constexpr int kCodeCount = 3;
constexpr int kCodeRange = 4;

// Idle wait, then one of the two spray output functions to level.
int switchSpray(lua_State *L, int (*control)(uint8_t, int), uint8_t level)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaIdleWait(L);
    if (control(level, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

}  // namespace

int AxleSensorConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 4);
    // Software version and bus are read but the board takes only the first two.
    const int company = luaAppInt(L, 1), device = luaAppInt(L, 2);
    if (exhal_kxHalSetAxleSensorConfig(company, device) != 0) luaRaiseCode(L, 0);
    return luaAppSetterDone(L);
}

int AxleSensorConfigGet(lua_State *L)
{
    int company = 0, device = 0;
    if (exhal_kxHalGetAxleSensorConfig(&company, &device) != 0) luaRaiseCode(L, 0);
    const uint8_t bytes[4] = {(uint8_t)company, (uint8_t)device, 0, 0};
    char text[3 * 4 + 1];
    BytesToString(bytes, text, 4);
    luaResultBegin();
    luaResultAppend("%s", text);
    lua_pushnumber(L, company);
    lua_pushnumber(L, device);
    return 2;
}

int AxleSensorActivate(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const unsigned flag = (unsigned)luaAppInt(L, 1);
    luaIdleWait(L);
    AxleSensorAct((uint8_t)flag);
    jmcAxleSensorDataBuffFlag((uint8_t)(flag & 0xFFu));
    return luaAppSetterDone(L);
}

int AxleSensorRegWrite(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const int count = lua_gettop(L);
    if (count != 6 && count != 7) luaRaiseCode(L, kCodeCount);
    const uint8_t devAddr = luaAppCheckByte(L, 1);
    const uint8_t regHigh = luaAppCheckByte(L, 2);
    const uint8_t regLow = luaAppCheckByte(L, 3);
    const uint8_t regNum = luaAppCheckByte(L, 4);
    const uint16_t data1 = luaAppCheckWord(L, 5);
    const uint16_t data2 = luaAppCheckWord(L, 6);
    const uint8_t noBlock = count == 7 ? luaAppCheckByte(L, 7) : 0;
    if (noBlock == 0) luaIdleWait(L);
    jmcAxleSensorRegWrite(devAddr, regHigh, regLow, regNum, data1, data2);
    return luaAppSetterDone(L);
}

int SetAxleExtIOConfig(lua_State *L) { return luaAppSetToolEndDevice(L); }

int GetAxleExtIOConfig(lua_State *L) { return GetGripperConfig(L); }

int SetAxleExtDO(lua_State *L)
{
    luaAppCheckCount(L, 1);
    jmcSetAxleExtIO(luaAppCheckUnsigned(L, 1));
    lua_pushinteger(L, 1);
    return 1;
}

int GetAxleExtDI(lua_State *L)
{
    uint32_t word = 0;
    jmcGetAxleExtIO(&word);
    luaResultBegin();
    luaResultAppend("%u", word);
    lua_pushunsigned(L, word);
    return 1;
}

int SetAxleExtDIFilterTime(lua_State *L)
{
    // A time outside 0 to 200 is refused with the count code, as the
    // controller has always answered it.
    if (jmcSetAxleExtDIFilterTime(luaAppCheckInt(L, 1)) == -1) luaRaiseCode(L, kCodeCount);
    lua_pushinteger(L, 1);
    return 1;
}

int SprayStart(lua_State *L) { return switchSpray(L, jmcSprayControl, 1); }
int SprayStop(lua_State *L) { return switchSpray(L, jmcSprayControl, 0); }
int PowerCleanStart(lua_State *L) { return switchSpray(L, jmcSprayClean, 1); }
int PowerCleanStop(lua_State *L) { return switchSpray(L, jmcSprayClean, 0); }
