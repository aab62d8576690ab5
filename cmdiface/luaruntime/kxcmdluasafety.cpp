// Lua built-ins for collision detection and reaction, power limiting, the
// safety-stop behaviour, drive enable, the robot mode, the soft joint limits
// and the speed and acceleration settings.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "forcectl/torque/kxmccollision.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcsafetylimits.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"

// The task manager lives in the controller program only; the bridge programs
// that load this library run no robot program to stop.
#pragma weak jtmStopLuaFileInterpreter

using namespace luaargs;

namespace {

// Lets Lua scripts change protective and speed settings, enable drives and switch the robot mode.
// A built-in checks its arguments, waits for the arm to be idle where the change requires it, then
// calls the controller's setter and turns a refusal into a raised code. Most of the shared work
// sits in the small helpers, which take the setter or getter as a function pointer. Getters answer
// through the thread's result record, so their text is collected from there and not from the Lua
// stack.
const char kRobotConfig[] = "/usr/local/etc/robot/robot.config";
const int kResetAllError = luaCode(LUA_E_RESETALLERROR);
const int kDragModeExit = luaCode(LUA_E_DRAG_MODE_EXIT);
const int kNotManualStop = luaCode(LUA_E_NOT_MANUAL_STOP);
// Microseconds at scale 1, half a second; a scale of 0.1 would make it 50000.
const double kModeSwitchUs = 500000;

// The time a mode switch gives the program's stop or the drives' enable to
// take effect: a wait that exists for the hardware, scaled as the bus's own
// waits are.
void modeSwitchPause(lua_State *L) { luaSleepUs(L, (unsigned int)(kModeSwitchUs * jecatWaitScale())); }

int refuseOnMinusOne(lua_State *L, int result)
{
    // Only -1 counts as a refusal; other results of the setter, negative ones included, are
    // answered as success. The setter has already run when this is entered, being called in the
    // caller's argument list.
    raiseIf(L, result == -1, kParamValue);
    return pushOne(L);
}

typedef int (*PairSetter)(double, double);

int typedPair(lua_State *L, PairSetter setter)
{
    needArgs(L, 2);
    return refuseOnMinusOne(L, setter(typedNum(L, 1), typedNum(L, 2)));
}

typedef int (*PairGetter)(double *, double *);

int pairText(lua_State *L, PairGetter getter)
{
    // Preset because the getter's return value is not looked at: one that writes nothing yields
    // "0.000000,0.000000".
    double a = 0, b = 0;
    getter(&a, &b);
    luaResultBegin();
    luaResultAppend("%lf,%lf", a, b);
    return pushOne(L);
}

typedef int (*JointSetter)(uint8_t);

int singleJoint(lua_State *L, JointSetter setter)
{
    needArgs(L, 1);
    // Read before the wait, so a bad argument raises at once and not after the motion has
    // finished.
    const uint8_t joint = typedByte(L, 1);
    luaIdleWait(L);
    const int result = setter(joint);
    raiseIf(L, result == -1, kParamValue);
    // Told apart from -1 so the script sees whether the joint number or the present robot state
    // was refused.
    raiseIf(L, result == -2, kNotManualStop);
    return pushOne(L);
}

struct JointBounds {
    double lo, hi;
};

// Bounds of the soft limits by joint for the robot type; upper selects the
// positive limits. Bounds are inclusive; a value that is not finite is out.
void limitBounds(int robotType, bool upper, JointBounds *b)
{
    // Type 3 mirrors the range of the second and fourth joints: their positive limit may reach 265
    // and their negative limit go down to -85, where other types have 85 and -265.
    const bool wide = robotType == 3;
    const bool turnOnly = robotType == 702 || robotType == 703;
    for (int i = 0; i < 6; i++) b[i] = JointBounds{-360, 360};
    if (upper) {
        b[1].hi = b[3].hi = wide ? 265 : 85;
        b[2].hi = 160;
        // For these two types the sixth joint's positive limit lies in 0 to 360 and its negative
        // limit in -360 to 0, so zero always stays inside the permitted range.
        if (turnOnly) b[5].lo = 0;
    } else {
        b[1].lo = b[3].lo = wide ? -85 : -265;
        b[2].lo = -160;
        if (turnOnly) b[5].hi = 0;
    }
}

typedef int (*LimitSetter)(const double *);

int softLimits(lua_State *L, bool upper, LimitSetter setter)
{
    setLine(L);
    needArgs(L, 6);
    // Stays 0, and so selects the ordinary bounds, if the call leaves it unwritten.
    int robotType = 0;
    jmcGetRobotType(&robotType);
    JointBounds bounds[6];
    limitBounds(robotType, upper, bounds);
    double limits[6];
    for (int i = 0; i < 6; i++) {
        limits[i] = untypedNum(L, i + 1);
        // The finite test is needed on its own: NaN compares false with both bounds and would pass
        // them. With type 0 and upper set, 85 is accepted for the second joint and 85.1 raises.
        raiseIf(L, !isfinite(limits[i]) || limits[i] < bounds[i].lo || limits[i] > bounds[i].hi, kParamValue);
    }
    // Reached only when all six values passed, so one bad value leaves the limits in force
    // untouched.
    setter(limits);
    return pushOne(L);
}

void readFloats(lua_State *L, int arg, float *out, int count)
{
    // Room for six, so count must not exceed 6.
    double v[6];
    tableNumbers(L, arg, v, count);
    for (int i = 0; i < count; i++) out[i] = (float)v[i];
}

}  // namespace

int SetCollisionDetectionMethod(lua_State *L)
{
    needArgs(L, 2);
    // Read into a local first so that argument 1 is checked before argument 2; C++ leaves the
    // order within a call's argument list open.
    const uint8_t mode = typedByte(L, 1);
    return refuseOnMinusOne(L, jmcSetCollisionMode(mode, typedByte(L, 2)));
}

int SetAnticollision(lua_State *L)
{
    needArgs(L, 3);
    const uint8_t type = typedByte(L, 1);
    float levels[6];
    readFloats(L, 2, levels, 6);
    // The arguments are all taken before the idle wait, so a wrong one raises immediately while
    // the arm is still moving.
    const uint8_t save = typedByte(L, 3);
    luaIdleWait(L);
    return refuseOnMinusOne(L, jmcSetCollisionLevel(type, levels, save, CurrentLine(L)));
}

int SetCollisionStrategy(lua_State *L)
{
    setLine(L);
    needArgs(L, 5);
    double m[6];
    tableNumbers(L, 5, m, 6);
    int margins[6];
    // Cut toward zero, so 12.9 becomes 12 and -0.5 becomes 0; a value beyond int, such as 3e9,
    // also becomes 0.
    for (int i = 0; i < 6; i++) margins[i] = luaNumberToInt(m[i]);
    return refuseOnMinusOne(L, jmcSetCollisionPause(untypedByte(L, 1), untypedInt(L, 2), untypedInt(L, 3),
                                                    untypedInt(L, 4), margins));
}

int SetStaticCollisionOnOff(lua_State *L)
{
    needArgs(L, 1);
    return refuseOnMinusOne(L, jmcSetStaticCollisionOnOff(untypedByte(L, 1)));
}

int SetPowerLimit(lua_State *L)
{
    needArgs(L, 2);
    return refuseOnMinusOne(L, jmcSetPowerLimit(untypedByte(L, 1), untypedNum(L, 2)));
}

int CustomCollisionDetectionStart(lua_State *L)
{
    setLine(L);
    needArgs(L, 4);
    const uint8_t flag = typedByte(L, 1);
    float joint[6], tcp[6];
    readFloats(L, 2, joint, 6);
    readFloats(L, 3, tcp, 6);
    // The script chooses: 1 applies the thresholds once the arm is idle, another value applies
    // them straight away, even during motion.
    if (typedByte(L, 4) == 1) luaIdleWait(L);
    kxmcSetCustomCollisionDetection(flag, joint, tcp);
    return pushOne(L);
}

int CustomCollisionDetectionEnd(lua_State *L)
{
    setLine(L);
    needArgs(L, 0);
    luaIdleWait(L);
    float zeros[6] = {0}, zeros2[6] = {0};
    // Flag 0 together with zeroed thresholds, through the same setter that the start uses, so
    // nothing of the custom values is passed on.
    kxmcSetCustomCollisionDetection(0, zeros, zeros2);
    return pushOne(L);
}

int SetJointStatusWordErrorStopMode(lua_State *L)
{
    needArgs(L, 1);
    const uint8_t mode = typedByte(L, 1);
    luaIdleWait(L);
    return refuseOnMinusOne(L, jmcSetStatusWordStopMode(mode));
}

int SetRobotTestTrigger(lua_State *L)
{
    needArgs(L, 1);
    // Acts on 0 only; another byte is accepted and answered without doing anything.
    if (typedByte(L, 1) == 0) jmcTestStatusWordChange();
    return pushOne(L);
}

int SetSafetyStopStrategy(lua_State *L)
{
    raiseIf(L, jmcSetSafetyStopPause(typedByte(L, 1)) == -1, kParamValue);
    // Returns no value to the script, unlike the built-ins that end in pushOne; a refusal shows
    // only as the raised code.
    return 0;
}

int SetSafetyStopSigMode(lua_State *L)
{
    raiseIf(L, jmcSetSafetyStopOpenClose(typedByte(L, 1)) == -1, kParamValue);
    return 0;
}

int RobotEnable(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int on = untypedInt(L, 1);
    if (on == 1) {
        jmcEnable();
    } else if (on == 0) {
        jmcDisable();
        jmcDisableAxleLEDColour();
        // Dragging is ended along with the drives. The LED call inside comes after the general
        // disable colour, so the order of the two matters.
        if (jmcDragState() == 1) {
            jmcDragSwitch(0);
            jmcManualModeAxleLEDColour();
        }
    } else {
        // Does not return, so a value such as 2 never reaches the success answer below.
        luaRaiseCode(L, kParamValue);
    }
    return pushOne(L);
}

int RobotSingleJointEnable(lua_State *L) { return singleJoint(L, jmcSingleEnable); }
int RobotSingleJointDisable(lua_State *L) { return singleJoint(L, jmcSingleDisable); }

int Mode(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    // Tested before the mode value, so during dragging even an invalid mode raises the drag code.
    raiseIf(L, jmcDragState() != 0, kDragModeExit);
    const int mode = untypedInt(L, 1);
    raiseIf(L, mode != 0 && mode != 1, kParamValue);
    if (mode == 1) {
        // The symbol is weak, so its address is null in a program that does not define it, and
        // calling it there would crash.
        if (&jtmStopLuaFileInterpreter != nullptr) jtmStopLuaFileInterpreter();
        modeSwitchPause(L);
    }
    int enabled = 0;
    uint8_t safetyStopMode = 0;
    // Queried after the pause above, so for mode 1 the decision rests on the drives' state once
    // the program stop has had its time.
    jmcGetEnableDone(&enabled);
    jciGetSafetyStopMode(&safetyStopMode);
    // Only with safety stop mode 1 or 2 does the mode switch also move the drives: entering 0
    // enables them if they are off, entering 1 disables them if they are on. With another stop
    // mode they stay as they are.
    const bool stopModeActs = safetyStopMode == 1 || safetyStopMode == 2;
    if (mode == 0) {
        if (enabled != 1 && stopModeActs) {
            jmcEnable();
            modeSwitchPause(L);
        }
    } else if (enabled == 1 && stopModeActs) {
        jmcDisable();
        jmcDisableAxleLEDColour();
    }
    // Set last: going to mode 0 with drives off and stop mode 2, the enable and its pause come
    // first.
    jmcSetRobotMode(mode);
    return pushOne(L);
}

// The flag and the setter must agree, or the values would be checked against the other side's
// bounds.
int SetLimitPositive(lua_State *L) { return softLimits(L, true, jmcSetJointLimitMax); }
int SetLimitNegative(lua_State *L) { return softLimits(L, false, jmcSetJointLimitMin); }

int SetSpeed(lua_State *L)
{
    needArgs(L, 1);
    // A text that reads as no number would otherwise be taken as 0 and
    // hold the arm.
    int isNumber = 0;
    // Lua converts numeric strings, so "50" is accepted like 50. Afterwards 33.9 is cut to 33, -20
    // is raised to 0 and 250 is lowered to 100.
    const double percent = lua_tonumberx(L, 1, &isNumber);
    raiseIf(L, !isNumber || !isfinite(percent), kParamValue);
    // Clamped before the whole-number cut: a negative or huge percent must
    // not wrap round to some other override, least of all to full speed.
    // A change the controller declines (a reduced-speed mode holds the
    // speed, or the running motion cannot take it) is an error, not a 0.
    raiseIf(L, jmcSetOvl((unsigned int)fmin(fmax(percent, 0.0), 100.0), CurrentLine(L)) != 0, kCmdFailure);
    return pushOne(L);
}

int SetCustSpeedManualToAuto(lua_State *L)
{
    needArgs(L, 2);
    const uint8_t onOff = typedByte(L, 1);
    const float speed = (float)typedNum(L, 2);
    // The running value changes first and the configuration follows, so a failed write raises with
    // the new speed already active; if only the second write fails, the new switch value is
    // already stored.
    jciCustSpeedMTAUpdate(onOff, speed);
    // Large enough for any finite float under %f: sign, 39 digits, point, six decimals and the
    // terminator make 48.
    char text[64];
    snprintf(text, sizeof text, "%u", onOff);
    raiseIf(L, ConfigWriteString(kRobotConfig, "CUSTSPEED_MTA", "CSMTA_ONOFF", text) != 0, kCmdFailure);
    snprintf(text, sizeof text, "%f", speed);
    raiseIf(L, ConfigWriteString(kRobotConfig, "CUSTSPEED_MTA", "CSMTA_SPEED", text) != 0, kCmdFailure);
    return 0;
}

int GetCustSpeedManualToAuto(lua_State *)
{
    uint8_t onOff = 0;
    float speed = 0;
    jciGetCustSpeedMTA(&onOff, &speed);
    luaResultBegin();
    // The text goes to the result record; the Lua call itself yields no value.
    luaResultAppend("%u,%f", onOff, speed);
    return 0;
}

int SetOaccScale(lua_State *L)
{
    needArgs(L, 1);
    // A refusal here raises the reset-errors code and not the parameter code used by most setters
    // in this group.
    raiseIf(L, jmcSetOaccScale((float)typedNum(L, 1), CurrentLine(L)) == -1, kResetAllError);
    return 0;
}

int SetMaxCartVelAcc(lua_State *L) { return typedPair(L, jmcSetMaxCartVelAcc); }
int SetDefaultVelAccRatio(lua_State *L) { return typedPair(L, jmcSetDefaultVelAccRatio); }
int SetMinVelAccRatio(lua_State *L) { return typedPair(L, jmcSetMinVelAccRatio); }
int GetMaxCartVelAcc(lua_State *L) { return pairText(L, jmcGetMaxCartVelAcc); }
int GetDefaultVelAccRatio(lua_State *L) { return pairText(L, jmcGetDefaultVelAccRatio); }
int GetMinVelAccRatio(lua_State *L) { return pairText(L, jmcGetMinVelAccRatio); }
