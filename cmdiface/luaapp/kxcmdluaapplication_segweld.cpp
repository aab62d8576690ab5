// Segment (stitch) welding on and off, and the seam geometry of segment and
// multilayer programs: seam length and direction, the pose at a distance
// along a seam, and a layer's offset in the base frame.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/welding/jmcweldoffset.h"
#include "motionctl/welding/jmcweldsegment.h"

namespace {

// Switches segment welding on and off and answers geometry questions about a seam by handing
// script arguments to the motion planner. The switching built-ins call luaIdleWait before the
// planner and raise a code when it refuses. The geometry built-ins give each result twice, as text
// through luaResultAppend and as numbers on the Lua stack, so both lists must keep the same order
// and count. The small helpers turn argument positions or tables into the planner's structures.
constexpr int kCodeRange = 4;
constexpr int kCodeNoJointSolution = 25;

// Positions x, y, z read leniently from three arguments from pos on.
ROBCARTPOS positionAt(lua_State *L, int pos)
{
    ROBCARTPOS p;
    // Only x, y and z are filled below; the memset makes every other member, the angles included,
    // zero.
    memset(&p, 0, sizeof p);
    p.x = (float)luaAppNumber(L, pos);
    p.y = (float)luaAppNumber(L, pos + 1);
    p.z = (float)luaAppNumber(L, pos + 2);
    return p;
}

ROBCARTPOS poseFromTable(lua_State *L, int pos)
{
    ROBCARTPOS p;
    memset(&p, 0, sizeof p);
    // The order of these pointers fixes the table layout: entry 1 is x, entry 4 is a and entry 6
    // is c.
    float *fields[6] = {&p.x, &p.y, &p.z, &p.a, &p.b, &p.c};
    for (int k = 0; k < 6; ++k) *fields[k] = (float)luaAppTableNumber(L, pos, k + 1);
    return p;
}

// A transform that carries only the position of three lenient arguments.
TRSF pointAt(lua_State *L, int pos)
{
    TRSF t;
    memset(&t, 0, sizeof t);
    // Ones on the diagonal make the rotation part the identity; after the memset alone it would be
    // a zero matrix, which is no valid orientation.
    t.n.x = t.o.y = t.a.z = 1.0;
    t.p.x = luaAppNumber(L, pos);
    t.p.y = luaAppNumber(L, pos + 1);
    t.p.z = luaAppNumber(L, pos + 2);
    return t;
}

// Pushes in array order, so values[0] is the script's first result. The returned count tells Lua
// how many stack entries are results and must match what was pushed.
int pushValues(lua_State *L, const double *values, int n)
{
    for (int i = 0; i < n; ++i) lua_pushnumber(L, values[i]);
    return n;
}

}  // namespace

int SegmentWeldStart(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 6);
    const uint8_t on = (uint8_t)luaAppInt(L, 1), arcNum = (uint8_t)luaAppInt(L, 2);
    const int maxWait = luaAppInt(L, 3);
    const uint8_t weldType = (uint8_t)luaAppInt(L, 4);
    const double welded = luaAppNumber(L, 5), unwelded = luaAppNumber(L, 6);
    luaIdleWait(L);
    if (jmcSegmentWeldStartEnd(on, arcNum, maxWait, weldType, welded, unwelded, line) == -1)
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

// Always hands on zero lengths: switching on through it is refused.
int SegmentWeldEnd(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    const uint8_t on = (uint8_t)luaAppInt(L, 1);
    luaIdleWait(L);
    if (jmcSegmentWeldStartEnd(on, 0, 0, 0, 0.0, 0.0, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int GetSegWeldDisDir(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 6);
    // Arguments 1 to 3 are the start position and 4 to 6 the end position.
    const ROBCARTPOS start = positionAt(L, 1), end = positionAt(L, 4);
    double distance = 0;
    VECT dir = {0, 0, 0};
    jmcGetSegmentWeldDistanceDirection(start, end, &distance, &dir, line);
    luaResultBegin();
    luaResultAppend("%lf,%lf,%lf,%lf", distance, dir.x, dir.y, dir.z);
    const double values[4] = {distance, dir.x, dir.y, dir.z};
    return pushValues(L, values, 4);
}

int GetSegmentWeldPoint(lua_State *L)
{
    luaAppCheckCount(L, 3);
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const ROBCARTPOS start = poseFromTable(L, 1), end = poseFromTable(L, 2);
    const double distance = luaAppNumber(L, 3);
    ROBPOS point;
    memset(&point, 0, sizeof point);
    // The planner's two refusals stay distinct for the script: -1 raises code 4 and -2 raises code
    // 25.
    const int rc = jmcGetSegmentWeldPoint(&point, start, end, distance, line);
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeNoJointSolution);
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d", point.j1, point.j2, point.j3, point.j4, point.j5,
                    point.j6, point.a1, point.a2, point.a3, point.a4, point.a5, point.a6, point.toolNum,
                    point.workPieceNum);
    // Twelve axis values and two numbers make the 14 results. The integer members need the casts,
    // since a braced list does not allow narrowing them to double.
    const double values[14] = {point.j1, point.j2, point.j3, point.j4, point.j5, point.j6,
                               point.a1, point.a2, point.a3, point.a4, point.a5, point.a6,
                               (double)point.toolNum, (double)point.workPieceNum};
    return pushValues(L, values, 14);
}

int MultilayerOffsetTrsfToBase(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 12);
    // Each point takes three arguments, so the points use 1 to 9 and the three offsets follow from
    // 10 to 12.
    const TRSF origin = pointAt(L, 1), seam = pointAt(L, 4), side = pointAt(L, 7);
    const double dx = luaAppNumber(L, 10), dz = luaAppNumber(L, 11), db = luaAppNumber(L, 12);
    luaIdleWait(L);
    TOOL offset;
    memset(&offset, 0, sizeof offset);
    jmcOffsetTrsfToBase(origin, seam, side, dx, dz, db, line, &offset);
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", offset.x, offset.y, offset.z, offset.a, offset.b, offset.c);
    const double values[6] = {offset.x, offset.y, offset.z, offset.a, offset.b, offset.c};
    return pushValues(L, values, 6);
}
