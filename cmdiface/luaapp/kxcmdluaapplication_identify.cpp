// Payload, friction and joint-model identifications: the sampled payload
// identification fed from Lua, the one from saved poses, the switch of the
// dynamic identification during hand guiding, and the on-line friction and
// joint-model identifications of single joints.

#include <stdint.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "forcectl/forcesensor/kxmcloadidentify.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcexciteloadidentify.h"
#include "forcectl/torque/kxmcfrictionidentify.h"
#include "forcectl/torque/kxmcjointmodel.h"
#include "forcectl/torque/kxmcposeloadidentify.h"

namespace {

// Thin Lua fronts for the identifications of the force-control layer, which holds the samples,
// points and results between calls. The sampled payload run goes from the two resets through
// LoadIdentifyMain, called once per sample, to LoadIdentifyGetResult. The pose-based run saves its
// points first and then computes. Friction and joint-model runs are switched on and off per joint
// through switchJoint and read back with their own getters. Where the layer's result is tested, -1
// raises code 4.
constexpr int kCodeRange = 4;
// Sizes the three arrays that kxmcGetJointFrictionStatus fills, so it must not be smaller than the
// number of values that function writes.
constexpr int kFrictionValues = 10;
constexpr int kModelValues = 3;

// Leaves one new table on the stack, values[0] at index 1. The returned 1 is the number of values
// pushed; a caller that pushes several tables counts them itself.
int pushFloatTable(lua_State *L, const float *values, int count)
{
    lua_createtable(L, count, 0);
    for (int k = 0; k < count; k++) {
        lua_pushnumber(L, values[k]);
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}

// Mass and centre of gravity: the result text and four numbers.
int pushLoad(lua_State *L, double m, double x, double y, double z)
{
    luaResultBegin();
    luaResultAppend("%lf,%lf,%lf,%lf", m, x, y, z);
    lua_pushnumber(L, m);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    return 4;
}

// One joint number, the idle wait, then the switch.
int switchJoint(lua_State *L, int (*onOff)(uint8_t, uint16_t), uint16_t flag)
{
    // Start and end differ only in flag, 1 or 0, so both take exactly one argument and have the
    // same refusals.
    luaAppCheckCount(L, 1);
    const uint8_t joint = luaAppCheckByte(L, 1);
    luaIdleWait(L);
    if (onOff(joint, flag) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// The separator goes before every value but the first. Values 1 and 2 with "{" and "}," give
// "{1.000000,2.000000},".
void appendFloats(const char *open, const float *values, int count, const char *close)
{
    luaResultAppend("%s", open);
    for (int k = 0; k < count; k++) luaResultAppend(k == 0 ? "%f" : ",%f", values[k]);
    luaResultAppend("%s", close);
}

}  // namespace

// Returns 0, so the script gets no value back. It resets the filter; LoadIdentifyDynVarInit resets
// the store.
int LoadIdentifyDynFilterInit(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    kxmcdynfiltresert();
    return 0;
}

int LoadIdentifyDynVarInit(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    kxmcdynstoreresert();
    return 0;
}

// Feeds one sample: a table of six torques, a table of six joint positions and the number T. The
// count is not checked, so arguments after the third are ignored.
int LoadIdentifyMain(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    double tau[6], jointPos[6];
    for (int k = 0; k < 6; k++) tau[k] = luaAppTableNumber(L, 1, k + 1);
    for (int k = 0; k < 6; k++) jointPos[k] = luaAppTableNumber(L, 2, k + 1);
    const double T = luaL_checknumber(L, 3);
    kxmcloadidentifymain(tau, jointPos, T);
    return 0;
}

int LoadIdentifyGetResult(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    Gain gain;
    // Both gain sets come from the one table in argument 1: elements 1 to 6 fill kp and 7 to 12
    // fill kf, so for k = 5 the reads are elements 6 and 12.
    for (int k = 0; k < 6; k++) gain.kp[k] = luaAppTableNumber(L, 1, k + 1);
    for (int k = 0; k < 6; k++) gain.kf[k] = luaAppTableNumber(L, 1, k + 7);
    // Starting values, answered as zeros if the layer writes no result.
    double m = 0;
    VECT r = {0, 0, 0};
    kxmcgetloadidentifyresult(gain, &m, &r);
    return pushLoad(L, m, r.x, r.y, r.z);
}

// Switches at once; unlike the single-joint switches it does not wait for idle.
int LoadIdentifyDynOnOff(lua_State *L)
{
    luaAppCheckCount(L, 1);
    if (jmcLoadIdentifyDynOnOff(luaAppCheckByte(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int LoadIdentifySetParam(lua_State *L)
{
    luaAppCheckCount(L, 1);
    if (jmcSetLoadIdentifyDynPara(luaAppCheckInt(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int SetCurrentLoadIdentifyFlag(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t flag = luaAppCheckByte(L, 1);
    luaIdleWait(L);
    kxmcSetCurrentLoadIdentifyFlag(flag);
    return luaAppSetterDone(L);
}

// The point is saved after the idle wait, so the call takes effect only once that wait has
// returned. Here the index is checked only as a byte.
int SetCurrentLoadIdentifyPoint(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t index = luaAppCheckByte(L, 1);
    luaIdleWait(L);
    kxmcSaveLoadIdentifyPoint(index);
    return luaAppSetterDone(L);
}

int ComputCurrentLoadIdentify(lua_State *L)
{
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    // A refused computation leaves these as they are: it answers zeros.
    double m = 0, xyz[3] = {0, 0, 0};
    kxmcComEndLoadMain(&m, xyz);
    return pushLoad(L, m, xyz[0], xyz[1], xyz[2]);
}

int JointFrictionIdentifyStart(lua_State *L) { return switchJoint(L, kxmcSingleJointFrictionOnlineOnOff, 1); }

int JointFrictionIdentifyEnd(lua_State *L) { return switchJoint(L, kxmcSingleJointFrictionOnlineOnOff, 0); }

int GetJointFrictionIdentifyResult(lua_State *L)
{
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    uint16_t status = 0;
    // The empty braces set all thirty floats to 0 before the layer fills them.
    float real[kFrictionValues] = {}, model[kFrictionValues] = {}, error[kFrictionValues] = {};
    if (kxmcGetJointFrictionStatus(&status, real, model, error) == -1) luaRaiseCode(L, kCodeRange);
    // The text leads with the model values, the Lua results with the identified ones.
    luaResultBegin();
    appendFloats("{", model, kFrictionValues, "},");
    appendFloats("{", real, kFrictionValues, "},");
    appendFloats("{", error, kFrictionValues, "},");
    luaResultAppend("%d", (int)status);
    pushFloatTable(L, real, kFrictionValues);
    pushFloatTable(L, model, kFrictionValues);
    pushFloatTable(L, error, kFrictionValues);
    lua_pushnumber(L, status);
    // Three tables and the status number; the value arrays count as one result each.
    return 4;
}

int JointModelIdentifyStart(lua_State *L) { return switchJoint(L, kxmcSingleJointModelOnlineOnOff, 1); }

int JointModelIdentifyEnd(lua_State *L) { return switchJoint(L, kxmcSingleJointModelOnlineOnOff, 0); }

int SetJointModelIdentifyDisplay(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint16_t type = luaAppCheckWord(L, 1);
    luaIdleWait(L);
    if (kxmcSetJointModelType(type) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Unlike the friction result, the values come back as separate numbers, not tables, and text and
// Lua results keep the same order: model, real, error, status.
int GetJointModelIdentifyResult(lua_State *L)
{
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    uint16_t status = 0;
    float real[kModelValues] = {}, model[kModelValues] = {}, error[kModelValues] = {};
    if (kxmcGetJointModelStatus(&status, real, model, error) == -1) luaRaiseCode(L, kCodeRange);
    luaResultBegin();
    appendFloats("", model, kModelValues, ",");
    appendFloats("", real, kModelValues, ",");
    appendFloats("", error, kModelValues, ",");
    luaResultAppend("%d", (int)status);
    const float *groups[3] = {model, real, error};
    for (const float *values : groups)
        for (int k = 0; k < kModelValues; k++) lua_pushnumber(L, values[k]);
    lua_pushnumber(L, status);
    // Three groups of three and the status make 10. The count has to match the pushes, because Lua
    // takes that many values from the top of the stack.
    return 3 * kModelValues + 1;
}
