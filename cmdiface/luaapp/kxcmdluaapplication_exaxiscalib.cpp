// Frame calibration of an external axis and of a positioner: four taught
// points are recorded one by one, then a solver of the motion controller
// computes the axis frame, makes it active and saves it.

#include <stdint.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_cell.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldexaxiscalib.h"

// Collects four samples for each of two calibrations and turns them into a frame on a later call.
// The samples and the last frames are process-wide, so every step may run in its own Lua state. A
// record call overwrites only the slot of its point number, and a compute call hands over whatever
// the four slots hold, so all four points must be taught first. Both compute calls end in
// frameResult, which keeps the frame, checks its angles and answers six values.
TRSF TExAxisFourPoint[4];
EXAXIS_FOURPOINT fourPoint;
TOOL T_ExAxis_fourPoint;
TOOL T_Positionor_fourPoint;

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeNoFrame = 25;

// The result is 1 to 4, so callers can index with n - 1 unchecked; 0 and 5 both raise code 4.
int pointNumber(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const int n = luaAppInt(L, 1);
    if (n <= 0 || n > 4) luaRaiseCode(L, kCodeRange);
    return n;
}

// Accepts the open range between -180 and 180 degrees: 179.9 passes, while 180 and -180 both count
// as outside.
bool angleOutside(float v) { return v < 0 ? v <= -180 : v >= 180; }

// The frame is kept even when its angles fail the check.
int frameResult(lua_State *L, TOOL *kept, const TOOL &frame)
{
    *kept = frame;
    if (angleOutside(frame.a) || angleOutside(frame.b) || angleOutside(frame.c)) luaRaiseCode(L, kCodeRange);
    return luaAppPushPose(L, frame.x, frame.y, frame.z, frame.a, frame.b, frame.c);
}

}  // namespace

int ExtAxisSetRefPoint(lua_State *L)
{
    const int n = pointNumber(L);
    // Point 1 clears the last computed frame, but the samples of points 2 to 4 stay until they are
    // taught again.
    if (n == 1) memset(&T_ExAxis_fourPoint, 0, sizeof T_ExAxis_fourPoint);
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    const CARTPOS &p = status.cartPos;
    TRSF t;
    memset(&t, 0, sizeof t);
    // The angles go in as c, b, a, the reverse of their order in the pose. The position is filled
    // in afterwards, so the conversion cannot overwrite it.
    rpyToTrsf(&t, p.c, p.b, p.a);
    t.p.x = p.x;
    t.p.y = p.y;
    t.p.z = p.z;
    TExAxisFourPoint[n - 1] = t;
    return luaAppSetterDone(L);
}

int ExtAxisComputeECoordSys(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    TRSF points[4];
    memcpy(points, TExAxisFourPoint, sizeof points);
    TOOL frame;
    memset(&frame, 0, sizeof frame);
    // A solver failure raises before frameResult runs, so the frame kept from an earlier
    // calibration stays as it is.
    if (jmcExternalAxisCalibration_FourPoint(&frame, points) == -1) luaRaiseCode(L, kCodeNoFrame);
    return frameResult(L, &T_ExAxis_fourPoint, frame);
}

int SetRefPointInExAxisEnd(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 6);
    const TOOL ref = {luaAppFloat(L, 1), luaAppFloat(L, 2), luaAppFloat(L, 3),
                      luaAppFloat(L, 4), luaAppFloat(L, 5), luaAppFloat(L, 6)};
    luaIdleWait(L);
    jmcSetRefPointInExAxisEnd(ref);
    return luaAppSetterDone(L);
}

int PositionorSetRefPoint(lua_State *L)
{
    const int n = pointNumber(L);
    STATUS_FBK status;
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    CARTPOS inAxis;
    memset(&inAxis, 0, sizeof inAxis);
    jmcGetRefPointInExAxisBase(&inAxis);
    if (n == 1) memset(&T_Positionor_fourPoint, 0, sizeof T_Positionor_fourPoint);
    CARTPOS *tools[4] = {&fourPoint.point1ToolInBase, &fourPoint.point2ToolInBase, &fourPoint.point3ToolInBase,
                         &fourPoint.point4ToolInBase};
    CARTPOS *refs[4] = {&fourPoint.point1PointInExAxis, &fourPoint.point2PointInExAxis,
                        &fourPoint.point3PointInExAxis, &fourPoint.point4PointInExAxis};
    // Both pointer tables must list the points in the same order, since n picks the pair: n = 3
    // fills point3ToolInBase and point3PointInExAxis.
    CARTPOS *tool = tools[n - 1];
    const CARTPOS &tcp = status.cartPos;
    tool->x = tcp.x;
    tool->y = tcp.y;
    tool->z = tcp.z;
    tool->a = tcp.a;
    tool->b = tcp.b;
    tool->c = tcp.c;
    *refs[n - 1] = inAxis;
    Write_Log(LOG_INFO, "%d:%f,%f,%f,%f,%f,%f", n, tool->x, tool->y, tool->z, tool->a, tool->b, tool->c);
    Write_Log(LOG_INFO, "%d:%f,%f,%f,%f,%f,%f", n, inAxis.x, inAxis.y, inAxis.z, inAxis.a, inAxis.b, inAxis.c);
    return luaAppSetterDone(L);
}

int PositionorComputeECoordSys(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    const EXAXIS_FOURPOINT points = fourPoint;
    TOOL frame;
    memset(&frame, 0, sizeof frame);
    if (jmcExAxisCalibration_FourPoint_Seperate_Config1(&frame, points) == -1) luaRaiseCode(L, kCodeNoFrame);
    return frameResult(L, &T_Positionor_fourPoint, frame);
}
