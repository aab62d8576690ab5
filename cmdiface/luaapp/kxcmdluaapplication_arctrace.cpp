// Through-arc seam tracking: the tracking set handed to the trajectory
// library, the analog input of the measured current and the replay switch.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcweldio.h"
#include "motionctl/welding/jmcweldoffset.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

constexpr int kCodeRange = 4;

enum OffsetType { OFFSET_BY_SAMPLES = 1, OFFSET_BY_PERCENT = 2 };

int replaySwitch(lua_State *L, uint8_t on)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    if (jmcArcWeldTraceStartEnd(on, line) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

}  // namespace

int ArcWeldTraceControl(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 19);
    ArcWeldTraceParam p;
    memset(&p, 0, sizeof p);
    p.flag = luaAppCheckInt(L, 1);
    p.delayTime = luaL_checknumber(L, 2);
    p.isleftright = luaAppCheckInt(L, 3);
    p.klr = luaL_checknumber(L, 4);
    p.tstartlr = luaL_checknumber(L, 5);
    p.stepmaxlr = luaL_checknumber(L, 6);
    p.summaxlr = luaL_checknumber(L, 7);
    p.isuplow = luaAppCheckInt(L, 8);
    p.kud = luaL_checknumber(L, 9);
    p.tstartud = luaL_checknumber(L, 10);
    p.stepmaxud = luaL_checknumber(L, 11);
    p.summaxud = luaL_checknumber(L, 12);
    p.axisselect = luaAppCheckInt(L, 13);
    p.reference_type = luaAppCheckInt(L, 14);
    p.referSampleStartud = luaL_checknumber(L, 15);
    p.referSampleCountud = luaL_checknumber(L, 16);
    p.reference_current = luaL_checknumber(L, 17);
    p.offsetType = luaAppCheckInt(L, 18);
    if (p.offsetType == OFFSET_BY_SAMPLES) p.offsetSampleCount = luaAppCheckInt(L, 19);
    if (p.offsetType == OFFSET_BY_PERCENT) p.offsetPcnt = luaAppCheckInt(L, 19);
    luaIdleWait(L);
    if (kxmcArcWeldTraceStartStop(p) == -1) luaRaiseCode(L, kCodeRange);
    // The next move starts where the corrected path left the arm.
    if (p.flag == 0) jmcRequestGoalUpdate(0);
    return luaAppSetterDone(L);
}

int ArcWeldTraceExtAIChannelConfig(lua_State *L)
{
    luaAppCheckCount(L, 1);
    if (jmcArcWeldTraceExtAIChannel((uint8_t)luaAppCheckUnsigned(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return 0;
}

int ArcWeldTraceReplayStart(lua_State *L) { return replaySwitch(L, 1); }
int ArcWeldTraceReplayEnd(lua_State *L) { return replaySwitch(L, 0); }
