// Lua built-ins for the mounting, friction, position-done, slow-down stop,
// drag teaching, payload identification, start-up program, data-exchange
// frame and PLC custom-variable settings.

#include <string.h>

#include "basetools/progpath.h"
#include "basetools/tools_config.h"
#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/luaapp/laserdriverflag.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluasettings.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhalThread.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmcpayload.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcvirtualio.h"
#include "motionctl/online/jmconlinemodify.h"

using namespace luaargs;

namespace {

// Native functions that Lua scripts call to change controller settings. A typical call records the
// script line, checks the argument count, converts the arguments and hands them to a
// motion-controller setter, whose result decides between a raised Lua error and a pushed success
// value. Small shared helpers carry the repeated shapes: a level pair, a plugin triple, and a
// typed PLC variable that is validated, converted and indexed in separate steps. Raised errors
// skip C++ destructors, so the locals here are plain arrays, numbers and pointers that need no
// cleanup.
const char kExDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";
const int kFileNameLong = luaCode(LUA_E_FILENAME_LONG);
const int kProtocolLoad = luaCode(LUA_A_PROTOCOL_LOAD);
const int kProtocolUnload = luaCode(LUA_A_PROTOCOL_UNLOAD);
const int kNoVarType = luaCode(LUA_E_NO_VAR_TYPE);

// One flag for the whole process, not one per Lua state: a load made by one script makes a load
// from another raise until an unload follows.
bool s_rtdeFrameLoaded = false;

// The setter has already run when its result arrives here. Only -1 raises; every other value,
// including other negative ones, counts as success.
int refuseOnMinusOne(lua_State *L, int result)
{
    raiseIf(L, result == -1, kParamValue);
    return pushOne(L);
}

typedef int (*LevelPairSetter)(uint8_t *level);

// The setter gets a pointer into this stack frame, with argument 1 in level[0] and argument 2 in
// level[1].
int levelPair(lua_State *L, LevelPairSetter setter)
{
    setLine(L);
    needArgs(L, 2);
    uint8_t level[2] = {untypedByte(L, 1), untypedByte(L, 2)};
    setter(level);
    return pushOne(L);
}

typedef int (*PluginSetter)(int no, int config, int level);

int pluginIO(lua_State *L, PluginSetter setter)
{
    needArgs(L, 3);
    return refuseOnMinusOne(L, setter(untypedInt(L, 1), untypedInt(L, 2), untypedInt(L, 3)));
}

// Type name and index of a PLC custom variable; the element index or a raise.
int plcVarIndex(lua_State *L, const char **type)
{
    *type = lua_tolstring(L, 1, nullptr);
    // Scripts count elements from 1, so 0 is refused and index 1 becomes element 0. The type
    // pointer belongs to the Lua string in stack slot 1 and stays usable while that slot is
    // untouched.
    const uint8_t index = untypedByte(L, 2);
    // A null type must be refused before the loop below passes it to strcmp.
    raiseIf(L, index == 0 || index > PLC_CUST_VAR_COUNT || *type == nullptr, kParamValue);
    // Matching is case-sensitive. A name added here also needs a branch in plcVarValue and
    // plcVarStore, because both treat whatever they do not recognise as Real.
    static const char *const kTypes[] = {"bit", "Byte", "Word", "DWord", "INT", "DINT", "Real"};
    bool known = false;
    for (const char *t : kTypes) known = known || strcmp(*type, t) == 0;
    raiseIf(L, !known, kNoVarType);
    return index - 1;
}

// Expects a type and a zero-based element already checked by plcVarIndex. A double holds each of
// these types exactly, so reading loses nothing.
double plcVarValue(const PLC_CUST_VAR &var, const char *type, int i)
{
    if (strcmp(type, "bit") == 0) return var.b8[i] ? 1 : 0;
    if (strcmp(type, "Byte") == 0) return var.u8[i];
    if (strcmp(type, "Word") == 0) return var.u16[i];
    if (strcmp(type, "DWord") == 0) return var.u32[i];
    if (strcmp(type, "INT") == 0) return var.i16[i];
    if (strcmp(type, "DINT") == 0) return var.i32[i];
    return var.r32[i];
}

// Truncation to the element's type; values no integer can hold read as 0.
void plcVarStore(PLC_CUST_VAR *var, const char *type, int i, double value)
{
    // Converting a double outside the range of long long is undefined, so the bounds come first;
    // NaN fails both comparisons and gives 0. The later narrowing keeps the low bits: 300 stored
    // as Byte becomes 44, -1 as Word becomes 65535, and 3.9 as INT becomes 3.
    const long long whole = (value > -9.2e18 && value < 9.2e18) ? (long long)value : 0;
    // Tests the original value, not the truncated one, so 0.5 sets the bit.
    if (strcmp(type, "bit") == 0) var->b8[i] = value != 0;
    else if (strcmp(type, "Byte") == 0) var->u8[i] = (uint8_t)whole;
    else if (strcmp(type, "Word") == 0) var->u16[i] = (uint16_t)whole;
    else if (strcmp(type, "DWord") == 0) var->u32[i] = (uint32_t)whole;
    else if (strcmp(type, "INT") == 0) var->i16[i] = (int16_t)whole;
    else if (strcmp(type, "DINT") == 0) var->i32[i] = (int32_t)whole;
    else var->r32[i] = (float)value;
}

}  // namespace

int SetToolDIConfigLevel(lua_State *L) { return levelPair(L, jmcToolDIConfigSetLevel); }
int SetToolDOConfigLevel(lua_State *L) { return levelPair(L, jmcToolDOConfigSetLevel); }
int SetPluginDO(lua_State *L) { return pluginIO(L, jmcSetPluginDO); }
int SetPluginDI(lua_State *L) { return pluginIO(L, jmcSetPluginDI); }

int SetRobotInstallPos(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    return refuseOnMinusOne(L, jmcSetRobotInstallPos(untypedByte(L, 1)));
}

int SetRobotInstallAngle(lua_State *L)
{
    needArgs(L, 2);
    return refuseOnMinusOne(L, jmcSetRobotInstallAngle(typedNum(L, 1), typedNum(L, 2)));
}

int GetRobotInstallAngle(lua_State *L)
{
    // The zeros are what the script receives if the getter writes nothing.
    double y = 0, z = 0;
    jmcGetRobotInstallAngle(&y, &z);
    luaResultBegin();
    luaResultAppend("%lf,%lf", y, z);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    return 2;
}

int FrictionCompensationOnOff(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    return refuseOnMinusOne(L, jmcFrictionCompensationOnOff(untypedByte(L, 1)));
}

// Accepts any arguments, even none, and stores nothing.
int SetFrictionValue_level(lua_State *L) { return pushOne(L); }

// Wall and ceiling mounting keep no friction levels of their own.
int SetFrictionValue_wall(lua_State *L)
{
    setLine(L);
    needArgs(L, 6);
    return pushOne(L);
}

int SetFrictionValue_ceiling(lua_State *L) { return SetFrictionValue_wall(L); }

int SetFrictionValue_freedom(lua_State *L)
{
    setLine(L);
    needArgs(L, 6);
    float levels[6];
    // Lua arguments count from 1 and the array from 0, so argument 1 lands in levels[0].
    for (int i = 0; i < 6; i++) levels[i] = (float)untypedNum(L, i + 1);
    return refuseOnMinusOne(L, jmcSetFrictionValue_free(levels));
}

int SetJointFrictionGain(lua_State *L)
{
    needArgs(L, 4);
    double gains[4][6];
    // Each of the four arguments is a table of six numbers; argument 1 fills gains[0], argument 4
    // fills gains[3].
    for (int t = 0; t < 4; t++) tableNumbers(L, t + 1, gains[t], 6);
    return refuseOnMinusOne(L, jmcSetJointFrictionGain(gains[0], gains[1], gains[2], gains[3]));
}

int SetPosCmdDoneRange(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    jmcSetPosCmdDoneRange(untypedNum(L, 1));
    return pushOne(L);
}

int SetPosCmdDoneTime(lua_State *L)
{
    jmcSetPosCmdDoneTime(typedNum(L, 1));
    return pushOne(L);
}

int SetSlowDownStopMode(lua_State *L)
{
    needArgs(L, 1);
    return refuseOnMinusOne(L, jmcSetSlowDownStopMode(typedByte(L, 1)));
}

int SetSlowDownStopDccRatio(lua_State *L)
{
    needArgs(L, 1);
    return refuseOnMinusOne(L, jmcSetSlowDownStopDccRatio(typedNum(L, 1)));
}

int SetVelReducePara(lua_State *L)
{
    needArgs(L, 3);
    const uint8_t enable = typedByte(L, 1);
    const float speed = (float)typedNum(L, 2);
    return refuseOnMinusOne(L, jmcSetVelReducePara(enable, speed, typedByte(L, 3)));
}

int DragTeachSwitch(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const uint8_t on = untypedByte(L, 1);
    // The button flags are raised before the drag switch goes on, and lowered only after it goes
    // off. A value other than 0 or 1 changes nothing, yet still returns 0.
    if (on == 1) {
        jciSetExBtnDragFlag(1);
        jciSetEndAuxBtnDragFlag(1);
        jciSetFootBtnDragFlag(1);
        jmcDragSwitch(1);
        jciSetTimingFlag(1);
    } else if (on == 0) {
        jmcDragSwitch(0);
        jciSetTimingFlag(0);
        jciSetExBtnDragFlag(0);
        jciSetEndAuxBtnDragFlag(0);
        jciSetFootBtnDragFlag(0);
    }
    lua_pushnumber(L, 0);
    return 1;
}

int LoadIdentifyStartEnd(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const uint8_t status = untypedByte(L, 1);
    luaIdleWait(L);
    // Stricter than refuseOnMinusOne: any nonzero result raises.
    raiseIf(L, jmcLoadIdentifyStartEnd(status) != 0, kParamValue);
    return pushOne(L);
}

int LoadDefaultProgConfig(lua_State *L)
{
    needArgs(L, 2);
    const uint8_t flag = untypedByte(L, 1);
    size_t len = 0;
    // len also counts bytes after an embedded zero, where strlen stops. The comparison below uses
    // this to refuse such names: "a", zero, "b" has len 3 but strlen 1.
    const char *name = luaL_checklstring(L, 2, &len);
    FILEINFO *info = GetFileInfo();
    info->autoload_flag = flag;
    // Equality is refused too, since one byte must remain for the terminating zero.
    raiseIf(L, len >= sizeof info->default_prog_name, kFileNameLong);
    // The name becomes the program the main-program input starts.
    raiseIf(L, strlen(name) != len || ProgramPathLeaf(name) == nullptr, kParamValue);
    // Clearing the whole buffer supplies the terminator that memcpy does not copy, and removes the
    // tail of a longer earlier name.
    memset(info->default_prog_name, 0, sizeof info->default_prog_name);
    memcpy(info->default_prog_name, name, len);
    ConfigWriteEntry(kExDeviceConfig, "TM_INIT", "TM_AUTO_LOAD_PROG_FLAG", flag);
    ConfigWriteString(kExDeviceConfig, "TM_INIT", "TM_AUTO_LOAD_PROG_NAME", info->default_prog_name);
    return pushOne(L);
}

int RTDEFrameLoad(lua_State *L)
{
    // Raises before anything changes, so a repeated load leaves the running state alone.
    raiseIf(L, s_rtdeFrameLoaded, kProtocolLoad);
    jciSetRTDEFrameProcFlag(1);
    s_rtdeFrameLoaded = true;
    return pushOne(L);
}

int RTDEFrameUnload(lua_State *L)
{
    raiseIf(L, !s_rtdeFrameLoaded, kProtocolUnload);
    // Unloading is requested with 2, not by writing 0.
    jciSetRTDEFrameProcFlag(2);
    s_rtdeFrameLoaded = false;
    return pushOne(L);
}

int TestCmdPointError(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    jmcTestCmdPointError(untypedByte(L, 1));
    return pushOne(L);
}

int GetMotionNotDoneRecord(lua_State *)
{
    jmcMotionNotDoneRecord();
    return 0;
}

int SetPLCCustVar(lua_State *L)
{
    setLine(L);
    needArgs(L, 3);
    const char *type = nullptr;
    const int i = plcVarIndex(L, &type);
    PLC_CUST_VAR var;
    // Only one element is filled in; the rest stay zero. The call below therefore passes the type
    // and the index, counted from 1 again: script index 3 is element 2 here and goes out as 3.
    memset(&var, 0, sizeof var);
    plcVarStore(&var, type, i, untypedNum(L, 3));
    SetPLCCustData(&var, type, i + 1);
    return pushOne(L);
}

int GetPLCCustVar(lua_State *L)
{
    setLine(L);
    needArgs(L, 2);
    const char *type = nullptr;
    const int i = plcVarIndex(L, &type);
    PLC_CUST_VAR var;
    memset(&var, 0, sizeof var);
    // Fetches the complete variable set, from which one element is then picked.
    GetPLCCustData(&var);
    lua_pushnumber(L, plcVarValue(var, type, i));
    return 1;
}

int LTSensorComThreadCancel(lua_State *)
{
    // Takes no arguments and returns no values to Lua.
    jexhSetLTSConnectionState(0);
    ps_driver_load_flag = 0;
    return 0;
}
