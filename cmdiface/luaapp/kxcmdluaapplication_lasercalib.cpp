// Teaching where the laser seam sensor sits on the flange (or in the cell):
// each method records numbered points and computes the sensor frame from
// them. Records and results stay in memory; nothing is saved or applied.

#include <string.h>

#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_laser.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"
#include "jubomath.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/welding/jmcweldcalib.h"
#include "motionctl/welding/jmcweldtrackcmd.h"

namespace {

// Teaches the position of the laser sensor by five methods, each with a setter that records one
// numbered point per call and a compute function that solves for the sensor frame. The recorded
// points and the computed frames are held in the file-level variables below, which is the only
// link between the two calls. Point 1 clears the old result, and all points have to be taught
// before the compute call, which takes the slots as they are. A compute function stores its frame,
// then checks the angles, and only then writes the result text.
constexpr int kCodeRange = 4;
constexpr int kCodeNotReady = 17;
constexpr int kCodeThreeExAxis = 21;
constexpr int kCodeThreeNoTool = 22;
constexpr int kCodeNoSeam = 23;
constexpr int kCodeEightOrientation = 24;
constexpr int kCodeDegenerate = 25;
constexpr int kCodeToolOrExAxis = 26;
constexpr int kCodeAngle = 27;
constexpr int kCodeFiveFailed = 117;

// Six-point (laser frame) method.
TRSF TLaser[6];
// Result of ComputeLaserTracking. It survives a refusal by the angle check, since the check comes
// after the assignment.
TOOL T_Laser;
// Ten-, eight- and five-point methods.
WELDTRACK_TENPOINT weldtrack_tenpoint;
TOOL T_tenpoint_Laser;
WELDTRACK_EIGHTPOINT weldtrack_eightpoint;
TOOL T_eightpoint_Laser;
WELDTRACK_FIVEPOINT weldtrack_fivepoint;
TOOL T_fivepoint_Laser;
VECT s_fivepointDiff;
// Filled together with s_fivepointDiff by the five-point solvers and appended to the frame in the
// result text.
double s_fivepointDiffLength = 0;
// Three-point method (sensor fixed in the cell).
TRSF TLaserThreePoint[3];
TOOL T_Laser_threePoint;

STATUS_FBK robotState()
{
    STATUS_FBK fbk;
    // Zeroed first, so a field that the status read leaves alone is 0 and not stack garbage.
    memset(&fbk, 0, sizeof fbk);
    jmcReadStatus(&fbk);
    return fbk;
}

// Reads the point number and refuses one outside 1..last.
int pointNumber(lua_State *L, int last)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const int point = luaAppInt(L, 1);
    // The setters index their arrays with the returned number without a further test, so last must
    // match the size of the array: 6 for TLaser, 3 for TLaserThreePoint.
    if (point < 1 || point > last) luaRaiseCode(L, kCodeRange);
    return point;
}

// Sensor methods measure with no tool selected and no external axis active.
void requireBareFlange(lua_State *L)
{
    // Both conditions share code 26. The status is read afresh here, not taken from the snapshot
    // that the caller records.
    int tool = 0;
    jmcGetToolNum(&tool);
    if (tool != 0 || robotState().exAxisActiveFlag != 0) luaRaiseCode(L, kCodeToolOrExAxis);
}

WELD_POS seamPoint(uint8_t frame)
{
    WELD_POS point;
    // idenify starts as 0, so a call that writes nothing is seen as no seam by the callers that
    // test it.
    memset(&point, 0, sizeof point);
    jexhGetWeldPos(frame, &point);
    return point;
}

void logPose(int point, float x, float y, float z, float a, float b, float c)
{
    Write_Log(LOG_INFO, "%d %f %f %f %f %f %f", point, x, y, z, a, b, c);
}

void logTeachPoint(int point, const CARTPOS &pose, const WELD_POS &seen)
{
    // Two lines with the same point number: first what the sensor saw, then the robot pose.
    logPose(point, seen.x, seen.y, seen.z, seen.a, seen.b, seen.c);
    logPose(point, pose.x, pose.y, pose.z, pose.a, pose.b, pose.c);
}

// Runs after the result is stored.
void checkAngles(lua_State *L, const TOOL &t, int code)
{
    if (!luaAppLaserAnglesInRange(t)) luaRaiseCode(L, code);
}

int pushFrame(lua_State *L, const TOOL &t, int angleCode)
{
    // Checked before the result text is begun, so a refused frame produces no text.
    checkAngles(L, t, angleCode);
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", t.x, t.y, t.z, t.a, t.b, t.c);
    return luaAppSetterDone(L);
}

TOOL frameOf(const TRSF &t)
{
    double c = 0, b = 0, a = 0;
    // The conversion returns the angles in the order c, b, a. SetLaserSensorPoint_ThreePoint
    // passes them to rpyToTrsf in the same order; swapping them at one place only would exchange a
    // and c.
    trsfToRpy(&c, &b, &a, &t);
    return TOOL{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)a, (float)b, (float)c};
}

}  // namespace

bool luaAppLaserAnglesInRange(const TOOL &t)
{
    const float angles[3] = {t.a, t.b, t.c};
    // The limits themselves are refused: 180 fails and 179.9 passes. Both comparisons are false
    // for NaN, which is how such a value gets through.
    for (float angle : angles)
        if (angle <= -180 || angle >= 180) return false;
    return true;
}

int SetLaserTrackingPoint(lua_State *L)
{
    const int point = pointNumber(L, 6);
    // Only the computed frame is cleared. The poses in TLaser stay until their own point is taught
    // again.
    if (point == 1) memset(&T_Laser, 0, sizeof T_Laser);
    const STATUS_FBK fbk = robotState();
    // All six joints come from one snapshot, so they belong to the same moment.
    const double joints[6] = {fbk.axisPos.a1, fbk.axisPos.a2, fbk.axisPos.a3,
                              fbk.axisPos.a4, fbk.axisPos.a5, fbk.axisPos.a6};
    unsigned long config = 0;
    // This method stores the pose computed from the joints, not the Cartesian pose of the status
    // as the eight- and ten-point methods do. The configuration value is not used further.
    newFwdKinematics(&TLaser[point - 1], &config, joints);
    return luaAppSetterDone(L);
}

int ComputeLaserTracking(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    TRSF tool;
    memset(&tool, 0, sizeof tool);
    // Takes all six poses of TLaser at once, in the order of their point numbers.
    solveTcfZX(&tool, TLaser);  // not examined: a degenerate set gives NaN
    T_Laser = frameOf(tool);
    return pushFrame(L, T_Laser, kCodeRange);
}

int SetLaserSensorPoint_TenPoint(lua_State *L)
{
    const int point = pointNumber(L, 10);
    // Point 1 starts a new set: the recorded points and the last result are both dropped.
    if (point == 1) {
        memset(&weldtrack_tenpoint, 0, sizeof weldtrack_tenpoint);
        memset(&T_tenpoint_Laser, 0, sizeof T_tenpoint_Laser);
    }
    const CARTPOS pose = robotState().cartPos;
    // The two reference points need the robot pose alone; the sensor is not read for them.
    if (point <= 2) {
        (point == 1 ? weldtrack_tenpoint.refPoint1ToolInBase : weldtrack_tenpoint.refPoint2ToolInBase) = pose;
        logPose(point, pose.x, pose.y, pose.z, pose.a, pose.b, pose.c);
        return luaAppSetterDone(L);
    }
    // Points 3..10: pair (point - 1) / 2, first point of the pair when odd.
    struct Slot {
        CARTPOS *end;
        WELD_POS *seen;
    };
    WELDTRACK_TENPOINT &r = weldtrack_tenpoint;
    // Point 6 shows the mapping: index 6 - 3 = 3 is the second point of pair 2, and (6 - 1) / 2
    // gives 2 with 6 even. The order of the rows must follow the point numbers.
    const Slot slots[8] = {
        {&r.refPair1Point1EndInBase, &r.refPair1Point1PointInSensor},
        {&r.refPair1Point2EndInBase, &r.refPair1Point2PointInSensor},
        {&r.refPair2Point1EndInBase, &r.refPair2Point1PointInSensor},
        {&r.refPair2Point2EndInBase, &r.refPair2Point2PointInSensor},
        {&r.refPair3Point1EndInBase, &r.refPair3Point1PointInSensor},
        {&r.refPair3Point2EndInBase, &r.refPair3Point2PointInSensor},
        {&r.refPair4Point1EndInBase, &r.refPair4Point1PointInSensor},
        {&r.refPair4Point2EndInBase, &r.refPair4Point2PointInSensor},
    };
    // The pose and the seam point come from separate calls, so they match only while the robot
    // stands still.
    const Slot &slot = slots[point - 3];
    *slot.seen = seamPoint(0);
    *slot.end = pose;
    logTeachPoint(point, pose, *slot.seen);
    return luaAppSetterDone(L);
}

int ComputeLaserSensorTCP_TenPoint(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    const int result = jmcEyeInHandCalibration_TenPoint(&T_tenpoint_Laser, weldtrack_tenpoint);
    // The solver's own nonzero result is raised as the code, without the translation that the
    // other methods use.
    if (result != 0) luaRaiseCode(L, result);
    return pushFrame(L, T_tenpoint_Laser, kCodeRange);
}

int SetLaserSensorPoint_EightPoint(lua_State *L)
{
    const int point = pointNumber(L, 8);
    // Happens before the checks below, so a point 1 that is then refused has already wiped the
    // previous set.
    if (point == 1) {
        memset(&weldtrack_eightpoint, 0, sizeof weldtrack_eightpoint);
        memset(&T_eightpoint_Laser, 0, sizeof T_eightpoint_Laser);
    }
    requireBareFlange(L);
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);
    const WELD_POS seen = seamPoint(0);
    // Comes before the slots are written: a refused point leaves its slot as it was and can be
    // taught again.
    if (seen.idenify != 1) luaRaiseCode(L, kCodeNoSeam);
    const CARTPOS pose = robotState().cartPos;
    WELDTRACK_EIGHTPOINT &r = weldtrack_eightpoint;
    struct Slot {
        CARTPOS *end;
        WELD_POS *seen;
    };
    // Points 1 to 4 fill pair 1 and points 5 to 8 fill pair 2. Point 6, for example, takes index
    // 5, the second point of pair 2.
    const Slot slots[8] = {
        {&r.refPair1Point1EndInBase, &r.refPair1Point1PointInSensor},
        {&r.refPair1Point2EndInBase, &r.refPair1Point2PointInSensor},
        {&r.refPair1Point3EndInBase, &r.refPair1Point3PointInSensor},
        {&r.refPair1Point4EndInBase, &r.refPair1Point4PointInSensor},
        {&r.refPair2Point1EndInBase, &r.refPair2Point1PointInSensor},
        {&r.refPair2Point2EndInBase, &r.refPair2Point2PointInSensor},
        {&r.refPair2Point3EndInBase, &r.refPair2Point3PointInSensor},
        {&r.refPair2Point4EndInBase, &r.refPair2Point4PointInSensor},
    };
    *slots[point - 1].seen = seen;
    *slots[point - 1].end = pose;
    logTeachPoint(point, pose, seen);
    return luaAppSetterDone(L);
}

int ComputeLaserSensorTCP_EightPoint(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    Write_Log(LOG_INFO, "compute start");
    const int result = jmcEyeInHandCalibration_EightPoint(&T_eightpoint_Laser, weldtrack_eightpoint);
    // Logged before the result is translated, so the log also shows the raw value of a failed run.
    Write_Log(LOG_INFO, "ret_eightpoint = %d", result);
    // The solver's -1, -2 and -3 become the codes 24, 25 and 26. An angle out of range is raised
    // as 27 here, where the six-, ten- and three-point methods use 4.
    if (result == -1) luaRaiseCode(L, kCodeEightOrientation);
    if (result == -2) luaRaiseCode(L, kCodeDegenerate);
    if (result == -3) luaRaiseCode(L, kCodeToolOrExAxis);
    return pushFrame(L, T_eightpoint_Laser, kCodeAngle);
}

int SetLaserSensorPoint_FivePoint(lua_State *L)
{
    const int point = pointNumber(L, 5);
    if (point == 1) {
        memset(&weldtrack_fivepoint, 0, sizeof weldtrack_fivepoint);
        memset(&T_fivepoint_Laser, 0, sizeof T_fivepoint_Laser);
        // The difference belongs to the old result and has to go with it.
        memset(&s_fivepointDiff, 0, sizeof s_fivepointDiff);
        s_fivepointDiffLength = 0;
    }
    if (point >= 2) requireBareFlange(L);
    // Applies to point 1 as well, because the sensor is read and its values are returned for that
    // point too.
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);
    const WELD_POS seen = seamPoint(1);  // the laser's own frame
    // The reference point is touched with the tool; it needs no seam.
    if (point >= 2 && seen.idenify != 1) luaRaiseCode(L, kCodeNoSeam);
    TRSF end;
    memset(&end, 0, sizeof end);
    // The solver input holds the flange as a transform, so it is fetched in that form instead of
    // being built from the status pose.
    jmcGetEndInBase(&end);
    WELDTRACK_FIVEPOINT &r = weldtrack_fivepoint;
    if (point == 1) {
        const CARTPOS pose = robotState().cartPos;
        // Only the position of the reference point is kept; its orientation plays no part.
        r.refPointInBase = VECT{pose.x, pose.y, pose.z};
        Write_Log(LOG_INFO, "%d %f %f %f", point, pose.x, pose.y, pose.z);
    } else {
        struct Slot {
            TRSF *end;
            WELD_POS *seen;
        };
        // Point 1 has no slot, so the index is point - 2: point 4 goes to refPoint3.
        const Slot slots[4] = {
            {&r.refPoint1EndInBase, &r.refPoint1PointInSensor},
            {&r.refPoint2EndInBase, &r.refPoint2PointInSensor},
            {&r.refPoint3EndInBase, &r.refPoint3PointInSensor},
            {&r.refPoint4EndInBase, &r.refPoint4PointInSensor},
        };
        *slots[point - 2].seen = seen;
        *slots[point - 2].end = end;
        logPose(point, seen.x, seen.y, seen.z, seen.a, seen.b, seen.c);
        // Converted to position and angles for the log only; the slot keeps the transform.
        const TOOL flange = frameOf(end);
        logPose(point, flange.x, flange.y, flange.z, flange.a, flange.b, flange.c);
    }
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", seen.x, seen.y, seen.z, seen.a, seen.b, seen.c);
    return luaAppSetterDone(L);
}

int ComputeLaserSensorTCP_FivePoint(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    // The protocol is read now, not when the points were taught, and selects the solver: 103 leads
    // to the XZero variant, 104 to the YZero variant.
    const int protocol = jexhGetLaserSensorProtocolID();
    const WELDTRACK_FIVEPOINT &r = weldtrack_fivepoint;
    int result = 0;
    if (protocol == 101 || protocol == 103 || protocol == 105 || protocol == 199) {
        const WELD_POS *seen[4] = {&r.refPoint1PointInSensor, &r.refPoint2PointInSensor, &r.refPoint3PointInSensor,
                                   &r.refPoint4PointInSensor};
        for (const WELD_POS *p : seen) Write_Log(LOG_INFO, "---- %f %f %f %f %f %f", p->x, p->y, p->z, p->a, p->b, p->c);
        result = jmcEyeInHandCalibration_FivePoint_XZero(&T_fivepoint_Laser, &s_fivepointDiff, &s_fivepointDiffLength,
                                                          weldtrack_fivepoint);
    } else if (protocol == 102 || protocol == 104 || protocol == 200) {
        result = jmcEyeInHandCalibration_FivePoint_YZero(&T_fivepoint_Laser, &s_fivepointDiff, &s_fivepointDiffLength,
                                                          weldtrack_fivepoint);
    }
    Write_Log(LOG_INFO, "ret_fivepoint = %d", result);
    if (result == -1) luaRaiseCode(L, kCodeFiveFailed);
    if (result == -2) luaRaiseCode(L, kCodeDegenerate);
    if (result == -3) luaRaiseCode(L, kCodeToolOrExAxis);
    const TOOL &t = T_fivepoint_Laser;
    // pushFrame is not used because the text carries ten values: the frame, the difference vector
    // and its length.
    checkAngles(L, t, kCodeAngle);
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", t.x, t.y, t.z, t.a, t.b, t.c, s_fivepointDiff.x,
                    s_fivepointDiff.y, s_fivepointDiff.z, s_fivepointDiffLength);
    return luaAppSetterDone(L);
}

int SetLaserSensorPoint_ThreePoint(lua_State *L)
{
    const int point = pointNumber(L, 3);
    if (point == 1) memset(&T_Laser_threePoint, 0, sizeof T_Laser_threePoint);
    const CARTPOS pose = robotState().cartPos;
    TRSF &t = TLaserThreePoint[point - 1];
    rpyToTrsf(&t, pose.c, pose.b, pose.a);
    // Set after the conversion, so the position holds whatever rpyToTrsf does with that part of
    // the transform.
    t.p = VECT{pose.x, pose.y, pose.z};
    return luaAppSetterDone(L);
}

int ComputeLaserSensorTCP_ThreePoint(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    const int result = jmcEyeInHandCalibration_ThreePoint_External(&T_Laser_threePoint, TLaserThreePoint);
    // The result -1 becomes 21 and -2 becomes 22; neither reaches the angle check.
    if (result == -1) luaRaiseCode(L, kCodeThreeExAxis);
    if (result == -2) luaRaiseCode(L, kCodeThreeNoTool);
    return pushFrame(L, T_Laser_threePoint, kCodeRange);
}
