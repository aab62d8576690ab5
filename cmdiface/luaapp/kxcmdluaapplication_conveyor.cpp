// Conveyor tracking built-ins: set-up, teaching, start and stop, object
// detection and tracking. The conveyor model is the motion planner's; these
// check, wait, hand the values on and map the results.
//
// The line handed on by this family is held in a byte: the controller gets
// the current line modulo 256.

#include <stdint.h>
#include <stdio.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_cell.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcconveyor.h"

std::atomic<uint8_t> conveyorComTriggerFlag{0};

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeDetectTimeout = 76;
constexpr int kCodeNoDetectInput = 138;
constexpr int kCodeNoWorkPiece = 170;
constexpr int kDetectStepMs = 30;

uint8_t byteLine(lua_State *L) { return (uint8_t)luaAppLine(L, LUAAPP_LINE_HANDED_ON); }

// -1 raises 4, -2 raises 170.
void mapTrackResult(lua_State *L, int result)
{
    if (result == -1) luaRaiseCode(L, kCodeRange);
    if (result == -2) luaRaiseCode(L, kCodeNoWorkPiece);
    // A wait that a stop ended has no object: nothing after it may run as if
    // it had one.
    if (result == kObjWaitStopped) luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
}

int teach(lua_State *L, int (*record)(void))
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    record();
    return luaAppSetterDone(L);
}

}  // namespace

int ConveyorStartEnd(lua_State *L)
{
    const uint8_t line = byteLine(L);
    luaAppCheckCount(L, 1);
    const uint8_t status = luaAppByte(L, 1);
    luaIdleWait(L);
    if (jmcConveyorStartStop(status, line) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ConveyorPointIORecord(lua_State *L) { return teach(L, jmcConveyorPointIORecord); }
int ConveyorPointARecord(lua_State *L) { return teach(L, jmcConveyorPointARecord); }
int ConveyorRefPointRecord(lua_State *L) { return teach(L, jmcConveyorRefPointRecord); }
int ConveyorPointBRecord(lua_State *L) { return teach(L, jmcConveyorPointBRecord); }

int ConveyorIODetect(lua_State *L)
{
    const uint8_t line = byteLine(L);
    luaAppCheckCount(L, 1);
    if (jmcIODetect(luaAppInt(L, 1), line) == -1) luaRaiseCode(L, kCodeNoDetectInput);
    return luaAppSetterDone(L);
}

int ConveyorGetTrackData(lua_State *L)
{
    const uint8_t line = byteLine(L);
    luaAppCheckCount(L, 1);
    mapTrackResult(L, jmcObjPosCheck(luaAppByte(L, 1), line));
    return luaAppSetterDone(L);
}

int ConveyorTrackStart(lua_State *L)
{
    const uint8_t line = byteLine(L);
    luaAppCheckCount(L, 1);
    const uint8_t status = luaAppByte(L, 1);
    luaIdleWait(L);
    const int result = jmcConveyorTrackStartStop(status, line);
    printf("jmcConveyorTrackStartStop status is %d  rtn is %d\n", status, result);
    mapTrackResult(L, result);
    return luaAppSetterDone(L);
}

int ConveyorTrackEnd(lua_State *L)
{
    const uint8_t line = byteLine(L);
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    if (jmcConveyorTrackStartStop(0, line) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// The first six arguments are read before the count is checked.
int ConveyorSetParam(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const uint8_t encChannel = luaAppCheckByte(L, 1);
    const int resolution = luaAppCheckInt(L, 2);
    const double lead = luaL_checknumber(L, 3);
    const uint8_t wpAxis = luaAppCheckByte(L, 4);
    const uint8_t vision = luaAppCheckByte(L, 5);
    const double speedRatio = luaL_checknumber(L, 6);
    uint8_t followType = 0;
    int startdis = 0, enddis = 1000;
    const int count = lua_gettop(L);
    if (count == 9) {
        followType = luaAppCheckByte(L, 7);
        startdis = luaAppCheckInt(L, 8);
        enddis = luaAppCheckInt(L, 9);
    } else {
        luaAppCheckCount(L, 6);
    }
    if (jmcSetConveyorPara(encChannel, resolution, lead, wpAxis, vision, speedRatio, followType, startdis,
                           enddis) == -1)
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ConveyorCatchPointComp(lua_State *L)
{
    jmcSetLineNumber((uint8_t)CurrentLine(L));
    luaAppCheckCount(L, 3);
    const double x = luaAppNumber(L, 1), y = luaAppNumber(L, 2), z = luaAppNumber(L, 3);
    luaIdleWait(L);
    if (jmcSetCatchPointComp(x, y, z) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Waits in 30 ms steps for ConveyorComDetectTrigger from another state; a
// program stop ends the wait with 14, as it ends the other waits: the
// trigger never came.
int ConveyorComDetect(lua_State *L)
{
    const uint8_t line = byteLine(L);
    luaAppCheckCount(L, 1);
    jmcSetConveyorComDetectFlag(0);
    const int maxMs = luaAppInt(L, 1);
    mapTrackResult(L, jmcConveyorComDetect(maxMs, line));
    conveyorComTriggerFlag = 0;
    const uint32_t stops = jciLuaStopCount();
    long elapsed = 0;
    while (conveyorComTriggerFlag == 0) {
        luaSleepUs(L, kDetectStepMs * 1000);
        elapsed += kDetectStepMs;
        if (elapsed > maxMs) luaRaiseCode(L, kCodeDetectTimeout);
        if (jciLuaStopSince(stops)) luaRaiseStopped(L);
    }
    return luaAppSetterDone(L);
}

int ConveyorComDetectTrigger(lua_State *L)
{
    luaAppCheckCount(L, 0);
    mapTrackResult(L, jmcSetConveyorComDetectFlag(1));
    conveyorComTriggerFlag = 1;
    return luaAppSetterDone(L);
}
