// Seam points as robot poses: a point measured now, the recorded start and
// end of a tracked seam with moves to them, and seam corners from measured
// points. Poses go back as tables laid out like a move's arguments.

#include <string.h>

#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_laser.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldsensor.h"
#include "motionctl/welding/jmcweldtrackcmd.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Turns seam points into robot poses that a Lua program can move to, or queues the move itself. A
// point comes from the sensor, from the recorded start or end of a seam, or from the corner
// through three or four measured points. Where a pose is wanted, joints are solved for it, and
// luaAppPushPointTable lays both out as the arguments of a move, with the move flag selecting the
// layout. Solver and fetch results are translated into codes, and nothing is pushed or queued
// after a refusal.
constexpr int kCodeCount = 3;
constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeNotReady = 17;
constexpr int kCodeNoLink = 19;
constexpr int kCodeNoSeam = 23;
constexpr int kCodeMoveQueue = 64;
constexpr int kCodeNoIk = 112;
constexpr int kCodeIkSingular = 65;
constexpr int kCodeNoRecord = 97;
constexpr int kCodeNoCorner3 = 136;
constexpr int kCodeNoCorner4 = 137;

const char kLogFormat[] = "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f";

// Table layout of a move flag; false for a flag that has none.
bool layoutOf(int moveFlag, bool shortForms, LaserPointLayout *layout)
{
    // Flags 2 and 3 count only with shortForms, which LaserRecordPoint alone sets. On false the
    // layout is left untouched, so callers must refuse the call.
    if (moveFlag == 0) *layout = LASER_TABLE_JOINT_MOVE;
    else if (moveFlag == 1) *layout = LASER_TABLE_LINEAR_MOVE;
    else if (shortForms && (moveFlag == 2 || moveFlag == 3)) *layout = LASER_TABLE_SHORT;
    else return false;
    return true;
}

int raiseIk(lua_State *L, int result)
{
    // Expects the numbering of the inverse kinematics: -1 gives 112 and -2 gives 65. Functions
    // that report a missing joint solution as -2 have their result mapped to -1 by the caller
    // first.
    if (result == -1) luaRaiseCode(L, kCodeNoIk);
    if (result == -2) luaRaiseCode(L, kCodeIkSingular);
    return result;
}

// The solver's joints with the pose they were solved for.
ROBPOS withPose(ROBPOS solved, const ROBCARTPOS &cart)
{
    // The position goes into a1 to a3 and the angles into a4 to a6. The other fields keep what the
    // solver wrote.
    solved.a1 = cart.x, solved.a2 = cart.y, solved.a3 = cart.z;
    solved.a4 = cart.a, solved.a5 = cart.b, solved.a6 = cart.c;
    return solved;
}

// The recorded start or end of the seam as a move table.
typedef int (*RecordedEnd)(ROBPOS *, EXAXIS_POS *, int);

// After the idle wait: 97 with no recorded seam, 112 with no joint solution.
void fetchRecordedEnd(lua_State *L, RecordedEnd fetch, int line, ROBPOS *pose, EXAXIS_POS *axes)
{
    luaIdleWait(L);
    // Cleared because the fetch is not sure to fill each field; tool and work-piece numbers, for
    // one, are set by moveToRecordedEnd afterwards.
    memset(pose, 0, sizeof *pose);
    memset(axes, 0, sizeof *axes);
    const int result = fetch(pose, axes, line);
    if (result == -1) luaRaiseCode(L, kCodeNoRecord);
    // A fetch result of -2 means no joint solution and is passed on as -1, which raises 112. With
    // 0 the call does nothing.
    raiseIk(L, result == -2 ? -1 : 0);
}

int pushRecordedEnd(lua_State *L, RecordedEnd fetch, const char *movejLog, const char *lineLog)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int moveFlag = luaAppCheckInt(L, 1);
    const float override = (float)luaL_checknumber(L, 2);
    LaserPointLayout layout = LASER_TABLE_JOINT_MOVE;
    // Checked before the fetch, which takes the point out of the seam queue.
    if (!layoutOf(moveFlag, false, &layout)) luaRaiseCode(L, kCodeRange);
    ROBPOS pose;
    EXAXIS_POS axes;
    fetchRecordedEnd(L, fetch, line, &pose, &axes);
    luaAppLogPoint(moveFlag == 0 ? movejLog : lineLog, pose);
    // The override takes the place of the speed in the table. The text written next carries the
    // pose and axes without it.
    luaAppPushPointTable(L, layout, pose, axes, override);
    luaAppPointText(pose, axes);
    return 1;
}

// Queues the move to the recorded start or end of the seam.
int moveToRecordedEnd(lua_State *L, RecordedEnd fetch)
{
    luaAppMoveGates(L, nullptr);
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const uint8_t moveFlag = luaAppCheckByte(L, 1);
    const float override = (float)luaL_checknumber(L, 2);
    // The strict form is used for the moves: a loaded driver is not enough when the link is
    // reported down.
    luaAppLaserSensorReady(L, LASER_READY_STRICT, kCodeNoLink);
    // Checked before the fetch, which takes the point out of the seam queue.
    if (moveFlag > 1) luaRaiseCode(L, kCodeRange);
    ROBPOS pose;
    EXAXIS_POS axes;
    fetchRecordedEnd(L, fetch, line, &pose, &axes);

    DYNAMIC dyn;
    memset(&dyn, 0, sizeof dyn);
    dyn.velJoint = 100;
    dyn.accJoints = 50;
    // One override from the program fills both the speed and the acceleration scale.
    const SPEED_ACC_SCALE ova = {override, override};
    // The numbers selected now are written into the pose after the fetch, which starts from a
    // cleared record.
    jmcGetToolNum(&pose.toolNum);
    jmcGetWorkPieceNum(&pose.workPieceNum);
    for (;;) {
        // Leaving here ends the call normally without a queued move.
        if (luaAppLeaveWithoutAction()) break;
        // The move is queued only when there is room. Otherwise the loop looks for errors, sleeps
        // and tries again, so it blocks the program until a place is free.
        if (jmcCmdQueueIsFull() == 0) {
            jmcStart();
            if (moveFlag == 0) {
                const int r = jmcPtp(0, 1, pose, axes, dyn, ova, 0, line);
                // Indexed by -r - 1: a result of -2 selects entry 1, code 32. The range test
                // before the access keeps the index within the four entries.
                static const int codes[4] = {kCodeMoveQueue, 32, 154, kCodeWaitError};
                if (r <= -1 && r >= -4) luaRaiseCode(L, codes[-r - 1]);
            } else {
                uint8_t turns[6] = {0, 0, 0, 0, 0, 0};
                const int r = jmcLin(0, 1, pose, axes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, line);
                // The linear move has its own codes: -2 gives 38 and -3 gives 74.
                static const int codes[3] = {kCodeMoveQueue, 38, 74};
                if (r <= -1 && r >= -3) luaRaiseCode(L, codes[-r - 1]);
            }
            luaSleepUs(L, 1000);
            break;
        }
        // Without this test a robot stopped by an error would never empty its queue, and the loop
        // would not end.
        if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
        luaSleepUs(L, moveFlag == 0 ? 10000 : 1000);
    }
    return luaAppSetterDone(L);
}

KINROBCARTPOS pointTable(lua_State *L, int pos)
{
    float v[6];
    // Lua tables count from 1, so entry k + 1 goes to v[k]: position in 1 to 3, angles in 4 to 6.
    for (int k = 0; k < 6; k++) v[k] = (float)luaAppTableNumber(L, pos, k + 1);
    return KINROBCARTPOS{v[0], v[1], v[2], v[3], v[4], v[5], 0};
}

// Corner of a seam through `points` measured points, with the optional
// orientation table and move flag with speed after them.
int pushCorner(lua_State *L, int points)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const int n = lua_gettop(L);
    // Up to three arguments may follow the points: an orientation table, a flag with speed, or all
    // three.
    if (n < points || n > points + 3) luaRaiseCode(L, kCodeCount);
    KINROBCARTPOS p[4];
    for (int i = 0; i < points; i++) p[i] = pointTable(L, i + 1);
    KINROBCARTPOS corner;
    memset(&corner, 0, sizeof corner);
    const int result = points == 3 ? kxmcGetIntersectionThrough3Point(p[0], p[1], p[2], &corner)
                                   : kxmcGetIntersectionThrough4Point(p[0], p[1], p[2], p[3], &corner);
    if (result == -1) luaRaiseCode(L, points == 3 ? kCodeNoCorner3 : kCodeNoCorner4);
    const int extra = n - points;
    // The count tells the forms apart: 1 is orientation alone, 2 is flag and speed, 3 is
    // everything. With three points and five arguments, extra is 2 and the corner keeps the
    // solver's orientation.
    if (extra == 1 || extra == 3) {
        // pointTable reads all six entries, although only the angles in 4 to 6 are used.
        const KINROBCARTPOS orientation = pointTable(L, points + 1);
        corner.a = orientation.a, corner.b = orientation.b, corner.c = orientation.c;
    }
    luaResultBegin();
    // Without a move flag the corner goes back as six plain numbers, and no joint solution is
    // needed.
    if (extra < 2) {
        luaResultAppend("%f,%f,%f,%f,%f,%f", corner.x, corner.y, corner.z, corner.a, corner.b, corner.c);
        const float values[6] = {corner.x, corner.y, corner.z, corner.a, corner.b, corner.c};
        for (float v : values) lua_pushnumber(L, v);
        return 6;
    }
    // Flag and speed are the last two arguments, so counting from the end works with and without
    // the orientation table.
    const int moveFlag = luaAppInt(L, n - 1);
    const uint8_t speed = (uint8_t)luaAppInt(L, n);
    LaserPointLayout layout = LASER_TABLE_JOINT_MOVE;
    if (!layoutOf(moveFlag, false, &layout)) luaRaiseCode(L, kCodeRange);
    const ROBCARTPOS cart = {corner.x, corner.y, corner.z, corner.a, corner.b, corner.c, -1};
    ROBPOS pose;
    memset(&pose, 0, sizeof pose);
    raiseIk(L, jmcGetInverseKinematicNoLine(0, cart, &pose));
    // The table must show the pose that was asked for, next to the joints solved for it.
    pose = withPose(pose, cart);
    EXAXIS_POS axes;
    memset(&axes, 0, sizeof axes);
    // A corner says nothing about external axes, so their present positions are used.
    jmcGetExAxisActualPos(axes.exAxisPos);
    luaAppLogPoint("laser:", pose);
    luaAppPushPointTable(L, layout, pose, axes, speed);
    return 1;
}

}  // namespace

void luaAppPushPointTable(lua_State *L, LaserPointLayout layout, const ROBPOS &pose, const EXAXIS_POS &axes,
                          double speed)
{
    int tool = 0, workPiece = 0;
    jmcGetToolNum(&tool);
    jmcGetWorkPieceNum(&workPiece);
    double v[30];
    // Entries that no line below sets go out as 0.
    memset(v, 0, sizeof v);
    const float head[12] = {pose.j1, pose.j2, pose.j3, pose.j4, pose.j5, pose.j6,
                            pose.a1, pose.a2, pose.a3, pose.a4, pose.a5, pose.a6};
    for (int i = 0; i < 12; i++) v[i] = head[i];
    v[12] = tool;
    v[13] = workPiece;
    // The same 100 and 50 that moveToRecordedEnd puts into velJoint and accJoints.
    v[14] = 100;
    v[15] = 50;
    // Entry numbers are one higher than the index. The joint table has the speed in entry 17 and
    // the axes in 18 to 21; the linear table keeps entry 18 at 0 and has the axes in 19 to 22.
    int length = 20, firstAxis = 16;  // short table: external axes from entry 17
    if (layout == LASER_TABLE_JOINT_MOVE) length = 29, firstAxis = 17, v[16] = speed;
    if (layout == LASER_TABLE_LINEAR_MOVE) length = 30, firstAxis = 18, v[16] = speed;
    for (int i = 0; i < 4; i++) v[firstAxis + i] = axes.exAxisPos[i];
    lua_createtable(L, length, 0);
    for (int i = 0; i < length; i++) {
        lua_pushnumber(L, v[i]);
        // lua_rawseti pops the number, so the table is on top again after each round and remains
        // there as the caller's return value.
        lua_rawseti(L, -2, i + 1);
    }
}

void luaAppPointText(const ROBPOS &pose, const EXAXIS_POS &axes)
{
    // Works on the result text and not on the Lua stack, so a caller may push its table first and
    // still return 1.
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", pose.j1, pose.j2, pose.j3, pose.j4, pose.j5,
                    pose.j6, pose.a1, pose.a2, pose.a3, pose.a4, pose.a5, pose.a6, axes.exAxisPos[0],
                    axes.exAxisPos[1], axes.exAxisPos[2], axes.exAxisPos[3]);
}

void luaAppLogPoint(const char *prefix, const ROBPOS &pose)
{
    char text[400];
    // snprintf cuts the text at 400 bytes if extreme values should need more.
    snprintf(text, sizeof text, kLogFormat, pose.j1, pose.j2, pose.j3, pose.j4, pose.j5, pose.j6, pose.a1, pose.a2,
             pose.a3, pose.a4, pose.a5, pose.a6);
    Write_Log(LOG_INFO, "%s%s", prefix, text);
}

int PosSensorPointRecord(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 8);
    const int number = luaAppInt(L, 1);
    const uint8_t install = (uint8_t)luaAppInt(L, 2);
    TOOL frame;
    float *fields[6] = {&frame.x, &frame.y, &frame.z, &frame.a, &frame.b, &frame.c};
    for (int i = 0; i < 6; i++) *fields[i] = (float)luaAppNumber(L, 3 + i);
    luaIdleWait(L);
    // The sensor frame is set before the ready test, so it stays in force even when the call is
    // then refused with 17.
    if (jmcSetPosSensor(number, install, frame) == -1) luaRaiseCode(L, kCodeRange);
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);
    ROBPOS pose;
    EXAXIS_POS axes;
    memset(&pose, 0, sizeof pose);
    memset(&axes, 0, sizeof axes);
    const int result = jmcWeldTrackingRecordPoint(&pose, &axes);
    // Here -1 means that no seam was seen, while -2 is again a missing joint solution.
    if (result == -1) luaRaiseCode(L, kCodeNoSeam);
    raiseIk(L, result == -2 ? -1 : 0);
    luaAppPointText(pose, axes);
    return luaAppSetterDone(L);
}

int LaserRecordPoint(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int n = lua_gettop(L);
    // Nine arguments add a pose, of which only the angles in 7 to 9 are read. The position always
    // comes from the sensor.
    if (n != 3 && n != 9) luaRaiseCode(L, kCodeCount);
    const int frame = luaAppInt(L, 1);
    const int moveFlag = luaAppInt(L, 2);
    const uint8_t speed = (uint8_t)luaAppInt(L, 3);
    luaIdleWait(L);
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);

    jexhLaserTrackingTrackControl(1);  // returns once the sensor has had its 200 ms
    WELD_POS seen;
    memset(&seen, 0, sizeof seen);
    // Read in the frame chosen by SetLaserSensorCoord or the last load, unlike the teaching
    // methods, which pass a fixed frame.
    jexhGetWeldPos(s_lasersensor_coord, &seen);
    // Tracking is switched off before the seam is tested; raising the code first would leave it
    // on.
    jexhLaserTrackingTrackControl(0);
    if (seen.idenify != 1) luaRaiseCode(L, kCodeNoSeam);
    Write_Log(LOG_DEBUG, "laser data:%f,%f,%f", seen.x, seen.y, seen.z);
    POS_SENSOR_DATA data;
    memset(&data, 0, sizeof data);
    data.x = seen.x, data.y = seen.y, data.z = seen.z;

    ROBPOS pose;
    EXAXIS_POS axes;
    memset(&pose, 0, sizeof pose);
    memset(&axes, 0, sizeof axes);
    const int result = jmcPosSensorToBase(frame, data, &pose, &axes, line);
    // The conversion uses -1 for a refused argument, which becomes code 4, and -2 for a missing
    // joint solution.
    if (result == -1) luaRaiseCode(L, kCodeRange);
    raiseIk(L, result == -2 ? -1 : 0);
    if (n == 9) {
        // The joints found by the conversion belong to its own orientation. With other angles they
        // have to be solved again, while the external axes are kept.
        const ROBCARTPOS cart = {pose.a1, pose.a2, pose.a3, (float)luaAppNumber(L, 7), (float)luaAppNumber(L, 8),
                                 (float)luaAppNumber(L, 9), -1};
        ROBPOS solved;
        memset(&solved, 0, sizeof solved);
        raiseIk(L, jmcGetInverseKinematicNoLine(0, cart, &solved));
        pose = withPose(solved, cart);
    }
    LaserPointLayout layout = LASER_TABLE_JOINT_MOVE;
    // This is the one place where flags 2 and 3 are accepted; they give the table of 20 entries
    // without a speed.
    if (!layoutOf(moveFlag, true, &layout)) luaRaiseCode(L, kCodeRange);
    luaAppLogPoint("laser:", pose);
    luaAppPushPointTable(L, layout, pose, axes, speed);
    luaAppPointText(pose, axes);
    return 1;
}

// Returns the move table and takes the flag, 0 or 1, and the override as arguments.
int GetWeldTrackingRecordStartPos(lua_State *L)
{
    return pushRecordedEnd(L, jmcWeldTrackingRecordStartPos, "get start pos movej:", "get start pos line :");
}

int GetWeldTrackingRecordEndPos(lua_State *L)
{
    return pushRecordedEnd(L, jmcWeldTrackingRecordEndPos, "get end pos movej:", "get end pos line :");
}

// Takes the same two arguments as GetWeldTrackingRecordStartPos but queues the move instead of
// returning a table.
int MoveToLaserRecordStart(lua_State *L) { return moveToRecordedEnd(L, jmcWeldTrackingRecordStartPos); }

int MoveToLaserRecordEnd(lua_State *L) { return moveToRecordedEnd(L, jmcWeldTrackingRecordEndPos); }

// Accepts three to six arguments and raises 136 when the points give no corner.
int GetIntersectionThrough3Point(lua_State *L) { return pushCorner(L, 3); }

// Accepts four to seven arguments and raises 137 when the points give no corner.
int GetIntersectionThrough4Point(lua_State *L) { return pushCorner(L, 4); }
