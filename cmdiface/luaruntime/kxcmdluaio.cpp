// Lua built-ins for the control-box, tool and virtual IO, the motion-
// synchronous (soft-PLC) IO, the input waits and the timed wait.

#include <math.h>
#include <stdint.h>

#include <climits>

#include "basetools/sharedword.h"
#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcvirtualio.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"


namespace {

// Each IO built-in pairs a shared body with one controller function passed as a pointer. A body
// checks the argument count, reads the arguments, waits if the call requires it, calls the
// function and turns its negative results into Lua errors. Immediate IO waits for the arm to be
// idle unless told not to, soft-PLC IO waits for its queue, and the input waits poll until a
// condition, timeout, stop or error ends them. Those waits take a mark before their first poll, so
// that only a later stop counts.
constexpr unsigned int kPollUs = 10000;
// WaitMs polls every 0.5 ms instead of every 10 ms, because a poll interval can be added to the
// time the script asked for.
constexpr unsigned int kWaitMsPollUs = 500;

const int kNumParam = luaCode(LUA_E_NUM_PARAM);
const int kParamValue = luaCode(LUA_E_PARAM_VALUE);
const int kCmdFailure = luaCode(LUA_E_CMD_FAILURE);
const int kQueueRefused = luaCode(LUA_E_NOT_ADD_CMD_QUEUE);
const int kIoId = luaCode(LUA_E_IO_ID);
const int kTimeOut = luaCode(LUA_E_WAIT_TIME_OUT);

int typedInt(lua_State *L, int arg) { return luaNumberToInt(luaL_checknumber(L, arg)); }
int untypedInt(lua_State *L, int arg) { return luaNumberToInt(lua_tonumberx(L, arg, nullptr)); }

// An error standing here raises the ordinary command failure, unlike waitPollOrStop, which ends
// the program as stopped. It is checked before the sleep, so it is not delayed by a poll.
void pollOrRaise(lua_State *L, unsigned int us)
{
    if (jmcGetAllError() != 0) luaRaiseCode(L, kCmdFailure);
    luaSleepUs(L, us);
}

// One poll of a waiting built-in. An error that stands is the fault that
// stopped the arm (a drive leaving the bus stops no command line by itself):
// the wait ends as one a stop ended, also when the fault came before it
// began.
void waitPollOrStop(lua_State *L, unsigned int us)
{
    if (jmcGetAllError() != 0) luaRaiseStopped(L);
    luaSleepUs(L, us);
}

// Common codes of the output calls: -1 a bad or configured IO, -2 a bad value.
void raiseOutputResult(lua_State *L, int result)
{
    // Any other result passes as success. Callers push 1 right after this call, so they rely on
    // luaRaiseCode not returning.
    if (result == -1) luaRaiseCode(L, kIoId);
    if (result == -2) luaRaiseCode(L, kParamValue);
}

// Adds -3, the refused queue entry, to the two common codes.
void raiseSoftPLCResult(lua_State *L, int result)
{
    raiseOutputResult(L, result);
    if (result == -3) luaRaiseCode(L, kQueueRefused);
}

int pushOne(lua_State *L)
{
    lua_pushnumber(L, 1);
    return 1;
}

// The first argument is passed as 0 throughout these bodies; then come the IO number, the value
// and the program line. Outputs take a smooth flag last.
typedef int (*DigitalOut)(int, int, uint8_t, int, int);
typedef int (*DigitalIn)(int, int, uint8_t *, int);
typedef int (*AnalogOut)(int, int, float, int, int);
typedef int (*AnalogIn)(int, int, uint16_t *, int);

// The optional fourth argument skips all waiting. Without it, smooth 0 waits for idle and smooth 1
// only for room in the queue, so SetDO(3, 1, 1) ends in out(0, 3, 1, line, 1).
int setDigital(lua_State *L, DigitalOut out)
{
    const int n = lua_gettop(L);
    if (n != 3 && n != 4) return luaRaiseCode(L, kNumParam);
    const int no = typedInt(L, 1);
    const uint8_t status = (uint8_t)typedInt(L, 2);
    const int smooth = typedInt(L, 3);
    const uint8_t noWait = n == 4 ? (uint8_t)typedInt(L, 4) : 0;
    const int line = CurrentLine(L);
    int result;
    if (noWait != 0) {
        // The smooth value goes through unchecked on this path, so the callee decides about values
        // other than 0 and 1.
        result = out(0, no, status, line, smooth);
    } else if (smooth == 0) {
        luaIdleWait(L);
        result = out(0, no, status, line, 0);
    } else if (smooth == 1) {
        luaQueueRoomWait(L);
        result = out(0, no, status, line, 1);
    } else {
        // An unknown smooth value also stops the arm before it raises.
        jmcStop();
        return luaRaiseCode(L, kParamValue);
    }
    raiseOutputResult(L, result);
    return pushOne(L);
}

// Reads a DI; simBit is the bit of the simulated word that this input also
// reads, or -1 for none.
int getDigital(lua_State *L, DigitalIn in, bool tool)
{
    const int n = lua_gettop(L);
    if (n != 1 && n != 2) return luaRaiseCode(L, kNumParam);
    const int no = typedInt(L, 1);
    const uint8_t noWait = n == 2 ? (uint8_t)typedInt(L, 2) : 0;
    const int line = CurrentLine(L);
    uint8_t value = 0;
    if (noWait == 0) luaIdleWait(L);
    if (in(0, no, &value, line) == -1) return luaRaiseCode(L, kIoId);
    // Without the idle wait nothing else slows a script that reads in a loop, so each such read
    // costs 10 ms. The input was sampled before this sleep, the simulated word after it.
    if (noWait != 0) luaSleepUs(L, kPollUs);
    uint16_t sim = 0;
    unsigned int merged = value;
    if (!tool) {
        GetSimDI(&sim);
        // The simulated bit is ORed in, so it can set an input but never clear it. Box input 3
        // uses bit 3. The word is widened to 32 bits because the shift can reach 31; bits above 15
        // read as 0.
        merged |= ((uint32_t)sim >> (unsigned int)(no % 32)) & 1u;
    } else if (no == 1 || no == 2) {
        GetSimToolDI(&sim);
        // Tool inputs 1 and 2 use bits 0 and 1, one lower than their number; other tool inputs
        // have no simulated bit.
        merged |= ((uint32_t)sim >> (unsigned int)(no - 1)) & 1u;
    }
    luaResultBegin();
    luaResultAppend("%u", merged);
    lua_pushnumber(L, merged);
    return 1;
}

int setAnalog(lua_State *L, AnalogOut out)
{
    const int n = lua_gettop(L);
    if (n != 2 && n != 3) return luaRaiseCode(L, kNumParam);
    const int no = typedInt(L, 1);
    const float value = (float)luaL_checknumber(L, 2);
    const uint8_t noWait = n == 3 ? (uint8_t)typedInt(L, 3) : 0;
    const int line = CurrentLine(L);
    // Here noWait only skips the idle wait; the smooth flag is 0 either way.
    if (noWait == 0) luaIdleWait(L);
    raiseOutputResult(L, out(0, no, value, line, 0));
    return pushOne(L);
}

int getAnalog(lua_State *L, AnalogIn in)
{
    const int n = lua_gettop(L);
    if (n != 1 && n != 2) return luaRaiseCode(L, kNumParam);
    const int no = typedInt(L, 1);
    const uint8_t noWait = n == 2 ? (uint8_t)typedInt(L, 2) : 0;
    const int line = CurrentLine(L);
    if (noWait == 0) luaIdleWait(L);
    uint16_t raw = 0;
    if (in(0, no, &raw, line) == -1) return luaRaiseCode(L, kIoId);
    // Full scale is 4095, so a raw value of 2048 is reported as about 50.012.
    const float percent = raw * 100.0f / 4095.0f;
    luaResultBegin();
    luaResultAppend("%f", percent);
    lua_pushnumber(L, percent);
    return 1;
}

// ---- soft-PLC IO ----

int softPLCSetDigital(lua_State *L, int (*out)(int, uint8_t, int))
{
    if (lua_gettop(L) != 2) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const uint8_t value = (uint8_t)untypedInt(L, 2);
    const int line = CurrentLine(L);
    // The wait for queue room comes before the call, and a refusal that still happens is raised as
    // -3.
    luaSoftPLCQueueWait(L);
    raiseSoftPLCResult(L, out(no, value, line));
    return pushOne(L);
}

int softPLCSetAnalog(lua_State *L, int (*out)(int, float, int))
{
    if (lua_gettop(L) != 2) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const float value = (float)lua_tonumberx(L, 2, nullptr);
    const int line = CurrentLine(L);
    luaSoftPLCQueueWait(L);
    raiseSoftPLCResult(L, out(no, value, line));
    return pushOne(L);
}

// -1 means the result is still pending. Any other flag value goes to the script unchanged, and a
// controller error ends the polling with a raise.
int pushSoftPLCResult(lua_State *L)
{
    int flag;
    while ((flag = jmcGetSoftPLCInFlag()) == -1) pollOrRaise(L, kPollUs);
    lua_pushnumber(L, flag);
    return 1;
}

// Queues the input request with its expected value and time, then blocks until its flag is
// settled. The script receives that flag, not the level of the input.
int softPLCGetDigital(lua_State *L, int (*in)(int, uint8_t, int, int))
{
    if (lua_gettop(L) != 3) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const uint8_t value = (uint8_t)untypedInt(L, 2);
    const int ms = untypedInt(L, 3);
    const int line = CurrentLine(L);
    luaSoftPLCQueueWait(L);
    raiseSoftPLCResult(L, in(no, value, ms, line));
    return pushSoftPLCResult(L);
}

int softPLCGetAnalog(lua_State *L, int (*in)(int, int, uint16_t, int, int))
{
    if (lua_gettop(L) != 4) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const int sign = untypedInt(L, 2);
    const uint16_t percent = (uint16_t)untypedInt(L, 3);
    // Scales a percentage to raw units, rounding down: 50 gives 204750 / 100 = 2047, and 100 gives
    // 4095.
    const uint16_t raw = (uint16_t)(((int)percent * 4095) / 100);
    const int ms = untypedInt(L, 4);
    const int line = CurrentLine(L);
    luaSoftPLCQueueWait(L);
    raiseSoftPLCResult(L, in(no, sign, raw, ms, line));
    return pushSoftPLCResult(L);
}

// ---- virtual IO ----

int setVirtualDigital(lua_State *L, int (*set)(int, uint8_t, int))
{
    if (lua_gettop(L) != 2) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const uint8_t value = (uint8_t)untypedInt(L, 2);
    const int line = CurrentLine(L);
    // Virtual IO has no noWait argument, so both setting and reading it wait for idle.
    luaIdleWait(L);
    raiseOutputResult(L, set(no, value, line));
    return pushOne(L);
}

int getVirtualDigital(lua_State *L, int (*get)(int, uint8_t *, int))
{
    if (lua_gettop(L) != 1) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const int line = CurrentLine(L);
    luaIdleWait(L);
    uint8_t value = 0;
    if (get(no, &value, line) == -1) return luaRaiseCode(L, kIoId);
    luaResultBegin();
    luaResultAppend("%u", (unsigned int)value);
    lua_pushnumber(L, value);
    return 1;
}

int setVirtualAnalog(lua_State *L, int (*set)(int, float, int))
{
    if (lua_gettop(L) != 2) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const float value = (float)lua_tonumberx(L, 2, nullptr);
    const int line = CurrentLine(L);
    luaIdleWait(L);
    raiseOutputResult(L, set(no, value, line));
    return pushOne(L);
}

int getVirtualAnalog(lua_State *L, int (*get)(int, float *, int))
{
    if (lua_gettop(L) != 1) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const int line = CurrentLine(L);
    luaIdleWait(L);
    float value = 0;
    if (get(no, &value, line) == -1) return luaRaiseCode(L, kIoId);
    luaResultBegin();
    // The virtual value is returned as stored, without the raw-to-percent scaling that getAnalog
    // applies.
    luaResultAppend("%f", value);
    lua_pushnumber(L, value);
    return 1;
}

// ---- input waits ----

// Runs one wait function until it ends. A wait ended by a stop reports 0
// like a met condition; the program must not go on past it, so it ends with
// 14 as a wait that meets an error does. Only a stop requested after the
// wait began ends it: one served before, which an idle arm still holds in
// its request word, does not.
template <typename WaitOnce>
int ioWaitLoop(lua_State *L, WaitOnce waitOnce)
{
    // The mark must be taken before the idle check below, or a stop that arrives while the arm is
    // still moving would not count as later than the wait.
    const uint32_t begin = luaWaitBegin();
    bool polled = false;
    for (;;) {
        const bool idle = jmcCmdQueueIsFree() && jmcIdelState() && jmcExAxisIdelState();
        // The wait function is not polled until the queue is empty and the arm and external axes
        // are idle. A stop skips this gate, so that it is reported even if the arm is not idle
        // yet.
        if (!idle && !luaStopSince(begin)) {
            waitPollOrStop(L, kPollUs);
            continue;
        }
        switch (luaIoWaitPoll(begin, polled, waitOnce)) {
        case 0:
            return pushOne(L);
        case kLuaWaitStopped:
            return luaRaiseStopped(L);
        case -2:
            return luaRaiseCode(L, kIoId);
        case -3:
            return luaRaiseCode(L, kParamValue);
        // A timeout reported as -4 ends the program, whereas -5 is handed to the script as a
        // number and the program goes on.
        case -4:
            return luaRaiseCode(L, kTimeOut);
        case -5:
            lua_pushinteger(L, -5);
            return 1;
        default:  // still waiting
            waitPollOrStop(L, kPollUs);
        }
    }
}

int waitDigital(lua_State *L, int (*wait)(int, uint8_t, int, uint8_t, int))
{
    if (lua_gettop(L) != 4) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const uint8_t value = (uint8_t)untypedInt(L, 2);
    const int ms = untypedInt(L, 3);
    const uint8_t policy = (uint8_t)untypedInt(L, 4);
    const int line = CurrentLine(L);
    // Capturing by reference works because ioWaitLoop finishes before these locals go out of
    // scope. Each poll repeats the call with the same arguments.
    return ioWaitLoop(L, [&] { return wait(no, value, ms, policy, line); });
}

int waitAnalog(lua_State *L, int (*wait)(int, int, uint16_t, int, uint8_t, int))
{
    if (lua_gettop(L) != 5) return luaRaiseCode(L, kNumParam);
    const int no = untypedInt(L, 1);
    const int sign = untypedInt(L, 2);
    // The threshold is passed on as given; unlike softPLCGetAnalog there is no conversion from
    // percent.
    const uint16_t threshold = (uint16_t)untypedInt(L, 3);
    const int ms = untypedInt(L, 4);
    const uint8_t policy = (uint8_t)untypedInt(L, 5);
    const int line = CurrentLine(L);
    return ioWaitLoop(L, [&] { return wait(no, sign, threshold, ms, policy, line); });
}

// ---- output resets ----

int setOutputReset(lua_State *L, int (*set)(uint8_t))
{
    if (lua_gettop(L) != 1) return luaL_error(L, "robot errorcode:%d", kNumParam);
    // The argument is typed, so a nil raises instead of being taken as 0. Only the low byte is
    // passed on.
    if (set((uint8_t)typedInt(L, 1)) == -1) return luaRaiseCode(L, kParamValue);
    return pushOne(L);
}

}  // namespace

// The box and tool variants share one body and differ in the function bound, so a change to
// setDigital affects both.
int SetDO(lua_State *L) { return setDigital(L, jmcDout); }
int SetToolDO(lua_State *L) { return setDigital(L, jmcAxleDout); }
// The last argument picks the simulated word: false for the control box, true for the tool.
int GetDI(lua_State *L) { return getDigital(L, jmcDin, false); }
int GetToolDI(lua_State *L) { return getDigital(L, jmcAxleDin, true); }
int SetAO(lua_State *L) { return setAnalog(L, jmcAout); }
int SetToolAO(lua_State *L) { return setAnalog(L, jmcAxleAout); }
int GetAI(lua_State *L) { return getAnalog(L, jmcAin); }
int GetToolAI(lua_State *L) { return getAnalog(L, jmcAxleAin); }

int SPLCSetDO(lua_State *L) { return softPLCSetDigital(L, jmcSoftPLCDout); }
int SPLCSetToolDO(lua_State *L) { return softPLCSetDigital(L, jmcSoftPLCAxleDout); }
int SPLCSetAO(lua_State *L) { return softPLCSetAnalog(L, jmcSoftPLCAout); }
int SPLCSetToolAO(lua_State *L) { return softPLCSetAnalog(L, jmcSoftPLCAxleAout); }
// The soft-PLC reads take an expected value and a time, so their argument lists differ from those
// of GetDI and GetAI.
int SPLCGetDI(lua_State *L) { return softPLCGetDigital(L, jmcSoftPLCDin); }
int SPLCGetToolDI(lua_State *L) { return softPLCGetDigital(L, jmcSoftPLCAxleDin); }
int SPLCGetAI(lua_State *L) { return softPLCGetAnalog(L, jmcSoftPLCAin); }
int SPLCGetToolAI(lua_State *L) { return softPLCGetAnalog(L, jmcSoftPLCAxleAin); }

int SetVirtualDI(lua_State *L) { return setVirtualDigital(L, jmcSetVirtualDI); }
int GetVirtualDI(lua_State *L) { return getVirtualDigital(L, jmcGetVirtualDI); }
int SetVirtualToolDI(lua_State *L) { return setVirtualDigital(L, jmcSetVirtualAxleDI); }
int GetVirtualToolDI(lua_State *L) { return getVirtualDigital(L, jmcGetVirtualAxleDI); }
int SetVirtualAI(lua_State *L) { return setVirtualAnalog(L, jmcSetVirtualAI); }
int GetVirtualAI(lua_State *L) { return getVirtualAnalog(L, jmcGetVirtualAI); }
int SetVirtualToolAI(lua_State *L) { return setVirtualAnalog(L, jmcSetVirtualAxleAI); }
int GetVirtualToolAI(lua_State *L) { return getVirtualAnalog(L, jmcGetVirtualAxleAI); }

int WaitDI(lua_State *L) { return waitDigital(L, jmcWaitDI); }
int WaitToolDI(lua_State *L) { return waitDigital(L, jmcWaitAxleDI); }
int WaitAI(lua_State *L) { return waitAnalog(L, jmcWaitAI); }
int WaitToolAI(lua_State *L) { return waitAnalog(L, jmcWaitAxleAI); }

int WaitMultiDI(lua_State *L)
{
    if (lua_gettop(L) != 5) return luaRaiseCode(L, kNumParam);
    const uint8_t mode = (uint8_t)untypedInt(L, 1);
    // Mask and values keep their low 16 bits, so 65537 arrives as 1.
    const uint16_t mask = (uint16_t)untypedInt(L, 2);
    const uint16_t values = (uint16_t)untypedInt(L, 3);
    const int ms = untypedInt(L, 4);
    const uint8_t policy = (uint8_t)untypedInt(L, 5);
    const int line = CurrentLine(L);
    return ioWaitLoop(L, [&] { return jmcWaitMultiDI(mode, mask, values, ms, policy, line); });
}

int SetOutputResetCtlBoxDO(lua_State *L) { return setOutputReset(L, jmcSetCtlBoxDOReset); }
int SetOutputResetCtlBoxAO(lua_State *L) { return setOutputReset(L, jmcSetCtlBoxAOReset); }
int SetOutputResetAxleDO(lua_State *L) { return setOutputReset(L, jmcSetAxleDOReset); }
int SetOutputResetAxleAO(lua_State *L) { return setOutputReset(L, jmcSetAxleAOReset); }
int SetOutputResetExtDO(lua_State *L) { return setOutputReset(L, jmcSetExtDOReset); }
int SetOutputResetExtAO(lua_State *L) { return setOutputReset(L, jmcSetExtAOReset); }
int SetOutputResetSmartToolDO(lua_State *L) { return setOutputReset(L, jmcSetSmartToolDOReset); }

int WaitMs(lua_State *L)
{
    if (lua_gettop(L) != 1) return luaRaiseCode(L, kNumParam);
    const int ms = untypedInt(L, 1);
    // A value that is not a number reads as 0 and is therefore refused here too, as is a fraction
    // below 1 ms.
    if (ms <= 0) return luaRaiseCode(L, kParamValue);
    const int line = CurrentLine(L);
    // A stop while the arm comes to rest ends the wait as one while it
    // counts; a stop served before the wait began does not shorten it. A
    // wait a stop ended did not run its time: it fails, as the other waits
    // do, so that nothing after it runs as if it had.
    const uint32_t begin = luaWaitBegin();
    while (!(jmcCmdQueueIsFree() && jmcIdelState() && jmcExAxisIdelState())) waitPollOrStop(L, kWaitMsPollUs);
    // The loop above breaks off only on errors, so a stop requested while the arm was coming to
    // rest is caught here, before the timer starts.
    if (luaStopSince(begin)) return luaRaiseStopped(L);
    // The time starts once the arm is at rest, so the motion before it is not counted in ms.
    jmcWaitTime(ms, line);
    for (;;) {
        uint8_t done = 0;
        jmcWaitTimeDone(&done);
        // The stop is tested before done, so a timer that reads as finished because of a stop
        // still raises instead of returning 1.
        if (luaStopSince(begin)) return luaRaiseStopped(L);
        if (done != 0) break;
        waitPollOrStop(L, kWaitMsPollUs);
    }
    return pushOne(L);
}
