// The welder's outputs driven directly (voltage, current, gas, wire feed) and
// the extended IO numbers that carry the welding signals.

#include <stdint.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/iofault/jmcweldio.h"
#include "motionctl/welding/jmcweldblock.h"

namespace {

// Each built-in checks the argument count, reads its arguments and hands them to a controller
// call, then ends through luaAppSetterDone. setDoNumber and setDiNumber share the path for IO
// numbers and turn a refusal into a raised error, while feedSwitch serves the wire feeds and the
// gas. The two differ in what the controller's answer means: a refused number ends in an error, a
// refused switch does not.
constexpr int kCodeRange = 4;
constexpr int kCodeNoAuxDriver = 116;

// Only -1 and -2 raise; any other answer counts as accepted. Callers ignore the returned 0, as the
// raise itself ends the built-in.
int numberResult(lua_State *L, int rc)
{
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeNoAuxDriver);
    return 0;
}

int setDoNumber(lua_State *L, int (*set)(uint8_t))
{
    luaAppCheckCount(L, 1);
    numberResult(L, set(luaAppCheckByte(L, 1)));
    return luaAppSetterDone(L);
}

int setDiNumber(lua_State *L, int (*set)(int))
{
    luaAppCheckCount(L, 1);
    numberResult(L, set(luaAppCheckInt(L, 1)));
    return luaAppSetterDone(L);
}

// The switches answer 1 also when the controller refused the switch.
int feedSwitch(lua_State *L, int (*sw)(uint8_t, uint8_t), bool lineFirst)
{
    // The line step runs before the arguments are checked, so it happens even for a call with
    // wrong arguments.
    if (lineFirst) luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const uint8_t ioType = luaAppCheckByte(L, 1), on = luaAppCheckByte(L, 2);
    sw(ioType, on);
    return luaAppSetterDone(L);
}

float checkFloat(lua_State *L, int pos) { return (float)luaL_checknumber(L, pos); }

}  // namespace

// The value is narrowed to float and passed on without a range test here.
int SetWeldingVoltage(lua_State *L)
{
    luaAppCheckCount(L, 1);
    jmtSetAuxVoltage(checkFloat(L, 1));
    return luaAppSetterDone(L);
}

int SetWeldingCurrent(lua_State *L)
{
    luaAppCheckCount(L, 1);
    jmtSetAuxCurrent(checkFloat(L, 1));
    return luaAppSetterDone(L);
}

int SetAirControlExtDoNum(lua_State *L) { return setDoNumber(L, jmcSetAirControlExtDoNum); }
int SetArcStartExtDoNum(lua_State *L) { return setDoNumber(L, jmcSetArcStartExtDoNum); }
int SetWireReverseFeedExtDoNum(lua_State *L) { return setDoNumber(L, jmcSetWireReverseFeedExtDoNum); }
int SetWireForwardFeedExtDoNum(lua_State *L) { return setDoNumber(L, jmcSetWireForwardFeedExtDoNum); }
int SetArcDoneExtDiNum(lua_State *L) { return setDiNumber(L, jmcSetArcDoneExtDiNum); }
int SetWeldReadyExtDiNum(lua_State *L) { return setDiNumber(L, jmcSetWeldReadyExtDiNum); }

int SetExtDIWeldBreakOffRecover(lua_State *L)
{
    luaAppCheckCount(L, 2);
    // Both numbers are read before either is set, so a bad second argument changes nothing.
    const int recover = luaAppCheckInt(L, 1), exitNo = luaAppCheckInt(L, 2);
    numberResult(L, jmcSetInterruptRecoverExtDiNum(recover));
    numberResult(L, jmcSetInterruptExitExtDiNum(exitNo));
    return luaAppSetterDone(L);
}

int SetForwardWireFeed(lua_State *L) { return feedSwitch(L, jmcWireFeed, true); }
int SetReverseWireFeed(lua_State *L) { return feedSwitch(L, jmcWireFeedReverse, false); }
int SetAspirated(lua_State *L) { return feedSwitch(L, jmcAirControl, true); }
