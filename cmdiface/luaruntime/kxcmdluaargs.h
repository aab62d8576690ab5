#ifndef CMDIFACE_LUARUNTIME_KXCMDLUAARGS_H
#define CMDIFACE_LUARUNTIME_KXCMDLUAARGS_H

// Argument reading and results shared by the setting built-ins: typed
// arguments are checked by the Lua library, untyped ones read as 0 when they
// are missing or not numbers; whole numbers truncate toward zero and 8-bit
// ids keep only their low byte.

#include <stdint.h>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/jmcrobotmode.h"

namespace luaargs {

const int kNumParam = luaCode(LUA_E_NUM_PARAM);
const int kParamValue = luaCode(LUA_E_PARAM_VALUE);
const int kCmdFailure = luaCode(LUA_E_CMD_FAILURE);

inline void needArgs(lua_State *L, int count)
{
    if (lua_gettop(L) != count) luaRaiseCode(L, kNumParam);
}

inline void raiseIf(lua_State *L, bool failed, int code)
{
    if (failed) luaRaiseCode(L, code);
}

inline double typedNum(lua_State *L, int arg) { return luaL_checknumber(L, arg); }
inline double untypedNum(lua_State *L, int arg) { return lua_tonumberx(L, arg, nullptr); }
inline int typedInt(lua_State *L, int arg) { return luaNumberToInt(luaL_checknumber(L, arg)); }
inline int untypedInt(lua_State *L, int arg) { return luaNumberToInt(lua_tonumberx(L, arg, nullptr)); }
inline uint8_t typedByte(lua_State *L, int arg) { return (uint8_t)typedInt(L, arg); }
inline uint8_t untypedByte(lua_State *L, int arg) { return (uint8_t)untypedInt(L, arg); }

// Elements 1..count of the table at arg, each strictly a number.
inline void tableNumbers(lua_State *L, int arg, double *out, int count)
{
    luaL_checktype(L, arg, LUA_TTABLE);
    for (int i = 0; i < count; i++) {
        lua_rawgeti(L, arg, i + 1);
        out[i] = luaL_checknumber(L, -1);
        lua_pop(L, 1);
    }
}

inline void setLine(lua_State *L) { jmcSetLineNumber(CurrentLine(L)); }

inline int pushOne(lua_State *L)
{
    lua_pushnumber(L, 1);
    return 1;
}

// Prints count values with "%f" joined by commas as the result text and
// pushes them.
inline int textAndPush(lua_State *L, const double *values, int count)
{
    luaResultBegin();
    for (int i = 0; i < count; i++) luaResultAppend(i == 0 ? "%f" : ",%f", values[i]);
    for (int i = 0; i < count; i++) lua_pushnumber(L, values[i]);
    return count;
}

}  // namespace luaargs

#endif
