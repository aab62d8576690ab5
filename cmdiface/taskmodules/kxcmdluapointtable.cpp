// Lua commands of the point tables.

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/taskmodules/jtcpointtable.h"

namespace {

const int kNumParam = 3;
const int kSwitchRefused = 130;

}  // namespace

int PointTableSwitch(lua_State *L)
{
    if (lua_gettop(L) != 1) return luaL_error(L, "robot errorcode:%d", kNumParam);
    const char *name = luaL_checkstring(L, 1);
    if (jtcPointTableSwitch(name) != 0) return luaRaiseCode(L, kSwitchRefused);
    lua_pushinteger(L, 1);
    return 1;
}

int PointTableUpdateLuaResult(lua_State *L)
{
    if (lua_gettop(L) != 1) return luaL_error(L, "robot errorcode:%d", kNumParam);
    jtcPointTableUpdateLuaResult(luaL_checkstring(L, 1));
    lua_pushinteger(L, 1);
    return 1;
}
