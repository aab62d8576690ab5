// Auxiliary (extended) IO of the UDP auxiliary controller, and the choice of
// the extended IO that carry the welder's control mode and the wire search.

#include <stdint.h>

#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcweldio.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace {

constexpr int kCodeCount = 3;
constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeIoNumber = 75;
constexpr int kCodeWaitTimeout = 76;
constexpr int kCodeNoAuxDriver = 116;
constexpr int kLastIo = 127;
constexpr unsigned kPollUs = 10000;

// The extended-number setters: -1 refused number, -2 link down.
void numberOrRaise(lua_State *L, int rc)
{
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeNoAuxDriver);
}

// Outputs: -1 number, -2 value, -3 driver not loaded.
void outputOrRaise(lua_State *L, int rc)
{
    if (rc == -1) luaRaiseCode(L, kCodeIoNumber);
    if (rc == -2) luaRaiseCode(L, kCodeRange);
    if (rc == -3) luaRaiseCode(L, kCodeNoAuxDriver);
}

// Inputs: -1 number, -2 driver not loaded.
void inputOrRaise(lua_State *L, int rc)
{
    if (rc == -1) luaRaiseCode(L, kCodeIoNumber);
    if (rc == -2) luaRaiseCode(L, kCodeNoAuxDriver);
}

int countOf(lua_State *L, int fewest)
{
    const int n = lua_gettop(L);
    if (n != fewest && n != fewest + 1) luaRaiseCode(L, kCodeCount);
    return n;
}

void pollOrRaise(lua_State *L)
{
    if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
    luaSleepUs(L, kPollUs);
}

// The input waits poll the IO layer only while the arm is idle; the drag
// state does not count as idle here.
struct AuxWait {
    int no, sign, ms;
    uint16_t value;
    uint8_t strategy;
    int line;
    bool analog;
};

// A stop requested after the wait began ends it with 14, as it ends the
// other input waits; one served before it began does not.
int auxWait(lua_State *L, const AuxWait &w)
{
    const uint32_t begin = luaWaitBegin();
    bool polled = false;
    for (;;) {
        const bool idle = jmcCmdQueueIsFree() && jmcIdelState() && jmcExAxisIdelState();
        if (!idle && !luaStopSince(begin)) {
            pollOrRaise(L);
            continue;
        }
        const int rc = luaIoWaitPoll(begin, polled, [&w] {
            return w.analog ? jmcWaitExtAI(w.no, w.sign, w.value, w.ms, w.strategy, w.line)
                            : jmcWaitExtDI(w.no, (uint8_t)w.value, w.ms, w.strategy, w.line);
        });
        switch (rc) {
        case 0:
            return luaAppSetterDone(L);
        case kLuaWaitStopped:
            return luaRaiseStopped(L);
        case -1:
            pollOrRaise(L);
            break;
        case -2:
            return luaRaiseCode(L, kCodeIoNumber);
        case -3:
            return luaRaiseCode(L, kCodeRange);
        case -4:
            return luaRaiseCode(L, kCodeWaitTimeout);
        case -5:
            return luaRaiseCode(L, kCodeNoAuxDriver);
        case -6:
            lua_pushinteger(L, -6);
            return 1;
        default:
            pollOrRaise(L);
            break;
        }
    }
}

// The input reads: number, optional no-block flag, idle wait without it.
struct InputCall {
    int no, line;
    uint8_t noBlock;
};

InputCall inputCall(lua_State *L)
{
    InputCall c;
    c.line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int n = countOf(L, 1);
    c.no = luaAppCheckInt(L, 1);
    c.noBlock = n == 2 ? luaAppCheckByte(L, 2) : 0;
    if (c.noBlock == 0) luaIdleWait(L);
    return c;
}

}  // namespace

int SetWireSearchExtDIONum(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const int di = luaAppCheckInt(L, 1), dout = luaAppCheckInt(L, 2);
    if (di > kLastIo || dout > kLastIo) luaRaiseCode(L, kCodeRange);
    numberOrRaise(L, jmcSetWireSearchDoneExtDiNum(di));
    numberOrRaise(L, jmcSetWireSearchStartExtDoNum((uint8_t)dout));
    return luaAppSetterDone(L);
}

int SetWeldMachineCtrlModeExtDoNum(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const int dout = luaAppCheckInt(L, 1);
    if (dout > kLastIo) luaRaiseCode(L, kCodeRange);
    numberOrRaise(L, jmcSetWeldMachineCtlModeExtDoNum((uint8_t)dout));
    return luaAppSetterDone(L);
}

int SetWeldMachineCtrlMode(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t mode = luaAppCheckByte(L, 1);
    if (mode > 1) luaRaiseCode(L, kCodeRange);
    numberOrRaise(L, jmcSetExtWeldMachineCtlModeState(mode));
    return luaAppSetterDone(L);
}

int SetAuxDO(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int n = countOf(L, 3);
    const int no = luaAppCheckInt(L, 1), value = luaAppCheckInt(L, 2), smooth = luaAppCheckInt(L, 3);
    const uint8_t noBlock = n == 4 ? luaAppCheckByte(L, 4) : 0;
    if (noBlock == 0) {
        if (smooth == 0) {
            luaIdleWait(L);
        } else if (smooth == 1) {
            luaQueueRoomWait(L);
        } else {
            jmcStop();
            luaRaiseCode(L, kCodeRange);
        }
    }
    outputOrRaise(L, jmcExtDout(no, (uint8_t)value, line, smooth));
    return luaAppSetterDone(L);
}

int SetAuxAO(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int n = countOf(L, 2);
    const int no = luaAppCheckInt(L, 1);
    const float value = (float)luaL_checknumber(L, 2);
    const uint8_t noBlock = n == 3 ? luaAppCheckByte(L, 3) : 0;
    if (noBlock == 0) luaIdleWait(L);
    outputOrRaise(L, jmcExtAout(no, value, line, 0));
    return luaAppSetterDone(L);
}

int SetAuxDIFilterTime(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    if (jmcSetExtDIFilterTime(luaAppInt(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int SetAuxAIFilterTime(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 2);
    const int rc = jmcSetExtAIFilterTime(luaAppInt(L, 1), luaAppInt(L, 2));
    if (rc == -1) luaRaiseCode(L, kCodeIoNumber);
    if (rc == -2) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int WaitAuxDI(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 4);
    AuxWait w{};
    w.no = luaAppInt(L, 1);
    w.value = (uint8_t)luaAppInt(L, 2);
    w.ms = luaAppInt(L, 3);
    w.strategy = (uint8_t)luaAppInt(L, 4);
    w.line = line;
    return auxWait(L, w);
}

int WaitAuxAI(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 5);
    AuxWait w{};
    w.no = luaAppInt(L, 1);
    w.sign = luaAppInt(L, 2);
    w.value = (uint16_t)luaAppInt(L, 3);
    w.ms = luaAppInt(L, 4);
    w.strategy = (uint8_t)luaAppInt(L, 5);
    w.line = line;
    w.analog = true;
    return auxWait(L, w);
}

int GetAuxDI(lua_State *L)
{
    const InputCall c = inputCall(L);
    uint8_t value = 0;
    inputOrRaise(L, jmcExtDin(c.no, &value, c.line));
    // The client's simulated-input word covers inputs 0 to 15.
    uint16_t sim = 0;
    GetSimDI(&sim);
    if (c.no >= 0 && c.no < 16) value |= (uint8_t)((sim >> c.no) & 1u);
    luaResultBegin();
    luaResultAppend("%u", (unsigned)value);
    lua_pushnumber(L, value);
    return 1;
}

int GetAuxAI(lua_State *L)
{
    const InputCall c = inputCall(L);
    uint16_t raw = 0;
    inputOrRaise(L, jmcExtAin(c.no, &raw, c.line));
    if (c.noBlock != 0) luaSleepUs(L, kPollUs);
    const float percent = (float)raw * 100.0f / 4095.0f;
    luaResultBegin();
    luaResultAppend("%f", percent);
    lua_pushnumber(L, percent);
    return 1;
}

int GetAuxDIChangeSign(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint8_t no = luaAppCheckByte(L, 1);
    const int reset = luaAppCheckInt(L, 2);
    if (no > kLastIo) luaRaiseCode(L, kCodeRange);
    uint8_t sign = 0;
    jciGetAuxDIChangeSign(no, &sign);
    jciSetAuxDIChangeSignReset(no, reset);
    luaResultBegin();
    luaResultAppend("%d,%d", no, sign);
    lua_pushnumber(L, no);
    lua_pushnumber(L, sign);
    return 2;
}
