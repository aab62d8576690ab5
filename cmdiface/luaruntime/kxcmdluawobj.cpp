// Lua built-ins for work-piece frames, the laser-sensor offset, laser focus
// following and the touch-plane and search points.

#include <string.h>

#include "cmdiface/luaapp/laserdriverflag.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaframes.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldcalib.h"
#include "motionctl/welding/jmcweldsensor.h"
#include "motionctl/welding/jmcweldtrackcmd.h"
#include "robotctl/tm_services.h"
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"

using namespace luaargs;

namespace {

const int kProtocolUnload = luaCode(LUA_A_PROTOCOL_UNLOAD);
const int kSensorData = luaCode(LUA_E_POSSENSOR_DATA_GET_FAIL);
const int kWorkPieceNum = luaCode(LUA_E_WORKPIECENUM);
const int kOffsetPoseChange = luaCode(LUA_E_LASER_OFFSET_POSE_CHANGE);
const int kUnreachable = luaCode(LUA_E_UNABLE_REACH_POS);
// Reference numbers run from 0 to 19; refFrame refuses 20 and negative numbers before they reach
// the frame conversions.
const int kFrames = 20;
const unsigned int kTableSettleUs = 50000;

TRSF TWObj[3];
TOOL T_WObj;
// weldPoint, exAxis_Pos and endInBase are recorded together by point 1 of SetLaserOffsetPoint, and
// TPoint by point 2. ComputeLaserOffset combines all but exAxis_Pos, so both points must be taught
// before it runs.
ROBPOS weldPoint;
EXAXIS_POS exAxis_Pos;
TRSF endInBase;
ROBPOS TPoint;
TOOL T_LaserP1, T_LaserP2;
ROBCARTPOS focusCalibPoint[8];

CARTPOS actualTcp()
{
    STATUS_FBK fbk;
    memset(&fbk, 0, sizeof fbk);
    jmcReadStatus(&fbk);
    return fbk.cartPos;
}

// A reference frame number indexes the work-piece table; 0 is the base.
int refFrame(lua_State *L, int ref)
{
    raiseIf(L, ref < 0 || ref >= kFrames, kParamValue);
    return ref;
}

TOOL frameArgs(lua_State *L, int first)
{
    double v[6];
    for (int i = 0; i < 6; i++) v[i] = typedNum(L, first + i);
    return TOOL{(float)v[0], (float)v[1], (float)v[2], (float)v[3], (float)v[4], (float)v[5]};
}

// Solves the frame of three poses, re-expresses it relative to ref and tests
// its angles; result holds the frame even when the test fails.
void solveWorkPiece(lua_State *L, int method, TRSF *poses, int ref, TOOL *result)
{
    TRSF solved;
    memset(&solved, 0, sizeof solved);
    if (method == 0) jmcSolveWorkPieceTcfZX(&solved, poses);
    else if (method == 1) jmcSolveWorkPieceTcfXYX(&solved, poses);
    double a = 0, b = 0, c = 0;
    trsfToRpy(&c, &b, &a, &solved);
    *result = TOOL{(float)solved.p.x, (float)solved.p.y, (float)solved.p.z, (float)a, (float)b, (float)c};
    // Frame 0 is the base, in which the poses are already expressed, so only a positive ref needs
    // converting. This must come before the angle test, which then judges the angles that the
    // caller will receive.
    if (ref > 0) jmcBaseTrsfToRef(result, ref, solved);
    const float angles[3] = {result->a, result->b, result->c};
    // The negated form also refuses NaN, for which both comparisons are false.
    for (float angle : angles) raiseIf(L, !(angle > -180 && angle < 180), kParamValue);
}

int pushFrame(lua_State *L, const TOOL &t)
{
    const double v[6] = {t.x, t.y, t.z, t.a, t.b, t.c};
    return textAndPush(L, v, 6);
}

// Maps the measuring call's two failures to script errors: -1 means no sensor data, -2 an
// unreachable position. Other results pass.
void raiseMeasurement(lua_State *L, int result)
{
    raiseIf(L, result == -1, kSensorData);
    raiseIf(L, result == -2, kUnreachable);
}

// Here the fields a1 to a6 of a ROBPOS carry x, y, z, a, b, c rather than joint angles;
// SetLaserOffsetPoint fills TPoint by the same convention.
TOOL cartesianFields(const ROBPOS &p) { return TOOL{p.a1, p.a2, p.a3, p.a4, p.a5, p.a6}; }

// Shared by FocusStart (on = 1) and FocusEnd (on = 0). The wait makes motion finish before
// following is switched.
int focusSwitch(lua_State *L, uint8_t on, const AutoTraceCoeff &coeff)
{
    luaIdleWait(L);
    raiseIf(L, jmcFocusStartEnd(on, coeff, CurrentLine(L)) == -1, kParamValue);
    return pushOne(L);
}

CARTPOSE namedPoint(const char *name)
{
    CARTPOSE pose;
    memset(&pose, 0, sizeof pose);
    // An unknown name is not an error here: the pose is zeroed again, in case the lookup filled
    // part of it, and the caller goes on with six zeros.
    if (jtcGetPointVariales(name, &pose) != 0) memset(&pose, 0, sizeof pose);
    return pose;
}

}  // namespace

int SetWObjCoordPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int point = untypedInt(L, 1);
    raiseIf(L, point < 1 || point > 3, kParamValue);
    // Point 1 begins a new teaching round by clearing the last result; the other two poses stay
    // until they are taught again.
    if (point == 1) memset(&T_WObj, 0, sizeof T_WObj);
    const CARTPOS c = actualTcp();
    TWObj[point - 1] = poseTrsf(c.x, c.y, c.z, c.a, c.b, c.c);
    return pushOne(L);
}

int ComputeWObjCoord(lua_State *L)
{
    setLine(L);
    needArgs(L, 2);
    const int method = typedInt(L, 1);
    const int ref = refFrame(L, typedInt(L, 2));
    raiseIf(L, method != 0 && method != 1, kParamValue);
    TRSF poses[3];
    // The solver gets a copy because it takes the poses as non-const. The taught poses stay as
    // they were, so a script can compute again with another method or reference.
    memcpy(poses, TWObj, sizeof poses);
    solveWorkPiece(L, method, poses, ref, &T_WObj);
    return pushFrame(L, T_WObj);
}

// Arguments: 1 method, 2 to 4 pose tables, 5 reference frame. Neither the taught poses nor T_WObj
// is read or changed.
int ComputeWObjCoordWithPoints(lua_State *L)
{
    needArgs(L, 5);
    const int method = typedInt(L, 1);
    const int ref = refFrame(L, typedInt(L, 5));
    TRSF poses[3];
    for (int k = 0; k < 3; k++) {
        double v[6];
        tableNumbers(L, k + 2, v, 6);
        poses[k] = poseTrsf(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    TOOL result;
    solveWorkPiece(L, method, poses, ref, &result);
    return pushFrame(L, result);
}

int SetWObjCoord(lua_State *L)
{
    setLine(L);
    needArgs(L, 8);
    const int number = typedInt(L, 1);
    TOOL pose = frameArgs(L, 2);
    const int ref = refFrame(L, typedByte(L, 8));
    // The script gives the pose relative to ref, while the table setter is given it in the base
    // frame. With ref 0 the two are the same and nothing is converted.
    if (ref != 0) jmcRefTrsfToBase(&pose, ref, pose);
    luaStrictIdleWait(L, 10000);
    // Refused as the table setter refuses it: the caller is told of the
    // error word the refusal leaves.
    raiseIf(L, jmcSetWorkPiece(number, pose) == -1, kWorkPieceNum);
    // Gives the new entry 50 ms before the script goes on; SetWObjList has no such pause.
    luaSleepUs(L, kTableSettleUs);
    return pushOne(L);
}

// Same arguments and conversion as SetWObjCoord, but the entry is handed over together with the
// current program line.
int SetWObjList(lua_State *L)
{
    needArgs(L, 8);
    const int number = typedInt(L, 1);
    TOOL pose = frameArgs(L, 2);
    const int ref = refFrame(L, typedInt(L, 8));
    if (ref > 0) jmcRefTrsfToBase(&pose, ref, pose);
    luaStrictIdleWait(L, 10000);
    raiseIf(L, jmcSetWorkPieceList(number, pose, CurrentLine(L)) == -1, kWorkPieceNum);
    return pushOne(L);
}

int WorkPieceTrsfStart(lua_State *L)
{
    needArgs(L, 1);
    // The number is checked before the wait, so a bad argument is reported at once.
    const int number = luaNumberToInt(luaL_checkinteger(L, 1));
    luaIdleWait(L);
    raiseIf(L, jmcWorkPieceTrsfStartEnd(1, number, CurrentLine(L)) == -1, kParamValue);
    return pushOne(L);
}

int WorkPieceTrsfEnd(lua_State *L)
{
    luaIdleWait(L);
    raiseIf(L, jmcWorkPieceTrsfStartEnd(0, 0, CurrentLine(L)) == -1, kParamValue);
    return pushOne(L);
}

// Point 1 sets the sensor and measures the weld point; point 2 records the tool pose for the same
// calibration. All nine arguments are required for both, though point 2 uses only the first.
int SetLaserOffsetPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 9);
    const int point = untypedInt(L, 1);
    if (point == 1) {
        memset(&weldPoint, 0, sizeof weldPoint);
        memset(&exAxis_Pos, 0, sizeof exAxis_Pos);
        memset(&endInBase, 0, sizeof endInBase);
        // Starts at a value other than 1, so a state query that writes nothing is not taken for a
        // connection. Either a loaded driver or a connected link is enough to continue.
        uint8_t link = 255;
        jexhGetLTSConnectionState(&link);
        raiseIf(L, ps_driver_load_flag != 1 && link != 1, kProtocolUnload);
        TOOL sensor;
        // Fills x, y, z, a, b, c from arguments 4 to 9 by stepping through the struct, so TOOL
        // must keep these six floats adjacent and in this order.
        for (int i = 0; i < 6; i++) (&sensor.x)[i] = (float)untypedNum(L, 4 + i);
        // The sensor frame has to be set before the measurement below is taken.
        raiseIf(L, jmcSetPosSensor(untypedInt(L, 2), untypedByte(L, 3), sensor) == -1, kParamValue);
        raiseMeasurement(L, jmcWeldTrackingRecordPoint(&weldPoint, &exAxis_Pos));
        // Taken right after the measurement, so that the end pose belongs to the same robot
        // position as weldPoint.
        jmcGetEndInBase(&endInBase);
    } else if (point == 2) {
        memset(&TPoint, 0, sizeof TPoint);
        const CARTPOS c = actualTcp();
        TPoint.a1 = c.x, TPoint.a2 = c.y, TPoint.a3 = c.z, TPoint.a4 = c.a, TPoint.a5 = c.b, TPoint.a6 = c.c;
    } else {
        luaRaiseCode(L, kParamValue);
    }
    return pushOne(L);
}

int ComputeLaserOffset(lua_State *L)
{
    setLine(L);
    double x = 0, y = 0, z = 0;
    raiseIf(L, jmcLaserSensorOffsetCalibration(endInBase, weldPoint, TPoint, &x, &y, &z) == -1, kOffsetPoseChange);
    luaResultBegin();
    luaResultAppend("%f,%f,%f", x, y, z);
    return pushOne(L);
}

int SetLaserPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int point = untypedInt(L, 1);
    raiseIf(L, point < 1 || point > 2, kParamValue);
    // Stricter than SetLaserOffsetPoint: the driver must be loaded, and a connected link does not
    // replace it.
    raiseIf(L, ps_driver_load_flag != 1, kProtocolUnload);
    ROBPOS measured;
    EXAXIS_POS axes;
    memset(&measured, 0, sizeof measured);
    memset(&axes, 0, sizeof axes);
    // Measured into locals first: a failure raises here and leaves the stored points as they were.
    raiseMeasurement(L, jmcWeldTrackingRecordPoint(&measured, &axes));
    (point == 1 ? T_LaserP1 : T_LaserP2) = cartesianFields(measured);
    return pushOne(L);
}

int ComputeLaserPoint(lua_State *L)
{
    jmcLaserSensorOffset(T_LaserP1, T_LaserP2);
    return pushOne(L);
}

int SetFocusCalibPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 7);
    const int point = untypedInt(L, 1);
    raiseIf(L, point < 1 || point > 8, kParamValue);
    // A reference into the array, so the six assignments store directly. Points 1 to 8 map to
    // indexes 0 to 7, and no point clears the others.
    ROBCARTPOS &p = focusCalibPoint[point - 1];
    p.x = (float)untypedNum(L, 2), p.y = (float)untypedNum(L, 3), p.z = (float)untypedNum(L, 4);
    p.a = (float)untypedNum(L, 5), p.b = (float)untypedNum(L, 6), p.c = (float)untypedNum(L, 7);
    return pushOne(L);
}

int ComputeFocusCalib(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const uint8_t count = untypedByte(L, 1);
    // The upper limit is the length of focusCalibPoint. A count of 4 means the points taught as 1
    // to 4, so they must be taught without gaps.
    raiseIf(L, count == 0 || count > 8, kParamValue);
    VECT focus = {0, 0, 0};
    float accuracy = 0;
    raiseIf(L, jmcFocusCalibration(&focus, &accuracy, focusCalibPoint, count) == -1, kParamValue);
    const double v[4] = {focus.x, focus.y, focus.z, accuracy};
    return textAndPush(L, v, 4);
}

int FocusStart(lua_State *L)
{
    needArgs(L, 5);
    AutoTraceCoeff c;
    memset(&c, 0, sizeof c);
    c.Kp = untypedNum(L, 1);
    // Fixed, not taken from the script, so argument 2 goes to Kpredict and not to Kd.
    c.Kd = 0.9;
    c.Kpredict = untypedNum(L, 2);
    c.aMax = untypedNum(L, 3);
    c.vMax = untypedNum(L, 4);
    c.type = untypedByte(L, 5);
    return focusSwitch(L, 1, c);
}

int FocusEnd(lua_State *L)
{
    needArgs(L, 0);
    AutoTraceCoeff c;
    memset(&c, 0, sizeof c);
    // The switch takes coefficients when ending too; constants are passed so that the script need
    // not repeat its own.
    c.Kp = 50, c.Kd = 0.9, c.Kpredict = 19, c.aMax = 1440, c.vMax = 180;
    return focusSwitch(L, 0, c);
}

int SetFocusPosition(lua_State *L)
{
    setLine(L);
    needArgs(L, 3);
    jmcSetFocus(VECT{untypedNum(L, 1), untypedNum(L, 2), untypedNum(L, 3)});
    return pushOne(L);
}

int TCPPlaneComputeNormal(lua_State *L)
{
    setLine(L);
    needArgs(L, 0);
    // The four points must exist under exactly these names; a missing one enters the calculation
    // as a zero pose.
    const CARTPOSE points[4] = {namedPoint("TCP0"), namedPoint("TCP1"), namedPoint("TCP2"), namedPoint("TCP3")};
    luaIdleWait(L);
    VECT normal = {0, 0, 0};
    kxmcCalcPlaneNormal(points, &normal);
    lua_pushnumber(L, normal.x);
    lua_pushnumber(L, normal.y);
    lua_pushnumber(L, normal.z);
    return 3;
}

// Second half of the plane routine: the script passes in the normal, such as the three numbers
// TCPPlaneComputeNormal returned, and points TCP4 to TCP7 supply the rest.
int TCPPlaneComputeXYZ(lua_State *L)
{
    setLine(L);
    needArgs(L, 3);
    const VECT normal = {untypedNum(L, 1), untypedNum(L, 2), untypedNum(L, 3)};
    const CARTPOSE points[4] = {namedPoint("TCP4"), namedPoint("TCP5"), namedPoint("TCP6"), namedPoint("TCP7")};
    luaIdleWait(L);
    VECT tcp = {0, 0, 0};
    kxmcCalcPlaneTCP(normal, points, &tcp);
    const double v[3] = {tcp.x, tcp.y, tcp.z};
    return textAndPush(L, v, 3);
}

int GetSearchPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    // An argument that is no string or number raises here, while an unknown point name yields six
    // zeros.
    const CARTPOSE p = namedPoint(luaL_checklstring(L, 1, nullptr));
    const double v[6] = {p.x, p.y, p.z, p.rx, p.ry, p.rz};
    for (double x : v) lua_pushnumber(L, x);
    return 6;
}
