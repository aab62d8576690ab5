// Switches of features that shape or watch motion: the joint-torque
// recording behind the collision thresholds, the reset of the learned force
// corrections, FIR planning of point-to-point and linear or circular moves,
// the arm's natural frequency at a pose and the drives' input shaping.

#include <math.h>
#include <stdint.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "ecathal/jhalintf.h"
#include "forcectl/forcesensor/kxmcforceblocks.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcnaturalfreq.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Turns script arguments into calls of the torque recording, force correction, FIR planning and
// drive functions, and their refusals into Lua error codes. The recording and FIR switches come in
// pairs that share one lower function, whose first argument is 1 to start and 0 to end; an ending
// call fills the parameters with zeros. The starts read their arguments before they wait in
// luaIdleWait, so a bad one is refused without waiting. The frequency calculation and the input
// shaping do not wait at all.
constexpr int kCodeRange = 4;
constexpr int kCodeNaturalFreq = 25;

// Element k (1-based) of the table at argument pos, read as an integer.
int tableInteger(lua_State *L, int pos, int k)
{
    // Made absolute because the push below would shift the meaning of a negative pos by one.
    const int table = lua_absindex(L, pos);
    // Lua treats a float key with a whole value as the integer key, so 1.0 finds element 1.
    lua_pushnumber(L, k);
    lua_gettable(L, table);
    // A missing element arrives here as nil and makes luaL_checkinteger raise an error.
    const int value = (int)luaL_checkinteger(L, -1);
    // Without the pop, the six calls from TorqueRecordStart would each leave a value on the stack.
    lua_pop(L, 1);
    return value;
}

int pushNumber(lua_State *L, lua_Number value)
{
    lua_pushnumber(L, value);
    return 1;
}

}  // namespace

int TorqueRecordReset(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaIdleWait(L);
    jmcTorqueRecordReset(line);
    return luaAppSetterDone(L);
}

// Takes one byte and three tables of six elements: negative values, positive values and collision
// times. The arrays count from 0 and the Lua tables from 1, hence k + 1.
int TorqueRecordStart(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 4);
    const uint8_t smooth = luaAppCheckByte(L, 1);
    float negative[6], positive[6];
    int collisionTime[6];
    for (int k = 0; k < 6; k++) negative[k] = (float)luaAppTableNumber(L, 2, k + 1);
    for (int k = 0; k < 6; k++) positive[k] = (float)luaAppTableNumber(L, 3, k + 1);
    for (int k = 0; k < 6; k++) collisionTime[k] = tableInteger(L, 4, k + 1);
    luaIdleWait(L);
    if (jmcTorqueRecordStartEnd(1, smooth, negative, positive, collisionTime, line) == -1)
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int TorqueRecordEnd(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaIdleWait(L);
    // The shared function wants the arrays for both directions; zeros fill them because an end has
    // no values to give.
    float negative[6] = {}, positive[6] = {};
    int collisionTime[6] = {};
    if (jmcTorqueRecordStartEnd(0, 0, negative, positive, collisionTime, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ILCReset(lua_State *L)
{
    luaIdleWait(L);
    kxmcILCreset();
    return luaAppSetterDone(L);
}

// The point-to-point switches answer 0, the linear and circular ones 1.
int PtpFIRPlanningStart(lua_State *L)
{
    luaAppCheckCount(L, 1);
    // Runs before the cast to float and before the wait, so a refused argument changes nothing in
    // the planner.
    luamotion::refuseNonFinite(L);
    const float maxAcc = (float)luaL_checknumber(L, 1);
    luaIdleWait(L);
    if (kxmcPtpFIRPlanningStartEnd(1, maxAcc) < 0) luaRaiseCode(L, kCodeRange);
    return pushNumber(L, 0);
}

int PtpFIRPlanningEnd(lua_State *L)
{
    luaIdleWait(L);
    if (kxmcPtpFIRPlanningStartEnd(0, 0) < 0) luaRaiseCode(L, kCodeRange);
    return pushNumber(L, 0);
}

int LinArcFIRPlanningStart(lua_State *L)
{
    luaAppCheckCount(L, 4);
    luamotion::refuseNonFinite(L);
    // Arguments 1 and 2 form the acceleration pair, 3 and 4 the jerk pair, each stored in argument
    // order.
    float maxAcc[2], maxJerk[2];
    maxAcc[0] = (float)luaL_checknumber(L, 1);
    maxAcc[1] = (float)luaL_checknumber(L, 2);
    maxJerk[0] = (float)luaL_checknumber(L, 3);
    maxJerk[1] = (float)luaL_checknumber(L, 4);
    luaIdleWait(L);
    if (kxmcLinArcFIRPlanningStartEnd(1, maxAcc, maxJerk) < 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int LinArcFIRPlanningEnd(lua_State *L)
{
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    float maxAcc[2] = {}, maxJerk[2] = {};
    if (kxmcLinArcFIRPlanningStartEnd(0, maxAcc, maxJerk) < 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Works on the six joint values passed in, not on the arm's present pose. Any nonzero answer
// raises kCodeNaturalFreq. The result text carries the frequency to six decimals, while the Lua
// return value keeps full precision.
int GetCalculateNaturalFreq(lua_State *L)
{
    luaAppCheckCount(L, 6);
    double joints[6];
    for (int k = 0; k < 6; k++) joints[k] = luaL_checknumber(L, k + 1);
    double frequency = 0;
    if (kxmcCalculateNaturalFreq(joints, &frequency) != 0) luaRaiseCode(L, kCodeNaturalFreq);
    luaResultBegin();
    luaResultAppend("%lf", frequency);
    return pushNumber(L, frequency);
}

int SetInputShapingParam(lua_State *L)
{
    luaAppCheckCount(L, 4);
    const float frequency = (float)luaL_checknumber(L, 1);
    const float damping = (float)luaL_checknumber(L, 2);
    const uint8_t type = luaAppCheckByte(L, 3);
    const uint8_t flag = luaAppCheckByte(L, 4);
    // The drives take 2*pi*f in hundredths and the damping ratio in ten-thousandths,
    // both worked out in single precision.
    const int32_t frequence = (int32_t)lroundf(628.3185f * frequency);
    // The cast drops the fraction, where lroundf above rounds to the nearest: a damping of 0.12345
    // gives 1234, and a frequency of 10 gives 6283.185 and so 6283.
    const int32_t dampingRatio = (int32_t)(10000.0f * damping);
    if (kxHalSetInputShapingParam(frequence, dampingRatio, type, flag) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}
