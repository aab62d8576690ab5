#ifndef CMDIFACE_TASKMODULES_TESTS_COMMAND_HELPERS_H
#define CMDIFACE_TASKMODULES_TESTS_COMMAND_HELPERS_H

// Running one-line command programs and reading their answers in the tests
// of the service commands.

#include <stdio.h>
#include <string.h>

#include <string>

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"

inline bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Standard output of a command line of the test itself (sqlite3, tar).
inline std::string capture(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Runs a chunk with a cleared result record; "" or the error text.
inline std::string runChunk(lua_State *L, const std::string &chunk)
{
    LuaCAPIErrorClear();
    std::string error;
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
        error = lua_tostring(L, -1);
    lua_settop(L, 0);
    return error;
}

// The answer text of the last run, "<none>" when it left none.
inline std::string answerText()
{
    LUA_C_ERR_INFO info;
    memset(&info, 0, sizeof info);
    GetLuaCErrorInfo(&info);
    return info.flag == 2 ? info.msgcontent : "<none>";
}

#endif
