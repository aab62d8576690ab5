// External-axis built-ins: configuration, kinematics and installation, the
// axes' coordinate system, servo on and off, alarm clear, homing, jogging,
// the command-done time, the drive identification and the axis status.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_cell.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Reads the arguments of each built-in, calls the motion controller and maps its negative results
// to the error codes below. The same negative result means different codes in different calls, so
// each call keeps its own mapping. Servo, homing, jog and done-time commands first wait in
// luaIdleWait, while the configuration setters go straight through. Homing also stays in a polling
// loop until the axis reports completion. The pose answer, the homing wait and the enable mapping
// are shared with other files through the cell header.
constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeConfigAxis = 33;
constexpr int kCodeNotEnabled = 45;
constexpr int kCodeConfig47 = 47;
constexpr int kCodeConfig48 = 48;
constexpr int kCodeServoRefused = 49;
constexpr int kCodeDriverFailure = 50;
constexpr int kCodeDriverNoAnswer = 51;
constexpr int kCodeHomingRefused = 106;
constexpr int kCodeUdpNotLoaded = 116;
constexpr int kCodeNotActive = 140;
constexpr unsigned kPollUs = 10 * 1000;

// Numbers too large for the field read as 0, as whole-number reads do.
int64_t toInt64(lua_Number n)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // limit lies just under 2^63, beyond which the cast would be undefined.
    if (!(n > -9.2e18 && n < 9.2e18)) return 0;
    return (int64_t)n;
}

}  // namespace

// Returns the number of pushed values, so a built-in can pass the result straight back to Lua.
int luaAppPushPose(lua_State *L, float x, float y, float z, float a, float b, float c)
{
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", x, y, z, a, b, c);
    const float values[6] = {x, y, z, a, b, c};
    for (float v : values) lua_pushnumber(L, v);
    return 6;
}

void luaAppExAxisHomingWait(lua_State *L, uint8_t axis, bool endOnStop)
{
    // Taken before the first poll, so that a stop at any time during the wait shows up as a
    // change.
    const uint32_t stops = jciLuaStopCount();
    for (;;) {
        // Completion is tested before the error state: an axis that has finished homing ends the
        // wait normally even if an error is pending.
        const int done = jmcExAxisHomeDone(axis);
        if (done == 1) return;
        if (done == -1) luaRaiseCode(L, kCodeRange);
        if (done == -2) luaRaiseCode(L, kCodeNotEnabled);
        if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
        luaSleepUs(L, kPollUs);
        // Without endOnStop this test is skipped, and the loop ends only on completion or on a
        // raised code.
        if (endOnStop && jciLuaStopSince(stops)) return;
    }
}

// Maps -1 and -2 to 4, -3 to 49 and -4 to 116. Anything else counts as success, so a new negative
// result of the layer needs a line here.
int luaAppExAxisEnableCode(int result)
{
    if (result == -1 || result == -2) return kCodeRange;
    if (result == -3) return kCodeServoRefused;
    if (result == -4) return kCodeUdpNotLoaded;
    return 0;
}

int ExtAxisActiveECoordSys(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 9);
    const uint8_t axis = luaAppByte(L, 1), toolNum = luaAppByte(L, 2);
    // Arguments 3 to 8 fill the frame in the order x, y, z, a, b, c, which has to match the member
    // order of TOOL.
    const TOOL frame = {luaAppFloat(L, 3), luaAppFloat(L, 4), luaAppFloat(L, 5),
                        luaAppFloat(L, 6), luaAppFloat(L, 7), luaAppFloat(L, 8)};
    const uint8_t calibFlag = luaAppByte(L, 9);
    if (jmcSetExternalAxisNum(axis, toolNum, calibFlag, frame) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ExtAxisParamConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 13);
    const uint8_t axis = luaAppByte(L, 1);
    EXTERNALAXIS_JLC jlc;
    memset(&jlc, 0, sizeof jlc);
    jlc.exAxisType = luaAppByte(L, 2);
    jlc.exAxisDirection = luaAppByte(L, 3);
    jlc.exAxisMax = luaAppFloat(L, 4);
    jlc.exAxisMin = luaAppFloat(L, 5);
    jlc.exAxisVel = luaAppFloat(L, 6);
    jlc.exAxisAcc = luaAppFloat(L, 7);
    jlc.exAxisLead = luaAppFloat(L, 8);
    // Goes through a 64-bit conversion instead of the whole-number read used elsewhere, so large
    // encoder resolutions keep their value.
    jlc.encResolution = toInt64(luaAppNumber(L, 9));
    jlc.exAxisOffset = luaAppNumber(L, 10);
    jlc.exAxisCompany = luaAppByte(L, 11);
    jlc.exAxisModel = luaAppByte(L, 12);
    jlc.exAxisEncType = luaAppByte(L, 13);
    // The codes do not follow the order of the results: -1 gives 47, -2 gives 48, -3 gives 4 and
    // -4 gives 33.
    switch (jmcSetExternalAxisConfig(axis, jlc)) {
    case -1: luaRaiseCode(L, kCodeConfig47); break;
    case -2: luaRaiseCode(L, kCodeConfig48); break;
    case -3: luaRaiseCode(L, kCodeRange); break;
    case -4: luaRaiseCode(L, kCodeConfigAxis); break;
    default: break;
    }
    return luaAppSetterDone(L);
}

int SetAxisDHParaConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 9);
    EXTERNALAXIS_DH dh;
    memset(&dh, 0, sizeof dh);
    dh.exAxisConfigure = luaAppByte(L, 1);
    float *lengths[8] = {&dh.exAxisDH_d1, &dh.exAxisDH_d2, &dh.exAxisDH_d3, &dh.exAxisDH_d4,
                         &dh.exAxisDH_a1, &dh.exAxisDH_a2, &dh.exAxisDH_a3, &dh.exAxisDH_a4};
    // Argument 1 is the configuration, hence the offset of 2: i = 0 reads argument 2 into d1, i =
    // 4 reads argument 6 into a1 and i = 7 reads argument 9 into a4.
    for (int i = 0; i < 8; i++) *lengths[i] = luaAppFloat(L, i + 2);
    jmcSetExAxisDHPara(dh);
    return luaAppSetterDone(L);
}

int SetRobotPosToAxis(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    if (jmcSetExAxisInstall(luaAppByte(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ExtAxisServoOn(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const uint8_t mask = luaAppByte(L, 1), status = luaAppByte(L, 2);
    uint8_t active = 0;
    jmcGetExternalAxisNum(&active);
    // Every requested axis bit must be active. With mask 5 and active 3, 5 & ~3 leaves 4, so code
    // 140 is raised before any wait or enable.
    if ((mask & ~active) != 0) luaRaiseCode(L, kCodeNotActive);
    luaIdleWait(L);
    const int code = luaAppExAxisEnableCode(jmcExternalAxisEnableDisable(mask, status));
    if (code != 0) luaRaiseCode(L, code);
    return luaAppSetterDone(L);
}

int ExtAxisServoAlarmClear(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    if (jmcExternalAxisAlarmClear(luaAppByte(L, 1), luaAppByte(L, 2)) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int ExtAxisSetHoming(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 4);
    const uint8_t mask = luaAppByte(L, 1), method = luaAppByte(L, 2);
    const float search = luaAppFloat(L, 3), latch = luaAppFloat(L, 4);
    luaIdleWait(L);
    // A refused command raises here, so the completion wait below starts only for a homing that
    // was accepted.
    switch (jmcExternalAxisOriginSet(mask, method, search, latch)) {
    case -4: luaRaiseCode(L, kCodeUdpNotLoaded); break;
    case -3: luaRaiseCode(L, kCodeHomingRefused); break;
    case -2:
    case -1: luaRaiseCode(L, kCodeRange); break;
    default: break;
    }
    // Passing false means a program stop does not count as the end of homing, so this call cannot
    // report success for that reason.
    luaAppExAxisHomingWait(L, mask, false);
    return luaAppSetterDone(L);
}

int ExtAxisStartJog(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 6);
    // A jog of an axis is a move: the gates of every move, and a cell with
    // no external axis has nothing to jog. A running jog cycle does not
    // stop the next jog.
    luamotion::gates(L, "ExtAxisStartJog Check All Error Failed", false);
    // The gates run before the arguments are read and before the idle wait, so a blocked jog
    // neither waits nor reaches the controller.
    luamotion::motionIssueGate(L);
    luaMotionRequireExAxis(L, "ExtAxisStartJog");
    JOG_CMD cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.motionCmd = luaAppByte(L, 1);
    cmd.jointNum = luaAppByte(L, 2);
    cmd.direction = luaAppByte(L, 3);
    cmd.vel = luaAppFloat(L, 4);
    cmd.acc = luaAppFloat(L, 5);
    cmd.maxDistance = luaAppFloat(L, 6);
    luaIdleWait(L);
    const int result = jmcStartJOG(cmd);
    if (result == -1) luaRaiseCode(L, kCodeRange);
    if (result == -2) luaRaiseCode(L, kCodeHomingRefused);
    // Comes last because both refusals above raise first: the jog cycle is started only for a
    // command that jmcStartJOG took.
    jmcJogCycleStartStop(1);
    return luaAppSetterDone(L);
}

int SetExAxisCmdDoneTime(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const double doneTime = luaAppNumber(L, 1);
    luaIdleWait(L);
    if (jmcSetExAxisCmdDoneTime(doneTime) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int GetExAxisDriverConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    uint8_t company = 0, model = 0, encType = 0;
    // An unlisted result counts as success, and the three outputs start at 0 in case the call
    // leaves one unset.
    switch (jmcGetExAxisDriverConfig(luaAppByte(L, 1), &company, &model, &encType)) {
    case -1: luaRaiseCode(L, kCodeDriverFailure); break;
    case -2: luaRaiseCode(L, kCodeDriverNoAnswer); break;
    case -3: luaRaiseCode(L, kCodeRange); break;
    default: break;
    }
    luaResultBegin();
    luaResultAppend("%d,%d,%d", company, model, encType);
    lua_pushnumber(L, company);
    lua_pushnumber(L, model);
    lua_pushnumber(L, encType);
    return 3;
}

int ExtAxisGetStatus(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const lua_Integer index = luaL_checkinteger(L, 1);
    // Guards the array access below. The index counts from 0, so 0 to 3 are valid and 4 raises
    // code 4.
    if (index < 0 || index > 3) luaRaiseCode(L, kCodeRange);
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    const EXTERNALAXIS_STATUS s = status.exAxisStatusBack[index];
    // Scripts receive these by position, so the order is part of the interface: position first,
    // speed second, error code third and homing status last. A new value belongs at the end, with
    // the array size and the returned count raised together.
    const double values[12] = {s.exAxisPosBack, s.exAxisSpeedBack, (double)s.exAxisErrorCode,
                               (double)s.exAxisRDY, (double)s.exAxisINPOS, (double)s.exAxisALM,
                               (double)s.exAxisFLERR, (double)s.exAxisNLMT, (double)s.exAxisPLMT,
                               (double)s.exAxisAbsOFLN, (double)s.exAxisOFLIN, (double)s.exAxisHomeStatus};
    for (double v : values) lua_pushnumber(L, v);
    return 12;
}
