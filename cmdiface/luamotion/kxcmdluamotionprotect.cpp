// The protective and smoothing mode switches: joint over-speed protection,
// angular-speed control, singularity avoidance and acceleration smoothing.
// None of them moves the arm; each waits until it stands still and then
// switches, so a mode never changes under a running motion.

#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/welding/jmcweldoffset.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

using luaargs::kNumParam;
using luaargs::kParamValue;

// One switch: how many arguments it takes, whether they are read with the
// number check (or leniently, a non-number counting as 0), the call with the
// values read and the current line, and whether it answers the number 1.
struct ModeSwitch {
    int argCount;
    bool typed;
    int (*call)(const double *v, int line);
    bool returnsOne;
};

uint8_t byteOf(double v) { return (uint8_t)luaNumberToInt(v); }

int overSpeedStart(const double *v, int line)
{
    return jmcJointOverSpeedProtectStartEnd(byteOf(v[0]), luaNumberToInt(v[1]), line);
}
int overSpeedEnd(const double *, int line) { return jmcJointOverSpeedProtectStartEnd(0, 0, line); }
int angularStart(const double *v, int line) { return jmcSetAngularSpeedStartEnd(1, luaNumberToInt(v[0]), line); }
int angularEnd(const double *, int line) { return jmcSetAngularSpeedStartEnd(0, 0, line); }
int singularStart(const double *v, int line)
{
    return jmcStrangeProtectStartEnd(1, byteOf(v[0]), (float)v[1], (float)v[2], (float)v[3], line);
}
int singularEnd(const double *, int line) { return jmcStrangeProtectStartEnd(0, 0, 0, 0, 0, line); }

const ModeSwitch kOverSpeedStart = {2, true, overSpeedStart, false};
const ModeSwitch kOverSpeedEnd = {0, true, overSpeedEnd, false};
const ModeSwitch kAngularStart = {1, true, angularStart, false};
const ModeSwitch kAngularEnd = {0, true, angularEnd, false};
const ModeSwitch kSingularStart = {4, false, singularStart, true};
const ModeSwitch kSingularEnd = {0, true, singularEnd, true};

int runSwitch(lua_State *L, const ModeSwitch &s)
{
    const int line = CurrentLine(L);
    if (lua_gettop(L) != s.argCount) luaRaiseCode(L, kNumParam);
    double v[4] = {};
    for (int i = 0; i < s.argCount; i++)
        v[i] = s.typed ? luaargs::typedNum(L, i + 1) : luaargs::untypedNum(L, i + 1);
    luaIdleWait(L);
    if (s.call(v, line) == -1) luaRaiseCode(L, kParamValue);
    if (!s.returnsOne) return 0;
    return luaargs::pushOne(L);
}

// saveFlag 1 switches the controller's smoothing, which keeps its state in
// user.config; 0 (also no argument) the trajectory library's, which is not
// saved; any other value switches nothing.
int accSmooth(lua_State *L, uint8_t status)
{
    luaargs::setLine(L);
    const int n = lua_gettop(L);
    if (n > 1) luaRaiseCode(L, kNumParam);
    const uint8_t saveFlag = n == 1 ? luaargs::typedByte(L, 1) : 0;
    luaIdleWait(L);
    int result = 0;
    if (saveFlag == 1)
        result = jmcAccSmoothStartEnd(status);
    else if (saveFlag == 0)
        result = kxmcAccSmoothStartEnd(status);
    if (result == -1) luaRaiseCode(L, kParamValue);
    return luaargs::pushOne(L);
}

}  // namespace

int JointOverSpeedProtectStart(lua_State *L) { return runSwitch(L, kOverSpeedStart); }
int JointOverSpeedProtectEnd(lua_State *L) { return runSwitch(L, kOverSpeedEnd); }
int AngularSpeedStart(lua_State *L) { return runSwitch(L, kAngularStart); }
int AngularSpeedEnd(lua_State *L) { return runSwitch(L, kAngularEnd); }
int SingularAvoidStart(lua_State *L) { return runSwitch(L, kSingularStart); }
int SingularAvoidEnd(lua_State *L) { return runSwitch(L, kSingularEnd); }
int AccSmoothStart(lua_State *L) { return accSmooth(L, 1); }
int AccSmoothEnd(lua_State *L) { return accSmooth(L, 0); }
