// The flange force/torque sensor: device set-up, activation, frame and zero,
// payload identification and setting, and its forces read back.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "forcectl/forcesensor/kxmcloadidentify.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

constexpr int kCodeCount = 3;
constexpr int kCodeRange = 4;
constexpr int kCodeCentreFailed = 25;
constexpr int kCodeFrameRefuses = 60;
constexpr int kCodeZeroNotSet = 61;
constexpr int kCodePayloadSet = 62;
constexpr int kCodePayloadRefused = 118;
constexpr int kCodeRecordRefused = 134;
constexpr int kCodeLoadFailed = 135;

// The samples of the payload identifications. Process-wide: a remote call
// runs each built-in in a state of its own, so nothing may live in Lua.
FORCESENSOR_DATA onePoint;
FORCESENSOR_DATA threePoint[3];

// One sample of the sensor for an identification into *sample; a refusal of
// the force-sensor layer raises its code and leaves *sample as it was.
void recordSample(lua_State *L, int sensorNum, FORCESENSOR_DATA *sample)
{
    FORCESENSOR_DATA data;
    memset(&data, 0, sizeof data);
    switch (jmcGetForceSensorData_loadIdentify(sensorNum, &data)) {
    case 0: *sample = data; return;
    case -2: luaRaiseCode(L, kCodeZeroNotSet); break;
    case -3: luaRaiseCode(L, kCodeFrameRefuses); break;
    case -4: luaRaiseCode(L, kCodePayloadSet); break;
    default: luaRaiseCode(L, kCodeRange); break;
    }
}

// Six forces and torques as result text and values, fx first.
int pushForces(lua_State *L, const FORCESENSOR_DATA &f)
{
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", f.fx, f.fy, f.fz, f.mx, f.my, f.mz);
    const double values[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
    for (double v : values) lua_pushnumber(L, v);
    return 6;
}

// A centre as result text in the given form and as three values.
int pushCentre(lua_State *L, const char *form, const VECT &c)
{
    luaResultBegin();
    luaResultAppend(form, c.x, c.y, c.z);
    lua_pushnumber(L, c.x);
    lua_pushnumber(L, c.y);
    lua_pushnumber(L, c.z);
    return 3;
}

}  // namespace

// Shared by the force sensor and the end-axle IO extension: both are the
// one device of the tool-end board.
int luaAppSetToolEndDevice(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 4);
    const int company = luaAppInt(L, 1), device = luaAppInt(L, 2);
    const int softversion = luaAppInt(L, 3), bus = luaAppInt(L, 4);
    if (exhal_kxHalSetGripperConfig(0, company, device, softversion, bus, 0) != 0) luaRaiseCode(L, 0);
    jmcSetGripperFSCompanyDeviceID(company, device);
    return luaAppSetterDone(L);
}

int FT_SetConfig(lua_State *L) { return luaAppSetToolEndDevice(L); }

int FT_GetConfig(lua_State *L) { return GetGripperConfig(L); }

int FT_Activate(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    const uint8_t act = (uint8_t)luaAppInt(L, 1);
    luaIdleWait(L);
    if (jmcSetForceSensorAct(act, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int FT_SetRCS(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 2);
    const uint8_t rcs = (uint8_t)luaAppInt(L, 1);
    float coord[6];
    for (int k = 0; k < 6; ++k) coord[k] = (float)luaAppTableNumber(L, 2, k + 1);
    luaIdleWait(L);
    if (jmcSetForceSensorRcs(rcs, coord, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int FT_SetZero(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int count = lua_gettop(L);
    if (count != 1 && count != 2) luaRaiseCode(L, kCodeCount);
    const uint8_t status = luaAppCheckByte(L, 1);
    const uint8_t noBlock = count == 2 ? luaAppCheckByte(L, 2) : 0;
    if (noBlock == 0) luaIdleWait(L);
    // The zero maps its refusals apart from the samplers.
    switch (jmcSetForceSensorZero(status, line)) {
    case -1: luaRaiseCode(L, kCodeRange); break;
    case -2: luaRaiseCode(L, kCodeFrameRefuses); break;
    case -3: luaRaiseCode(L, kCodePayloadSet); break;
    default: break;
    }
    return luaAppSetterDone(L);
}

int FT_PdIdenRecord(lua_State *L)
{
    memset(&onePoint, 0, sizeof onePoint);
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    recordSample(L, luaAppInt(L, 1), &onePoint);
    return luaAppSetterDone(L);
}

int FT_PdIdenCompute(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    double weight = 0;
    jmcForceSensor_loadWeightIdentify(onePoint, &weight);
    luaResultBegin();
    luaResultAppend("%f", weight);
    lua_pushnumber(L, weight);
    return 1;
}

int FT_PdCogIdenRecord(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const int sensorNum = luaAppInt(L, 1);
    const int sample = luaAppInt(L, 2);
    if (sample == 1) memset(threePoint, 0, sizeof threePoint);
    if (sample < 1 || sample > 3) luaRaiseCode(L, kCodeRange);
    recordSample(L, sensorNum, &threePoint[sample - 1]);
    return luaAppSetterDone(L);
}

int FT_PdCogIdenCompute(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    VECT centre = {0, 0, 0};
    if (jmcForceSensor_loadCoordIdentify(threePoint, &centre) == -1) luaRaiseCode(L, kCodeCentreFailed);
    return pushCentre(L, "%f,%f,%f", centre);
}

int FT_GetForceTorqueRCS(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    // Only a single argument is the no-block flag; any other count waits.
    const uint8_t noBlock = lua_gettop(L) == 1 ? luaAppCheckByte(L, 1) : 0;
    if (noBlock == 0) luaIdleWait(L);
    FORCESENSOR_DATA force;
    memset(&force, 0, sizeof force);
    jmcGetTCPForceRCS(&force, line);
    return pushForces(L, force);
}

int FT_GetForceTorqueOrigin(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    FORCESENSOR_DATA force;
    memset(&force, 0, sizeof force);
    jmcGetTCPForceOrigin(&force, line);
    return pushForces(L, force);
}

int SetForceSensorDragAutoFlag(lua_State *L)
{
    luaAppCheckCount(L, 1);
    if (jmcSetForceSensorDragAutoFlag(luaAppCheckByte(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// The payload setters answer nothing (a remote call then answers 0).
int SetForceSensorPayload(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    const double weight = luaL_checknumber(L, 1);
    if (jmcSetForceSensorLoadWeight(weight, line) == -1) luaRaiseCode(L, kCodePayloadRefused);
    return 0;
}

int SetForceSensorPayloadCog(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 3);
    VECT centre;
    centre.x = luaL_checknumber(L, 1);
    centre.y = luaL_checknumber(L, 2);
    centre.z = luaL_checknumber(L, 3);
    if (jmcSetForceSensorLoadCoord(centre, line) == -1) luaRaiseCode(L, kCodePayloadRefused);
    return 0;
}

int GetForceSensorPayload(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 0);
    double weight = 0;
    jmcGetForceSensorPayload(&weight, line);
    luaResultBegin();
    luaResultAppend("%lf", weight);
    lua_pushnumber(L, weight);
    return 1;
}

int GetForceSensorPayloadCog(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 0);
    VECT cog = {0, 0, 0};
    jmcGetForceSensorPayloadCog(&cog, line);
    // A blank after each comma, unlike the identified centre.
    return pushCentre(L, "%lf, %lf, %lf", cog);
}

int ForceSensorSetSaveDataFlag(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const int records = luaAppCheckInt(L, 1);
    luaIdleWait(L);
    switch (kxmcSaveSensorDataFlag(records)) {
    case 0: break;
    case -1: luaRaiseCode(L, kCodeRecordRefused); break;
    case -2: luaRaiseCode(L, kCodePayloadSet); break;
    default: luaRaiseCode(L, kCodeRange); break;  // record number outside 1 to 3
    }
    return luaAppSetterDone(L);
}

int ForceSensorComputeLoad(lua_State *L)
{
    luaIdleWait(L);
    double weight = 0;
    double centre[3] = {0, 0, 0};
    if (kxmcSensorComload(&weight, centre) == -1) luaRaiseCode(L, kCodeLoadFailed);
    forceSensorSaveLoadCoord();
    lua_pushnumber(L, weight);
    for (double c : centre) lua_pushnumber(L, c);
    return 4;
}
