// Lua built-ins for drag lock, IO filter times, the configurable DI and DO
// functions and levels, the 1 ms state sampling, configuration checks, the
// program and motion stop and the encoder type.

#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "forcectl/torque/kxmcdraglock.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcsafetylimits.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "robotctl/tm_services.h"

using namespace luaargs;

namespace {

// Turns Lua calls with positional arguments into calls of the controller's configuration and stop
// functions, raising a Lua error when an argument or a checked setter result is refused. Built-ins
// of one shape share a helper that takes the setter as a function pointer, so argument reading and
// error mapping stand in one place. The 1 ms sampling keeps its state in the globals below:
// SetCTLStateQueryParam fills the record that GetCTLStateQueryParam copies out, while
// SetCTLStateQuery starts and stops sampling and publishes the flag GetCTLQueryState reads.
const char kWebExDeviceConfig[] = "/usr/local/etc/web/controller/ex_device.config";
const char kExDeviceVersion[] = "000-000-022";
const int kIoId = luaCode(LUA_E_IO_ID);
const int kQueryStopFailed = luaCode(LUA_E_STATE_QUERY_STOP_FAILED);
const int kDragLockInterfere = luaCode(LUA_E_DRAG_LOCK_INTERFERE);
const int kUserCfgUpdate = luaCode(LUA_E_USER_CFG_UPDATE_FAILED);
const int kQueryVariables = 20;

uint8_t ctrl_query_state = 0;
// Start requests since the last stop. A stop clears it and does not count down, so three starts
// need only one stop.
uint8_t cnt_query = 0;
CTL_QUERY_PARAM g_ctl_query_param;

typedef int (*FilterSetter)(int ms);

int filterTime(lua_State *L, FilterSetter setter)
{
    needArgs(L, 1);
    raiseIf(L, setter(untypedInt(L, 1)) == -1, kParamValue);
    return pushOne(L);
}

typedef int (*AIFilterSetter)(int no, int ms);

// The setters tell their two refusals apart: -1 stands for the channel number and -2 for the time,
// and each gets its own error code.
int aiFilterTime(lua_State *L, AIFilterSetter setter)
{
    needArgs(L, 2);
    const int result = setter(untypedInt(L, 1), untypedInt(L, 2));
    raiseIf(L, result == -1, kIoId);
    raiseIf(L, result == -2, kParamValue);
    return pushOne(L);
}

typedef int (*FunctionSetter)(int *config);

// count must not exceed the eight entries of config. For the tool functions it is 2, which leaves
// entries 2 to 7 unset, so such a setter may read only the first two.
int ioFunctions(lua_State *L, int count, FunctionSetter setter)
{
    setLine(L);
    needArgs(L, count);
    int config[8];
    for (int i = 0; i < count; i++) config[i] = untypedInt(L, i + 1);
    setter(config);
    return pushOne(L);
}

typedef int (*LevelSetter)(uint8_t *level);

int ioLevels(lua_State *L, LevelSetter setter)
{
    setLine(L);
    needArgs(L, 8);
    uint8_t level[8];
    for (int i = 0; i < 8; i++) level[i] = untypedByte(L, i + 1);
    setter(level);
    return pushOne(L);
}

// The code of a failed check of file selector, or 0.
int checkConfig(lua_State *L, uint8_t selector)
{
    // An unknown selector raises here instead of returning, so CheckCFG sees only 0 or the code of
    // a failed check.
    switch (selector) {
    case 1: return jmcUserConfigCheck() == 0 ? 0 : luaCode(LUA_E_USER_CFG_CHECK_FAILED);
    case 2: return jmcExaxisConfigCheck() == 0 ? 0 : luaCode(LUA_E_EXAXIS_CFG_CHECK_FAILED);
    case 3: {
        char version[256] = "";
        int line = 0;
        // A missing or unreadable entry and a wrong version give different codes, so the read is
        // judged before the text is compared. The comparison is exact: "000-000-22" would not pass
        // for "000-000-022".
        if (ConfigFindEntry(kWebExDeviceConfig, "JDEV", "VERSION", &line, version) != 0)
            return luaCode(LUA_E_EXDEV_CFG_READ);
        return strcmp(version, kExDeviceVersion) == 0 ? 0 : luaCode(LUA_E_EXDEV_CFG_VERSION);
    }
    case 4: return jmcSpeedConfigCheck() == 0 ? 0 : luaCode(LUA_E_SPEED_CFG_CHECK_FAILED);
    case 5: return jmcLoadConfigCheck() == 0 ? 0 : luaCode(LUA_E_LOAD_CFG_CHECK_FAILED);
    default: return luaRaiseCode(L, kParamValue);
    }
}

}  // namespace

uint8_t GetCTLQueryState(void) { return SharedLoad(ctrl_query_state); }

int GetCTLStateQueryParam(CTL_QUERY_PARAM *param)
{
    memcpy(param, &g_ctl_query_param, sizeof *param);
    return 0;
}

int DragLockEnable(lua_State *L)
{
    needArgs(L, 1);
    const int result = jmcDragLockEnableDisable(typedByte(L, 1));
    raiseIf(L, result == -1, kParamValue);
    raiseIf(L, result == -2, kDragLockInterfere);
    return 0;
}

int SetDragLockParam(lua_State *L)
{
    needArgs(L, 6);
    // A script sets only the first of the three parameter arrays; the other two are passed as
    // zeros.
    double p[6], zero[6] = {0}, zero2[6] = {0};
    for (int i = 0; i < 6; i++) p[i] = typedNum(L, i + 1);
    raiseIf(L, jmcSetDragLockPara(p, zero, zero2) == -1, kParamValue);
    return 0;
}

int SetDIFilterTime(lua_State *L) { return filterTime(L, jmcSetDIFilterTime); }
int SetAxleDIFilterTime(lua_State *L) { return filterTime(L, jmcSetAxleDIFilterTime); }

int SetToolBoxDIFilterTime(lua_State *L)
{
    setLine(L);
    return filterTime(L, jmcSetToolBoxDIFilterTime);
}

int SetAIFilterTime(lua_State *L) { return aiFilterTime(L, jmcSetAIFilterTime); }
int SetAxleAIFilterTime(lua_State *L) { return aiFilterTime(L, jmcSetAxleAIFilterTime); }

int SetDIConfig(lua_State *L)
{
    // Bad arguments raise inside the helper, so the update flag is touched only after the setter
    // ran. The helper's value stays on the Lua stack, hence the fixed return of 1.
    ioFunctions(L, 8, jmcDIConfig);
    jtcUpdataFlag();
    return 1;
}

int SetDOConfig(lua_State *L) { return ioFunctions(L, 8, jmcDOConfig); }
int SetDIConfigLevel(lua_State *L) { return ioLevels(L, jmcDIConfigSetLevel); }
int SetDOConfigLevel(lua_State *L) { return ioLevels(L, jmcDOConfigSetLevel); }
int SetToolDIConfig(lua_State *L) { return ioFunctions(L, 2, jmcToolDIConfig); }
int SetToolDOConfig(lua_State *L) { return ioFunctions(L, 2, jmcToolDOConfig); }

int SetCTLStateQuery(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int on = untypedInt(L, 1);
    if (on == 1) {
        // Only the first start sets sampling up; a repeated one is just counted and leaves the
        // collected data alone.
        if (cnt_query == 0) {
            // Old samples are cleared before reading is switched on. The state is published last,
            // so whoever sees 1 finds both flags already set.
            Reset1MsData();
            jmcSetReadStatusFlag_1MS(1);
            luaSleepUs(L, 500);
            jciSetMsStateQueryFlag(1);
            SharedStore(ctrl_query_state, 1);
        }
        cnt_query++;
    } else if (on == 0) {
        // A stop without a start before it is an error and touches none of the flags.
        raiseIf(L, cnt_query == 0, kQueryStopFailed);
        // The query flag falls first, then the timer thread is closed, and only then does the 1 ms
        // status reading it was started with end.
        jciSetMsStateQueryFlag(0);
        CloseCTLTimerThread();
        jmcSetReadStatusFlag_1MS(0);
        SharedStore(ctrl_query_state, 0);
        cnt_query = 0;
    }
    return pushOne(L);
}

int SetCTLStateQueryParam(lua_State *L)
{
    setLine(L);
    // All 21 arguments must be given even for a short list: with a count of 3, arguments 5 to 21
    // are present but ignored.
    needArgs(L, 1 + kQueryVariables);
    const uint8_t count = untypedByte(L, 1);
    // var_id holds twenty identifiers.
    raiseIf(L, count > kQueryVariables, kParamValue);
    // Clearing the record first keeps identifiers of an earlier, longer list from staying behind
    // the new ones.
    memset(&g_ctl_query_param, 0, sizeof g_ctl_query_param);
    g_ctl_query_param.cnt_id = count;
    // Argument 1 is the count, so identifier i is argument 2 + i. Only its low 16 bits are kept:
    // 65537 is stored as 1.
    for (int i = 0; i < count; i++) g_ctl_query_param.var_id[i] = (uint16_t)untypedInt(L, 2 + i);
    return pushOne(L);
}

int SetCFGValid(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    raiseIf(L, untypedInt(L, 1) != 1, kParamValue);
    raiseIf(L, jmcUserConfigUpdate() == -1, kUserCfgUpdate);
    return pushOne(L);
}

int CheckCFG(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const uint8_t selector = untypedByte(L, 1);
    const int code = checkConfig(L, selector);
    raiseIf(L, code != 0, code);
    luaResultBegin();
    luaResultAppend("%d", selector);
    return pushOne(L);
}

int Stop(lua_State *L)
{
    setLine(L);
    // The wait is skipped only for exactly one argument that is not zero; with none or with two,
    // the stop waits for idle first.
    const bool noWait = lua_gettop(L) == 1 && typedByte(L, 1) != 0;
    if (!noWait) luaIdleWait(L);
    jciStopRequestsLock();  // the stop requests' own lock, as every writer takes
    jciSetLuaFileInterpreterCmd(1);
    jciStopRequestsUnlock();
    // The waiting form leaves 10 ms between the interpreter's stop command and the motion stop;
    // the other form stops motion at once.
    if (!noWait) luaSleepUs(L, 10000);
    jmcStop();
    jtcStopDeviceMotion(1);
    return pushOne(L);
}

int SetEncoderType(lua_State *L)
{
    jmcSetEncoderType(1);
    return pushOne(L);
}
