// Lua commands of the statistics time.

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcstatisticstime.h"

// The six hour and minute counters leave only through the text result; the Lua caller itself
// receives just the number 1.
int GetRobotStatisticsTime(lua_State *L)
{
    luaargs::needArgs(L, 0);
    uint32_t standbyH, operationH, faultH;
    uint8_t standbyM, operationM, faultM;
    jtcStatisticsTimeGetCurTime(&standbyH, &standbyM, &operationH, &operationM, &faultH, &faultM);
    luaResultBegin();
    // Each %u needs an unsigned int, hence the casts of the uint8_t minutes, which would otherwise
    // be promoted to int.
    luaResultAppend("%u,%u,%u,%u,%u,%u", standbyH, (unsigned)standbyM, operationH, (unsigned)operationM, faultH,
                    (unsigned)faultM);
    lua_pushinteger(L, 1);
    return 1;
}

int ResetRobotStatisticsTime(lua_State *L)
{
    luaargs::needArgs(L, 0);
    jtcStatisticsTimeResetTime();
    return 0;
}
