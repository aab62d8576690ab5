// The external device's protocol and its Modbus registers: the requests go
// to the motion controller, which hands them to the cabinet board's Modbus
// tunnel; a read is collected by a later call once the device has answered.

#include <stdint.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace {

// Checks the script's arguments, passes each request on with the program line and turns refusals
// into raised codes. A read takes two built-ins, ModbusRegRead to place the request and
// ModbusRegGetData to fetch status and values, while ModbusRegWrite carries its values along. The
// register calls share the optional no-block argument, whose position is one past the required
// ones.
constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeFirstReadStatus = 102;  // statuses 1 to 4: 102 to 105
constexpr int kMaxValues = 192;            // the data buffer of one exchange

// The optional trailing no-block argument: without it the call waits.
void waitUnlessNoBlock(lua_State *L, int noBlockPos)
{
    // The count is tested first because luaL_checknumber would raise on an absent argument. A flag
    // of 0 waits just like a missing one.
    const bool noBlock = lua_gettop(L) >= noBlockPos && luaL_checknumber(L, noBlockPos) != 0;
    if (!noBlock) luaIdleWait(L);
}

// Accepts one of two argument counts.
void checkCountEither(lua_State *L, int a, int b)
{
    const int n = lua_gettop(L);
    // Reached with a count that fits neither form, so checking against a is certain to fail and
    // reports the error.
    if (n != a && n != b) luaAppCheckCount(L, a);
}

}  // namespace

int SetExDevProtocol(lua_State *L)
{
    luaAppCheckCount(L, 1);
    jmcSetExDevProtocol(luaAppCheckWord(L, 1));
    return luaAppSetterDone(L);
}

int GetExDevProtocol(lua_State *L)
{
    luaAppCheckCount(L, 0);
    uint16_t id = 0;
    jmcGetExDevProtocol(&id);
    jciSetExDevProtocol(id);
    luaResultBegin();
    luaResultAppend("%u", (unsigned)id);
    lua_pushnumber(L, id);
    return 1;
}

int ModbusRegRead(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    checkCountEither(L, 4, 5);
    const uint8_t code = luaAppCheckByte(L, 1);
    const uint16_t reg = luaAppCheckWord(L, 2);
    const uint16_t count = luaAppCheckWord(L, 3);
    const int address = luaAppCheckInt(L, 4);
    waitUnlessNoBlock(L, 5);
    if (jmcModbusRegRead(code, reg, count, address, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ModbusRegGetData(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    checkCountEither(L, 1, 2);
    const uint16_t count = luaAppCheckWord(L, 1);
    // Must come before the loop below, which reads count entries from a buffer of kMaxValues: 192
    // passes, 193 raises code 4.
    if (count > kMaxValues) luaRaiseCode(L, kCodeRange);
    waitUnlessNoBlock(L, 2);
    uint8_t status = 0;
    uint16_t data[kMaxValues] = {0};
    jmcGetModbusReg(&status, data, line);
    // Status 3, for example, raises 102 + 3 - 1 = 104; other nonzero statuses fall through to code
    // 14.
    if (status >= 1 && status <= 4) luaRaiseCode(L, kCodeFirstReadStatus + status - 1);
    if (status != 0) luaRaiseCode(L, kCodeWaitError);
    luaResultBegin();
    lua_createtable(L, count, 0);
    for (int k = 1; k <= count; k++) {
        luaResultAppend(k == 1 ? "%u" : ",%u", (unsigned)data[k - 1]);
        lua_pushnumber(L, data[k - 1]);
        // Stores the number just pushed and pops it, which leaves the table on top as the single
        // return value.
        lua_rawseti(L, -2, k);
    }
    return 1;
}

int ModbusRegWrite(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    checkCountEither(L, 5, 6);
    const uint8_t code = luaAppCheckByte(L, 1);
    const uint16_t reg = luaAppCheckWord(L, 2);
    const uint16_t count = luaAppCheckWord(L, 3);
    const lua_Integer length = luaL_len(L, 4);
    const int address = luaAppCheckInt(L, 5);
    // The table must hold exactly the announced number of values: a count of 3 with two entries
    // raises code 4. The limit also protects the buffer filled below.
    if (length != count || count > kMaxValues) luaRaiseCode(L, kCodeRange);
    uint16_t data[kMaxValues] = {0};
    const int table = lua_absindex(L, 4);
    for (int k = 1; k <= count; k++) {
        lua_pushnumber(L, k);
        lua_gettable(L, table);
        data[k - 1] = (uint16_t)luaNumberToInt(luaAppNumber(L, -1));
        // The stack must be back at the argument count here, because waitUnlessNoBlock looks at
        // lua_gettop: with five arguments, a leftover value would sit at position 6 and be taken
        // for the no-block flag.
        lua_pop(L, 1);
    }
    waitUnlessNoBlock(L, 6);
    if (jmcModbusRegWrite(code, reg, count, data, address, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}
