#ifndef CMDIFACE_LUARUNTIME_KXCMDLUASTANDIN_H
#define CMDIFACE_LUARUNTIME_KXCMDLUASTANDIN_H

// Built-ins whose module is not built yet: they refuse the command with code
// 14 and say once in the log that they are not available.

#include <atomic>

#include <lua5.2/lua.hpp>

int luaBuiltinUnavailable(lua_State *L, const char *name, std::atomic<bool> *logged);

#define LUA_BUILTIN_STANDIN(name)                          \
    int name(lua_State *L)                                 \
    {                                                      \
        static std::atomic<bool> logged{false};            \
        return luaBuiltinUnavailable(L, #name, &logged);   \
    }

#endif
