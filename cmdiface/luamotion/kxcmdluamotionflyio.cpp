// The outputs that follow the motion: a DO toggled along the travelled
// distance, a DO pulsed once within the next motion and an AO following the
// tool-centre-point speed, each for the control box and the tool board. The
// bindings check the count, wait until the arm stands still and hand the
// settings to the motion thread's IO functions.

#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/jmcmotionfly.h"

namespace {

// One output kind: the number of Start arguments and the IO function called
// with status 1 and the values read, or status 0 and all values 0.
struct FlyOutput {
    int argCount;
    int (*call)(uint8_t status, const double *v, int line);
};

int asInt(double v) { return luaNumberToInt(v); }

int flyDO(uint8_t s, const double *v, int line) { return jmcFlyDOStartStop(s, asInt(v[0]), v[1], v[2], line); }
int flyToolDO(uint8_t s, const double *v, int line)
{
    return jmcFlyAxleDOStartStop(s, asInt(v[0]), v[1], v[2], line);
}
int flyDOOnce(uint8_t s, const double *v, int line)
{
    return jmcFlyDOOnceStartStop(s, asInt(v[0]), asInt(v[1]), asInt(v[2]), line);
}
int flyToolDOOnce(uint8_t s, const double *v, int line)
{
    return jmcFlyAxleDOOnceStartStop(s, asInt(v[0]), asInt(v[1]), asInt(v[2]), line);
}
int flyAO(uint8_t s, const double *v, int line)
{
    return jmcFlyAOStartStop(s, asInt(v[0]), asInt(v[1]), asInt(v[2]), asInt(v[3]), line);
}
int flyToolAO(uint8_t s, const double *v, int line)
{
    return jmcFlyAxleAOStartStop(s, asInt(v[0]), asInt(v[1]), asInt(v[2]), asInt(v[3]), line);
}

const FlyOutput kDO = {3, flyDO};
const FlyOutput kToolDO = {3, flyToolDO};
const FlyOutput kDOOnce = {3, flyDOOnce};
const FlyOutput kToolDOOnce = {3, flyToolDOOnce};
const FlyOutput kAO = {4, flyAO};
const FlyOutput kToolAO = {4, flyToolAO};

int flyStart(lua_State *L, const FlyOutput &o)
{
    const int line = CurrentLine(L);
    luaargs::needArgs(L, o.argCount);
    double v[4] = {};
    for (int i = 0; i < o.argCount; i++) v[i] = luaargs::typedNum(L, i + 1);
    luaIdleWait(L);
    luaargs::raiseIf(L, o.call(1, v, line) == -1, luaargs::kParamValue);
    return 0;
}

// Arguments are ignored: the setting is cleared and the output switched off.
int flyStop(lua_State *L, const FlyOutput &o)
{
    const int line = CurrentLine(L);
    luaIdleWait(L);
    const double none[4] = {};
    luaargs::raiseIf(L, o.call(0, none, line) == -1, luaargs::kParamValue);
    return 0;
}

}  // namespace

int MoveDOStart(lua_State *L) { return flyStart(L, kDO); }
int MoveDOStop(lua_State *L) { return flyStop(L, kDO); }
int MoveToolDOStart(lua_State *L) { return flyStart(L, kToolDO); }
int MoveToolDOStop(lua_State *L) { return flyStop(L, kToolDO); }
int MoveDOOnceStart(lua_State *L) { return flyStart(L, kDOOnce); }
int MoveDOOnceStop(lua_State *L) { return flyStop(L, kDOOnce); }
int MoveToolDOOnceStart(lua_State *L) { return flyStart(L, kToolDOOnce); }
int MoveToolDOOnceStop(lua_State *L) { return flyStop(L, kToolDOOnce); }
int MoveAOStart(lua_State *L) { return flyStart(L, kAO); }
int MoveAOStop(lua_State *L) { return flyStop(L, kAO); }
int MoveToolAOStart(lua_State *L) { return flyStart(L, kToolAO); }
int MoveToolAOStop(lua_State *L) { return flyStop(L, kToolAO); }
