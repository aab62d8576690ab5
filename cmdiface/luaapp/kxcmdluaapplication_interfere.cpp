// Interference zones and safety planes: the fault supervision keeps, checks
// and saves them; these built-ins convert, hand on and map the refusals. A
// plane is taught from four tool poses recorded one by one.

#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "forcectl/torque/kxmcdraglock.h"
#include "jubomath.h"
#include "motionctl/iofault/jmcinterfere.h"
#include "motionctl/iofault/jmcsafetyplane.h"
#include "motionctl/iofault/jmcstatusfbk.h"

// Built-ins for interference zones and safety planes that read arguments, call the supervision and
// turn its negative results into raised codes. This array is the only state here:
// SafetyPlaneSetRefPoint fills one slot per call and SafetyPlaneSolve hands over all four as they
// stand. The four points must therefore be recorded before the solve, and a slot keeps its pose
// until the same number is recorded again.
TRSF T_safetyplane_point[4];

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeJointLimit = 32;
constexpr int kCodeDragLocked = 111;

// Shared body of the one-argument switches. The setter is passed in, and only its result -1
// raises.
int switchSetter(lua_State *L, int (*set)(uint8_t))
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    if (set((uint8_t)luaAppInt(L, 1)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Three lenient doubles from argument first on.
INTERFERE_POINT pointAt(lua_State *L, int first)
{
    INTERFERE_POINT p;
    p.x = luaAppNumber(L, first);
    p.y = luaAppNumber(L, first + 1);
    p.z = luaAppNumber(L, first + 2);
    return p;
}

int cubeCalibration(lua_State *L, int (*calibrate)(INTERFERE_POINT, INTERFERE_POINT))
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 6);
    // Six numbers make two points, arguments 1 to 3 and 4 to 6. C++ leaves open which pointAt runs
    // first; that does not change the points, as each reads fixed positions.
    if (calibrate(pointAt(L, 1), pointAt(L, 4)) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

}  // namespace

int JointInterfereOnOff(lua_State *L) { return switchSetter(L, jmcJointInterfereOnOff); }

int CubeInterfereOnOff(lua_State *L) { return switchSetter(L, jmcCubeInterfereOnOff); }

int InterfereStopSet(lua_State *L) { return switchSetter(L, jmcSetInterfereStop); }

// The 20 arguments are dataCheck, six minima (2 to 7), six maxima (8 to 13), mode at 14 and six
// enables (15 to 20). The limits are grouped by kind, not by joint: joint index 2 uses arguments
// 4, 10 and 17.
int JointInterfereParamSet(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 20);
    const uint8_t dataCheck = (uint8_t)luaAppInt(L, 1), mode = (uint8_t)luaAppInt(L, 14);
    double jMin[6], jMax[6];
    uint8_t jEnable[6];
    for (int j = 0; j < 6; ++j) {
        jMin[j] = luaAppNumber(L, 2 + j);
        jMax[j] = luaAppNumber(L, 8 + j);
        jEnable[j] = (uint8_t)luaAppInt(L, 15 + j);
    }
    const int rc = jmcSetJointInterferePara(dataCheck, mode, jEnable, jMin, jMax);
    // The layer separates two refusals: -1 raises the range code 4, -2 the joint-limit code 32.
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeJointLimit);
    return luaAppSetterDone(L);
}

int CubeInterfereParamSet(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 10);
    const uint8_t refCoord = (uint8_t)luaAppInt(L, 1), wpNum = (uint8_t)luaAppInt(L, 2);
    TOOL wp;
    wp.x = (float)luaAppNumber(L, 3);
    wp.y = (float)luaAppNumber(L, 4);
    wp.z = (float)luaAppNumber(L, 5);
    wp.a = (float)luaAppNumber(L, 6);
    wp.b = (float)luaAppNumber(L, 7);
    wp.c = (float)luaAppNumber(L, 8);
    // These two follow the six pose values, at 9 and 10, though they come after wp in the call as
    // well.
    const uint8_t dataCheck = (uint8_t)luaAppInt(L, 9), mode = (uint8_t)luaAppInt(L, 10);
    if (jmcSetCubeInterferePara(refCoord, wpNum, wp, dataCheck, mode) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int CubeInterfereCalib_twoPoint(lua_State *L) { return cubeCalibration(L, jmcCubeInterfereCalibration_twoPoint); }

int CubeInterfereCalib_onePoint(lua_State *L) { return cubeCalibration(L, jmcCubeInterfereCalibration_onePoint); }

// The argument count is not checked: a call without a value fails in the read.
int InterfereSetDragStrategy(lua_State *L)
{
    const int rc = jmcSetInterfereDrag(luaAppCheckByte(L, 1));
    // A refusal of -2 has its own code, 111, so a script can tell it from a bad value.
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeDragLocked);
    return 0;
}

// Returns no value to Lua on success, as do the other safety-plane calls; a refusal shows only as
// a raised error.
int SafetyPlaneOnOff(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint8_t plane = luaAppCheckByte(L, 1), status = luaAppCheckByte(L, 2);
    if (jmcSafetyPlaneOnOff(plane, status) == -1) luaRaiseCode(L, kCodeRange);
    return 0;
}

int SafetyPlaneSetPara(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint8_t plane = luaAppCheckByte(L, 1);
    const double distance = luaL_checknumber(L, 2);
    if (jmcSetSafetyPlanePara(plane, distance) == -1) luaRaiseCode(L, kCodeRange);
    return 0;
}

// Records the current tool pose as reference point pointNum (1 to 4).
int SafetyPlaneSetRefPoint(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t pointNum = luaAppCheckByte(L, 1);
    // Zero has to be refused because the slot is pointNum - 1; numbers 1 to 4 map to slots 0 to 3.
    if (pointNum == 0 || pointNum > 4) luaRaiseCode(L, kCodeRange);
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    const CARTPOS &pose = status.cartPos;
    TRSF t;
    // The angles go in as c, b, a, the reverse of their order in the pose. The position is then
    // filled in separately.
    rpyToTrsf(&t, (double)pose.c, (double)pose.b, (double)pose.a);
    t.p.x = pose.x;
    t.p.y = pose.y;
    t.p.z = pose.z;
    // The pose is built in a local and stored whole, so a refused number changes no slot.
    T_safetyplane_point[pointNum - 1] = t;
    return 0;
}

int SafetyPlaneSolve(lua_State *L)
{
    luaAppCheckCount(L, 1);
    if (jmcSolveSafetyPlane(luaAppCheckByte(L, 1), T_safetyplane_point) == -1) luaRaiseCode(L, kCodeRange);
    return 0;
}
