// Arc start and end with the welding process sets, the weave sets and the
// weave switches for welding, dry runs, inspection and gradual change.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/welding/jmcweldweave.h"

namespace {

// Translates the arc and weave built-ins into calls of the welding control and the motion
// controller, and their refusals into Lua codes. readArc and arcResult frame both arc calls,
// weaveSwitch serves the weave starts and ends, and readWeaveHead fills what the two parameter
// setters share. Starts and ends wait in luaIdleWait before they act; the parameter setters do
// not, so WeaveOnlineSetPara can reach a weave in progress. WeaveSetPara hands over parameters
// under a set number, and the weave starts pass only such a number.
constexpr int kCodeRange = 4;
// An answer of -2 means a missing tool from jmcWeaveStartEnd but a timeout from the arc calls,
// which is why the two are translated in separate places.
constexpr int kCodeNoTool = 20;
constexpr int kCodeArcTimeout = 76;
constexpr int kCodeNoAuxDriver = 116;

// These values go to jmcWeaveStartEnd unchanged, so renumbering them here would alter what it is
// asked to do.
enum WeaveMode : uint8_t { WEAVE_OFF = 0, WEAVE_WELD = 1, WEAVE_SIM = 2, WEAVE_INSPECT = 3, WEAVE_INC = 4 };

// Only -1, -2 and -3 are refused; any other answer counts as done.
int arcResult(lua_State *L, int rc)
{
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeArcTimeout);
    if (rc == -3) luaRaiseCode(L, kCodeNoAuxDriver);
    return luaAppSetterDone(L);
}

// line travels with the arguments because both welding calls take it as their last parameter.
struct ArcArgs {
    uint8_t ioType;
    int8_t arcNum;
    int maxWait;
    int line;
};

ArcArgs readArc(lua_State *L)
{
    ArcArgs a;
    a.line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 3);
    a.ioType = luaAppCheckByte(L, 1);
    // Held in a signed byte: 0 to 127 stay as they are, while 255 becomes -1.
    a.arcNum = (int8_t)luaAppCheckByte(L, 2);
    a.maxWait = luaAppCheckInt(L, 3);
    return a;
}

// Start functions tell the missing tool apart; end functions refuse on any
// nonzero answer.
int weaveSwitch(lua_State *L, uint8_t mode)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    const uint8_t set = (uint8_t)luaAppInt(L, 1);
    luaIdleWait(L);
    const int rc = jmcWeaveStartEnd(set, mode, line);
    if (mode == WEAVE_OFF) {
        if (rc != 0) luaRaiseCode(L, kCodeRange);
    } else {
        // A start refuses only -1 and -2, so another nonzero answer passes here although an end
        // would refuse it.
        if (rc == -1) luaRaiseCode(L, kCodeRange);
        if (rc == -2) luaRaiseCode(L, kCodeNoTool);
    }
    return luaAppSetterDone(L);
}

float checkFloat(lua_State *L, int pos) { return (float)luaL_checknumber(L, pos); }

// Type, frequency, dwell mode and range: arguments 2 to 5 of both setters.
void readWeaveHead(lua_State *L, WEAVE_PARA *p)
{
    // Clears the whole structure, so this has to run before the caller fills its own fields.
    // Whatever the caller does not fill is then handed on as zero.
    memset(p, 0, sizeof *p);
    p->weaveType = luaAppCheckByte(L, 2);
    p->weaveFrequency = checkFloat(L, 3);
    p->weaveIncStayTime = luaAppCheckByte(L, 4);
    p->weaveRange = checkFloat(L, 5);
}

}  // namespace

int ARCStart(lua_State *L)
{
    const ArcArgs a = readArc(L);
    // Recorded before the wait: the task manager reads it back for its own
    // weld handling even when the wait is cut short.
    jciSetWeldIOType(a.ioType);
    luaIdleWait(L);
    // Called after the idle wait and before the arc start; ARCEnd has no such call.
    jmcStart();
    return arcResult(L, jtcWeldingArcStart(a.ioType, a.arcNum, a.maxWait, a.line));
}

// Unlike ARCStart, this leaves the recorded I/O type alone; the type given here goes only to
// jtcWeldingArcEnd.
int ARCEnd(lua_State *L)
{
    const ArcArgs a = readArc(L);
    luaIdleWait(L);
    return arcResult(L, jtcWeldingArcEnd(a.ioType, a.arcNum, a.maxWait, a.line));
}

int WeaveSetPara(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 13);
    const uint8_t set = luaAppCheckByte(L, 1);
    WEAVE_PARA p;
    readWeaveHead(L, &p);
    // Arguments 6 to 13 follow on from the shared head; argument 1 is the set number and is passed
    // beside the structure, not in it.
    p.weaveLeftRange = checkFloat(L, 6);
    p.weaveRightRange = checkFloat(L, 7);
    p.weaveAdditionalStayTime = luaAppCheckInt(L, 8);
    p.weaveLeftStayTime = luaAppCheckInt(L, 9);
    p.weaveRightStayTime = luaAppCheckInt(L, 10);
    p.weaveCircleRatio = luaAppCheckInt(L, 11);
    p.weaveStationary = luaAppCheckByte(L, 12);
    p.weaveYawAngle = checkFloat(L, 13);
    if (jmcWeaveSetPara(set, p) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// The change applies to the running weave whatever set the first argument
// names; it is not read.
int WeaveOnlineSetPara(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 9);
    WEAVE_PARA p;
    readWeaveHead(L, &p);
    // Positions differ from WeaveSetPara: the left stay time is argument 6 here and 9 there. The
    // left and right ranges, the additional stay time and the yaw angle are not taken and stay
    // zero.
    p.weaveLeftStayTime = luaAppCheckInt(L, 6);
    p.weaveRightStayTime = luaAppCheckInt(L, 7);
    p.weaveCircleRatio = luaAppCheckInt(L, 8);
    p.weaveStationary = luaAppCheckByte(L, 9);
    if (jmcWeaveChangePara(p) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// The end functions below all make the same call with WEAVE_OFF, so WeaveEnd and WeaveEndSim do
// the same work; the kind of weave is named only at the start. An end still needs a set number as
// its one argument.
int WeaveStart(lua_State *L) { return weaveSwitch(L, WEAVE_WELD); }
int WeaveEnd(lua_State *L) { return weaveSwitch(L, WEAVE_OFF); }
int WeaveStartSim(lua_State *L) { return weaveSwitch(L, WEAVE_SIM); }
int WeaveEndSim(lua_State *L) { return weaveSwitch(L, WEAVE_OFF); }
int WeaveInspectStart(lua_State *L) { return weaveSwitch(L, WEAVE_INSPECT); }
int WeaveInspectEnd(lua_State *L) { return weaveSwitch(L, WEAVE_OFF); }
int IncTWeaveStart(lua_State *L) { return weaveSwitch(L, WEAVE_INC); }
int IncTWeaveEnd(lua_State *L) { return weaveSwitch(L, WEAVE_OFF); }
int DincTWeaveStart(lua_State *L) { return weaveSwitch(L, WEAVE_INSPECT); }
int DincTWeaveEnd(lua_State *L) { return weaveSwitch(L, WEAVE_OFF); }

// The leading 1 in the call starts the change and the 0 in WeaveChangeEnd ends it. Any nonzero
// answer is refused, which is stricter than a start through weaveSwitch.
int WeaveChangeStart(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    const uint8_t set = (uint8_t)luaAppInt(L, 1);
    luaIdleWait(L);
    if (jmcWeaveChangeParaStartEnd(1, set, line) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Takes no argument, unlike the weave ends above, and passes 0 in place of a set number.
int WeaveChangeEnd(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    if (jmcWeaveChangeParaStartEnd(0, 0, line) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}
