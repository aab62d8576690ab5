// The spiral motion instructions: Spiral through three points, NewSpiral
// around one start point, and the switches of the horizontal spiral overlay.

#include <lua5.2/lua.hpp>

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"

using namespace luamotion;

namespace {

// The three spiral builders answer alike for their start and via points.
const ResultMap kSpiralResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE),
                                   luaCode(LUA_E_CIRCLE_MIDDLE_POINT1), luaCode(LUA_E_CIRCLE_MIDDLE_POINT2),
                                   luaCode(LUA_E_CIRCLE_MIDDLE_POINT3)}};
// -4: parameters that make no path, refused before anything is queued.
const ResultMap kNewSpiralResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE),
                                      luaCode(LUA_E_SPIRAL_START_POINT), luaCode(LUA_E_PARAM_VALUE)}};

// Joints, pose, tool, work piece, speed, acceleration and external axes: the
// 20 values of one spiral point.
void spiralPoint(const double *v, MovePoint *p)
{
    // Layout: joints, pose, tool and work piece in v[0] to v[13], speed and acceleration in v[14]
    // and v[15], external axes in v[16] to v[19]. The caller must supply all 20 values.
    setJointsPose(&p->pos, v);
    p->vel = toFloat(v[14]);
    p->acc = toFloat(v[15]);
    setExAxis(p, v + 16);
}

// Reads six consecutive values in the order in which both argument forms of NewSpiral list them.
void setNewSpiralPara(const double *v, NEWSPIRAL_PARA *para)
{
    para->circleNum = v[0];
    para->circleAngle = v[1];
    para->radiusInitial = v[2];
    para->radiusAdd = v[3];
    para->rotAxisAdd = v[4];
    para->rotDirection = toFlag(v[5]);
}

}  // namespace

int Spiral(lua_State *L)
{
    static const char kText[] = "Spiral Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    // Three points of 20 values fill v[0] to v[59]. Then come the speed scale v[60], the offset
    // flag v[61], the offset v[62] to v[67] and the spiral's parameters v[68] to v[73]. A 75th
    // value is the acceleration scale; without it the speed scale serves for both.
    if (n != 74 && n != 75) raise(L, luaCode(LUA_E_NUM_PARAM));
    double v[75];
    lenientArgs(L, 1, v, n);
    MovePoint p[3] = {};
    for (int i = 0; i < 3; i++) {
        spiralPoint(v + 20 * i, &p[i]);
        // One offset from the call is given to all three points, so they shift alike.
        setOffset(&p[i], v[61], v + 62);
    }
    SPEED_ACC_SCALE ova = {};
    ova.ovl = toFloat(v[60]);
    ova.oacc = n == 75 ? toFloat(v[74]) : ova.ovl;
    // Filled by position, so the order of the fields in SPIRAL_PARA must match the order of the
    // arguments.
    const SPIRAL_PARA para = {v[68], v[69], v[70], v[71], v[72], v[73]};
    refusePercents(L, p[1].vel, p[1].acc);  // the via point's pair is the spiral's

    // Only the per-call offset: the global point offset never applies here.
    bool shifted = false;
    // offsetChain stands left of the || so that it runs for each point. With the operands swapped,
    // the first shifted point would short-circuit the rest and leave them without their offset.
    for (MovePoint &point : p) shifted = offsetChain(&point, 0) || shifted;
    // One shifted point is enough to send all three through the refresh; with none shifted, the
    // joints from the script are used as given.
    if (shifted) {
        MovePoint *const all[] = {&p[0], &p[1], &p[2]};
        refreshPoints(L, all, 3);
    }
    DYNAMIC dyn = {};
    dyn.velOri = p[1].vel;
    dyn.accOri = p[1].acc;
    issueLoop(L, 1000, kSpiralResults, [&] {
        return luaMotionServices().spiral(p[0].pos, p[0].exAxis, p[1].pos, p[1].exAxis, p[2].pos, p[2].exAxis,
                                          dyn, ova, para, line);
    });
    return finish(L, kText);
}

int NewSpiral(lua_State *L)
{
    static const char kText[] = "NewSpiral Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    NEWSPIRAL_PARA para = {};
    // Flat form: the point in v[0] to v[19], speed scale v[20], offset flag v[21], offset v[22] to
    // v[27], spiral parameters v[28] to v[33].
    if (n == 34) {
        double v[34];
        flatValues(L, 1, v, 34);
        spiralPoint(v, &p);
        ova.ovl = toFloat(v[20]);
        setOffset(&p, v[21], v + 22);
        setNewSpiralPara(v + 28, &para);
    } else if (n == 16) {
        // Table form: joints, pose, external axes and offset are tables at 1, 2, 7 and 10, the
        // rest are plain numbers, and the six spiral parameters close the list at 11 to 16.
        const int tables[] = {1, 2, 7, 10};
        requireTables(L, tables, 4);
        double v[14], ex[4], off[6], sp[6];
        tableNumbers(L, 1, v, 6);
        tableNumbers(L, 2, v + 6, 6);
        v[12] = arg(L, 3);
        v[13] = arg(L, 4);
        // spiralPoint cannot be used here: v holds only 14 values, and speed, acceleration and
        // axes come from separate arguments.
        setJointsPose(&p.pos, v);
        p.vel = toFloat(arg(L, 5));
        p.acc = toFloat(arg(L, 6));
        tableNumbers(L, 7, ex, 4);
        setExAxis(&p, ex);
        ova.ovl = toFloat(arg(L, 8));
        const double flag = arg(L, 9);
        tableNumbers(L, 10, off, 6);
        setOffset(&p, flag, off);
        flatValues(L, 11, sp, 6);
        setNewSpiralPara(sp, &para);
    } else {
        raise(L, luaCode(LUA_E_NUM_PARAM));
    }
    // Neither form has an acceleration scale, so it follows the speed scale.
    ova.oacc = ova.ovl;
    refusePercents(L, p.vel, p.acc);

    // Unlike Spiral, which passes 0, this call lets a global offset count too. The joints are
    // refreshed only if the point was shifted.
    if (offsetChain(&p, kGlobalModes123)) refreshJoints(L, &p.pos, p.exAxis);
    DYNAMIC dyn = {};
    dyn.velOri = p.vel;
    dyn.accOri = p.acc;
    issueLoop(L, 1000, kNewSpiralResults,
              [&] { return luaMotionServices().newSpiral(p.pos, p.exAxis, dyn, ova, para, line); });
    return finish(L, kText);
}

int HorizonSpiralMotionStart(lua_State *L)
{
    static const char kText[] = "HorizonSpiralMotionStart Check All Error Failed";
    gates(L, kText, false);
    TrochoidParam para = {};
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 4) raise(L, luaCode(LUA_E_NUM_PARAM));
    para.radius = arg(L, 1);
    para.revPerSec = arg(L, 2);
    para.revDirection = arg(L, 3);
    para.dipAngle = arg(L, 4);
    // The overlay is switched on only after the arm has come to rest, with the parameters already
    // read.
    luaIdleWait(L);
    if (luaMotionServices().horizonSpiral(1, para, line) == -1) raise(L, luaCode(LUA_E_PARAM_VALUE));
    return finish(L, kText);
}

// Runs neither gates nor finish, unlike the start, and pushes its 1 itself. Arguments are not
// counted, so extra ones are ignored.
int HorizonSpiralMotionEnd(lua_State *L)
{
    const int line = CurrentLine(L);
    luaIdleWait(L);
    const TrochoidParam none = {};
    if (luaMotionServices().horizonSpiral(0, none, line) == -1) raise(L, luaCode(LUA_E_PARAM_VALUE));
    lua_pushnumber(L, 1);
    return 1;
}
