// Settings outside the motion path: the four open-Lua device program slots,
// the power-on levels of the cabinet board's digital outputs, the smart tool's
// buttons and the end-tool teach IO.

#include <stdio.h>
#include <string.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "ecathal/jhalintf.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "peridrv/jdevopenlua.h"

namespace {

// Checks the arguments of Lua built-ins, hands them to a driver, board or device function and
// turns a refusal into a raised code. Slot numbers are range-tested before a jexh function sees
// them, and setters finish through luaAppSetterDone. The two getters collect a comma-separated
// result text with luaResultBegin and luaResultAppend and also give the values back to Lua. Code
// after a luaRaiseCode relies on that call not coming back, so a check has to stand before the
// call it guards.
constexpr int kCodeRange = 4;
constexpr int kCodeBoard = 14;
constexpr int kCodeOpenLuaRefused = 144;
constexpr int kCodeOpenLuaLoad = 147;
constexpr int kCodeOpenLuaLoaded = 148;

int slotArg(lua_State *L, int pos)
{
    const int slot = luaAppCheckInt(L, pos);
    if (slot < 0 || slot >= CTRL_OPEN_LUA_SLOTS) luaRaiseCode(L, kCodeRange);
    return slot;
}

// A slot's program is a file of the open-Lua folder itself: a name that
// could lead elsewhere names no file of it.
bool plainScriptName(const char *name, size_t len)
{
    // Lua strings may hold zero bytes, which C functions take as the end. A name of "a", a zero
    // byte and "b" has len 3 but strlen 1 and is refused here.
    if (strlen(name) != len || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    // The cast keeps bytes from 0x80 upwards acceptable; as signed chars they would be negative
    // and fall below 0x20.
    for (size_t i = 0; i < len; ++i)
        if (name[i] == '/' || (unsigned char)name[i] < 0x20 || name[i] == 0x7f) return false;
    return true;
}

// Both LED built-ins: 0 shows a recorded point, -1 a stop; no result.
int axleToolSignal(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const int result = luaAppCheckInt(L, 1);
    // Any other integer changes no LED and is not refused.
    if (result == 0) jmcPointRecordAxleLEDColour();
    if (result == -1) jmcStopAxleLEDColour();
    return 0;
}

}  // namespace

int SetCtrlOpenLUAName(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const int slot = slotArg(L, 1);
    size_t len = 0;
    // A number is accepted as a name as well: lua_tolstring turns it into text in its own stack
    // slot, which keeps the pointer valid during the call. Other types leave nullptr and raise 4
    // below.
    const char *name = lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER ? lua_tolstring(L, 2, &len)
                                                                                        : nullptr;
    // The limit excludes CTRL_OPEN_LUA_NAME_SIZE itself so that the terminating zero still fits.
    // An empty name passes and skips the plain-name test.
    if (name == nullptr || len >= CTRL_OPEN_LUA_NAME_SIZE) luaRaiseCode(L, kCodeRange);
    if (len > 0 && !plainScriptName(name, len)) luaRaiseCode(L, kCodeOpenLuaRefused);
    if (jexhSetCtrlOpenLUAName(slot, name) == -1) luaRaiseCode(L, kCodeOpenLuaRefused);
    return luaAppSetterDone(L);
}

int GetCtrlOpenLUAName(lua_State *L)
{
    luaAppCheckCount(L, 0);
    luaResultBegin();
    for (int slot = 0; slot < CTRL_OPEN_LUA_SLOTS; ++slot) {
        char name[CTRL_OPEN_LUA_NAME_SIZE] = "";
        jexhGetCtrlOpenLUAName(slot, name);
        luaResultAppend(slot == 0 ? "%s" : ",%s", name);
    }
    // The returned string is read back from the record that the appends filled, so Lua receives
    // the same text as the result.
    LUA_C_ERR_INFO info;
    GetLuaCErrorInfo(&info);
    lua_pushstring(L, info.msgcontent);
    return 1;
}

int LoadCtrlOpenLUA(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const int rc = jexhLoadCtrlOpenLUA(slotArg(L, 1));
    if (rc == -2) luaRaiseCode(L, kCodeOpenLuaLoaded);
    if (rc == -1) luaRaiseCode(L, kCodeOpenLuaLoad);
    return luaAppSetterDone(L);
}

int UnloadCtrlOpenLUA(lua_State *L)
{
    luaAppCheckCount(L, 1);
    if (jexhUnloadCtrlOpenLUA(slotArg(L, 1)) == -1) luaRaiseCode(L, kCodeOpenLuaRefused);
    return luaAppSetterDone(L);
}

int SetCtrlOpenLUAErrCode(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const int slot = luaAppCheckInt(L, 1);
    const uint8_t code = luaAppCheckByte(L, 2);
    if (slot < 0 || slot >= CTRL_OPEN_LUA_SLOTS) luaRaiseCode(L, kCodeRange);
    if (jexhSetCtrlOpenLUAErrCode(slot, code) == -1) luaRaiseCode(L, kCodeOpenLuaRefused);
    return luaAppSetterDone(L);
}

// Only bit 0 of each level counts. The mask is saved before the board is
// told, and stays saved when the board refuses.
int SetPowerOnDOLevel(lua_State *L)
{
    luaAppCheckCount(L, 1);
    // Table entry i + 1 becomes bit i: entries 1 and 3 set and the rest 0 give 1 + 4 = 5, saved as
    // "5". An entry of 2 counts as 0.
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (((uint8_t)luaNumberToInt(luaAppTableNumber(L, 1, i + 1)) & 1) != 0) mask |= (uint16_t)(1u << i);
    char text[16];
    snprintf(text, sizeof text, "%u", mask);
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, "TM_INIT", "POWER_ON_DO_LEVEL", text);
    if (kxHalSetPowerOnDOLevel(mask) != 0) luaRaiseCode(L, kCodeBoard);
    return luaAppSetterDone(L);
}

int GetPowerOnDOLevel(lua_State *L)
{
    // The levels come from the board and not from the configuration file, so they can differ from
    // the saved mask after a refused set.
    uint16_t mask = 0;
    if (kxHalGetPowerOnDOLevel(&mask) != 0) luaRaiseCode(L, kCodeBoard);
    luaResultBegin();
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i) {
        const unsigned level = (mask >> i) & 1u;
        luaResultAppend(i == 0 ? "%u" : ",%u", level);
        lua_pushnumber(L, level);
        // lua_rawseti pops the number, which leaves the table on top for the next round and for
        // the return.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int SmartToolSetConfig(lua_State *L)
{
    luaAppCheckCount(L, 10);
    uint8_t v[10];
    // Reading the bytes in a loop fixes the order in which bad arguments are met; inside the
    // call's argument list C++ leaves that order open.
    for (int k = 0; k < 10; ++k) v[k] = luaAppCheckByte(L, k + 1);
    if (jtcSmartToolSetConfig(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]) == -1)
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int AxleIOToolSetIOIndex(lua_State *L)
{
    luaAppCheckCount(L, 1);
    jtcAxleIOToolSetIOIndex(luaAppCheckByte(L, 1));
    return luaAppSetterDone(L);
}

int AxleIOToolLUAOperate(lua_State *L) { return axleToolSignal(L); }

int AxleIOToolLUACommandAdd(lua_State *L) { return axleToolSignal(L); }
