// Lua built-ins for error reset, pause and resume, registered variables,
// feed-forward ratios, reduced-mode speeds, the persistent system variables,
// the work home point and the tool LED colours.

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluasettings.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jhalgripper.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetylimits.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/tm_services.h"

using namespace luaargs;

namespace {

const char kSysVarConfig[] = "/usr/local/etc/controller/sysvar.config";
const int kResetAllError = luaCode(LUA_E_RESETALLERROR);
const int kModifyTpOver = luaCode(LUA_E_MODIFY_TP_OVER);
const int kNoVarType = luaCode(LUA_E_NO_VAR_TYPE);
const int kTooManyNumbers = luaCode(LUA_E_REGISTER_TOOLMANY_VAR_NUM);
const int kTooManyStrings = luaCode(LUA_E_REGISTER_TOOLMANY_VAR_STR);
const int kNumberSlots = 20, kStringSlots = 10, kNameChars = 20, kStringChars = 100;
const unsigned int kRegisterSleepUs = 10000;
const unsigned int kLedHoldUs = 1025000;

// The variables a program registers; the state frames copy them out.
REG_VAR s_regvar;
std::mutex regVarMutex;
SysVarRenameFunction s_rename = rename;

// Names are kept to their first 20 characters without a terminator when
// they fill the field.
bool sameName(const char *stored, const char *name)
{
    return strnlen(name, kNameChars + 1) <= (size_t)kNameChars && strncmp(stored, name, kNameChars) == 0;
}

void storeName(char *field, const char *name)
{
    memset(field, 0, kNameChars);
    strncpy(field, name, kNameChars);
}

// The global's value when it is a number; false and value untouched when not.
bool readNumberGlobal(lua_State *L, const char *name, double *value)
{
    lua_getglobal(L, name);
    const bool number = lua_type(L, -1) == LUA_TNUMBER;
    if (number) *value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return number;
}

// The global's text when it is a string or a number, cut to the field.
bool readStringGlobal(lua_State *L, const char *name, char *value)
{
    lua_getglobal(L, name);
    const int type = lua_type(L, -1);
    const bool text = type == LUA_TSTRING || type == LUA_TNUMBER;
    if (text) {
        size_t len = 0;
        const char *chars = lua_tolstring(L, -1, &len);
        memset(value, 0, kStringChars);
        memcpy(value, chars, len < (size_t)kStringChars ? len : kStringChars);
    }
    lua_pop(L, 1);
    return text;
}

// The entry of name among count names, or -1.
int findName(const char (*names)[20], int count, const char *name)
{
    for (int i = 0; i < count; i++)
        if (sameName(names[i], name)) return i;
    return -1;
}

// The entry of name, a new one at the end when it has none, or -1 when all
// slots are taken.
int registerSlot(char (*names)[20], uint8_t &count, int slots, const char *name)
{
    const int i = findName(names, count, name);
    if (i >= 0) return i;
    if (count >= slots) return -1;
    storeName(names[count], name);
    return count++;
}

typedef int (*RatioSetter)(const double *);

int ratios(lua_State *L, RatioSetter setter)
{
    needArgs(L, 6);
    double r[6];
    for (int i = 0; i < 6; i++) r[i] = typedNum(L, i + 1);
    raiseIf(L, setter(r) == -1, kParamValue);
    return 0;
}

typedef int (*ReduceSpeedSetter)(const double *, double);

int reduceSpeed(lua_State *L, ReduceSpeedSetter setter)
{
    needArgs(L, 2);
    double joints[6];
    tableNumbers(L, 1, joints, 6);
    raiseIf(L, setter(joints, typedNum(L, 2)) == -1, kParamValue);
    return 0;
}

// The variable number's index 0..19 (its low byte counts) or a raise.
int sysVarIndex(lua_State *L)
{
    const lua_Number n = untypedNum(L, 1);
    const uint8_t number = (uint8_t)(unsigned int)luaNumberToInt(n);
    raiseIf(L, number == 0 || number > 20, kParamValue);
    return number - 1;
}

// Writes the statement to a file beside sysvar.config, syncs it and renames
// it over the old one, so that a crash keeps either the old or the new set.
bool replaceSysVarsFile(const float *values)
{
    char text[20 * 32 + 32];
    int len = snprintf(text, sizeof text, "system_var = {");
    for (int i = 0; i < 20; i++) len += snprintf(text + len, sizeof text - len, i == 0 ? "%f" : ",%f", values[i]);
    len += snprintf(text + len, sizeof text - len, "}");
    const std::string path = SysPath(kSysVarConfig);
    const std::string temp = path + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, text, len) == len && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && s_rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

// A change reads all twenty, changes one and stores all twenty, in memory
// and in the file (whose temporary name writers share): one change at a time,
// so that no change brings back the old value of one made meanwhile.
std::mutex sysVarMutex;

// Variable i takes value in memory, then in the file; false when the file
// could not be written (the memory keeps the value).
bool changeSysVar(int i, float value)
{
    std::lock_guard<std::mutex> hold(sysVarMutex);
    float values[20];
    GetSysVarsValue(values);
    values[i] = value;
    SysVarsValueInit(values);
    if (ConfigWriterEnter() != 0) return false;  // the controller is stopping
    const bool written = replaceSysVarsFile(values);
    ConfigWriterLeave();
    return written;
}

}  // namespace

void luaSetSysVarRename(SysVarRenameFunction fn) { s_rename = fn != nullptr ? fn : rename; }

void RegVarInit(void)
{
    std::lock_guard<std::mutex> hold(regVarMutex);
    memset(&s_regvar, 0, sizeof s_regvar);
}

int GetRegisterVar(REG_VAR *var)
{
    std::lock_guard<std::mutex> hold(regVarMutex);
    memcpy(var, &s_regvar, sizeof *var);
    return 0;
}

int ResetAllError(lua_State *L)
{
    setLine(L);
    needArgs(L, 0);
    uint8_t flag = 0;
    const int result = jmcResetAllError(&flag);
    kxHalSetGripperErrorZero();
    jtcErrorDataCodeReset();
    raiseIf(L, result == -1, kResetAllError);
    return pushOne(L);
}

int ResetStartUpDoneDO(lua_State *)
{
    jmcResetStartUpDoneDO();
    return 0;
}

int Pause(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    luaIdleWait(L);
    // The planner is idle beside a running jog: a pause stored now would
    // hold no jog and stand for the next move instead.
    if (jmcClientPause() != 0) return luamotion::jogCycleResult(L);
    jtcStopDeviceMotion(0);
    SetPauseParam(untypedByte(L, 1));
    return pushOne(L);
}

int Resume(lua_State *L)
{
    setLine(L);
    jmcResume();
    jtcResumeDeviceMotion();
    return pushOne(L);
}

int RegisterVar(lua_State *L)
{
    setLine(L);
    const int count = lua_gettop(L);
    raiseIf(L, count == 0 || count > 2, kNumParam);
    luaIdleWait(L);
    raiseIf(L, !lua_isstring(L, 1) || !lua_isstring(L, 2), kParamValue);
    const char *type = lua_tostring(L, 1);
    const char *name = lua_tostring(L, 2);
    const bool number = strcmp(type, "number") == 0;
    if (!number && strcmp(type, "string") != 0) luaRaiseCode(L, kNoVarType);
    // The global is read before the record is held: a Lua error must not
    // leave the lock taken.
    bool present = false;
    double value = 0;
    char text[kStringChars] = {};
    if (number)
        present = readNumberGlobal(L, name, &value);
    else
        present = readStringGlobal(L, name, text);
    bool full = false;
    {
        std::lock_guard<std::mutex> hold(regVarMutex);
        const int i = number ? registerSlot(s_regvar.num_name, s_regvar.num_cnt, kNumberSlots, name)
                             : registerSlot(s_regvar.str_name, s_regvar.str_cnt, kStringSlots, name);
        full = i < 0;
        if (!full && present && number) s_regvar.num[i] = value;
        if (!full && present && !number) memcpy(s_regvar.str[i], text, kStringChars);
    }
    raiseIf(L, full, number ? kTooManyNumbers : kTooManyStrings);
    luaSleepUs(L, kRegisterSleepUs);
    return pushOne(L);
}

int SetAccFeedForwardRatio(lua_State *L) { return ratios(L, jmcSetAccFeedForwardRatio); }
int SetDynFeedForwardRatio(lua_State *L) { return ratios(L, jmcSetDynFeedForwardRatio); }
int SetVelFeedForwardRatio(lua_State *L) { return ratios(L, jmcSetVelFeedForwardRatio); }
int SetReduceMode1Speed(lua_State *L) { return reduceSpeed(L, jmcSetReduceMode1Speed); }
int SetReduceMode2Speed(lua_State *L) { return reduceSpeed(L, jmcSetReduceMode2Speed); }

int SetSysVarValue(lua_State *L)
{
    setLine(L);
    needArgs(L, 2);
    const int i = sysVarIndex(L);
    const double value = untypedNum(L, 2);
    // "nan" and "inf" would read back as undefined names and reset all twenty.
    raiseIf(L, !isfinite((float)value), kParamValue);
    raiseIf(L, !changeSysVar(i, (float)value), kCmdFailure);
    return pushOne(L);
}

int GetSysVarValue(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int i = sysVarIndex(L);
    luaIdleWait(L);
    float values[20];
    GetSysVarsValue(values);
    lua_pushnumber(L, values[i]);
    return 1;
}

int SetRobotWorkHomePoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 6);
    double joints[6];
    for (int i = 0; i < 6; i++) joints[i] = untypedNum(L, i + 1);
    raiseIf(L, jmcSetOrigin(joints) == -1, kModifyTpOver);
    return pushOne(L);
}

int GetRobotWorkHomePoint(lua_State *L)
{
    uint8_t flag = 0;
    double j[6] = {0};
    jmcGetOrigin(&flag, j);
    luaResultBegin();
    luaResultAppend("%d,%f,%f,%f,%f,%f,%f", flag, j[0], j[1], j[2], j[3], j[4], j[5]);
    return pushOne(L);
}

int SetModeAxleLEDColour(lua_State *L)
{
    setLine(L);
    needArgs(L, 3);
    uint8_t codes[3] = {untypedByte(L, 1), untypedByte(L, 2), untypedByte(L, 3)};
    raiseIf(L, jmcSetModeAxleLEDColour(codes) == -1, kParamValue);
    return pushOne(L);
}

int SetAxleLEDColour(lua_State *L)
{
    needArgs(L, 1);
    switch (untypedInt(L, 1)) {
    case 0: jmcManualModeAxleLEDColour(); break;
    case 1: jmcAutoModeAxleLEDColour(); break;
    case 2: jmcDragModeAxleLEDColour(); break;
    case 3: jmcPointRecordAxleLEDColour(); break;
    case 4: jmcStopAxleLEDColour(); break;
    case 5: jmcPowerOnAxleLEDColour(); break;
    case 6:
        jmcPointRecordAxleLEDColour();
        luaSleepUs(L, kLedHoldUs);
        jmcAutoModeAxleLEDColour();
        break;
    case 7:
        jmcStopAxleLEDColour();
        luaSleepUs(L, kLedHoldUs);
        jmcManualModeAxleLEDColour();
        break;
    default: luaRaiseCode(L, kParamValue);
    }
    return pushOne(L);
}
