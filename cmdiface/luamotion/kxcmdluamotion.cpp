// The Lua motion instructions MoveJ, MoveL, MoveC and Circle: each reads one
// of its argument forms, runs the offset chain and hands one request to its
// move builder through the shared frame.

#include <stdio.h>
#include <string.h>

#include <atomic>

#include <lua5.2/lua.hpp>

#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinesimplan.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/welding/jmcweldposture.h"
#include "motionctl/welding/jmcweldsearch.h"
#include "motionctl/welding/jmcweldtrackcmd.h"

using namespace luamotion;

namespace {

constexpr int kParamValue = luaCode(LUA_E_PARAM_VALUE);
constexpr int kNumParam = luaCode(LUA_E_NUM_PARAM);

// Line of the last linear move with search flag 1.
std::atomic<int> s_wsmvl_line{0};

// A point of a table form: joints, pose, tool, work piece, speed,
// acceleration and external axes at the positions first .. first + 6.
void tablePoint(lua_State *L, int first, MovePoint *p)
{
    double v[14];
    tableNumbers(L, first, v, 6);
    tableNumbers(L, first + 1, v + 6, 6);
    v[12] = arg(L, first + 2);
    v[13] = arg(L, first + 3);
    setJointsPose(&p->pos, v);
    p->vel = toFloat(arg(L, first + 4));
    p->acc = toFloat(arg(L, first + 5));
    double ex[4];
    tableNumbers(L, first + 6, ex, 4);
    setExAxis(p, ex);
}

// A point of a flat form: the same 20 values as consecutive numbers.
void flatPoint(lua_State *L, int first, MovePoint *p)
{
    double v[20];
    flatValues(L, first, v, 20);
    setJointsPose(&p->pos, v);
    p->vel = toFloat(v[14]);
    p->acc = toFloat(v[15]);
    setExAxis(p, v + 16);
}

// A packed point table of 20 entries, read leniently.
void packedPoint(lua_State *L, int index, MovePoint *p)
{
    double v[20];
    lenientValues(L, index, v, 20);
    setJointsPose(&p->pos, v);
    p->vel = toFloat(v[14]);
    p->acc = toFloat(v[15]);
    setExAxis(p, v + 16);
}

// Values 1 to 17 that the single-point forms of MoveJ and MoveL share:
// joints, pose, tool, work piece, speed, acceleration, speed override.
void pointHead(const double *v, MovePoint *p, SPEED_ACC_SCALE *ova)
{
    setJointsPose(&p->pos, v);
    p->vel = toFloat(v[14]);
    p->acc = toFloat(v[15]);
    ova->ovl = toFloat(v[16]);
}

// The same head of a table form: two tables, then five numbers.
void tableHead(lua_State *L, MovePoint *p, SPEED_ACC_SCALE *ova)
{
    double v[17];
    tableNumbers(L, 1, v, 6);
    tableNumbers(L, 2, v + 6, 6);
    for (int i = 12; i < 17; i++) v[i] = arg(L, i - 9);
    pointHead(v, p, ova);
}

void logArcPoint(const char *format, const ROBPOS &p, bool withJoints)
{
    if (withJoints)
        Write_Log(LOG_INFO, format, p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
    else
        Write_Log(LOG_INFO, format, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
}

}  // namespace

// ---- MoveJ ------------------------------------------------------------------

namespace {

// The argument forms of MoveJ, read from the first form arguments: the point,
// speed override, blend and whether the offset chain applies.
void readMoveJ(lua_State *L, int form, MovePoint *pt, SPEED_ACC_SCALE *ova, float *blend, bool *chain)
{
    MovePoint &p = *pt;
    *chain = true;  // the packed form bypasses the offsets
    p.pos.isAxisPos = 1;
    if (form == 29 || form == 30) {
        double v[29];
        flatValues(L, 1, v, 29);
        pointHead(v, &p, ova);
        setExAxis(&p, v + 17);
        *blend = toFloat(v[21]);
        setOffset(&p, v[22], v + 23);
        ova->oacc = form == 30 ? toFloat(arg(L, 30)) : ova->ovl;
    } else if (form == 11 || form == 12) {
        const int tables[] = {1, 2, 8, 11};
        requireTables(L, tables, 4);
        tableHead(L, &p, ova);
        double ex[4];
        tableNumbers(L, 8, ex, 4);
        setExAxis(&p, ex);
        *blend = toFloat(arg(L, 9));
        const double flag = arg(L, 10);
        double off[6];
        tableNumbers(L, 11, off, 6);
        setOffset(&p, flag, off);
        ova->oacc = form == 12 ? toFloat(arg(L, 12)) : ova->ovl;
    } else if (form == 2) {
        const int count = toInt(lua_tonumber(L, 1));
        if (count != 29 && count != 30) raise(L, kParamValue);
        double v[30];
        lenientValues(L, 2, v, count);
        pointHead(v, &p, ova);
        setExAxis(&p, v + 17);
        ova->oacc = count == 30 ? toFloat(v[29]) : ova->ovl;
        p.pos.isAxisPos = 0;
        *chain = false;
    } else if (form == 1) {
        teachingPoint(L, pointName(L, 1), &p);
        ova->ovl = ova->oacc = 100;
    } else {
        raise(L, kNumParam);
    }
}

const ResultMap kPtpResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_MODIFY_TP_OVER),
                                luaCode(LUA_E_JOINT_CMD_POINT), luaCode(LUA_E_CMD_FAILURE), 0}};
const ResultMap kLinResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE),
                                luaCode(LUA_E_MOVEL_POINT), 0, 0}};
const ResultMap kArcResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE),
                                luaCode(LUA_E_MOVEC_MIDDLE_POINT), luaCode(LUA_E_MOVEC_TARGET_POINT), 0}};

DYNAMIC jointDynamic(const MovePoint &p)
{
    DYNAMIC dyn = {};
    dyn.velJoint = p.vel;
    dyn.accJoints = p.acc;
    return dyn;
}

}  // namespace

int MoveJ(lua_State *L)
{
    if (gates(L, "MoveJ Check All Error Failed")) return jogCycleResult(L);
    const int line = CurrentLine(L);
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    float blend = 0;
    bool chain = true;
    readMoveJ(L, lua_gettop(L), &p, &ova, &blend, &chain);
    refusePercents(L, p.vel, p.acc);
    if (chain && offsetChain(&p, kGlobalModes123)) refreshJoints(L, &p.pos, p.exAxis);
    const bool wait = blendWaits(L, &blend);
    const DYNAMIC dyn = jointDynamic(p);
    issueLoop(L, wait ? 1000 : 10000, kPtpResults,
              [&] { return luaMotionServices().ptp(0, 1, p.pos, p.exAxis, dyn, ova, blend, line); });
    if (wait) positionWait(L);
    return finish(L, "MoveJ Get Some Error In Motion");
}

// ---- MoveL ------------------------------------------------------------------

namespace {

// The named-point form: the point comes from the seam search or the conveyor.
// actualExAxis false (the simulated move) keeps the external axes at 0.
void namedPoint(lua_State *L, int n, int line, MovePoint *p, SPEED_ACC_SCALE *ova, float *blend,
                bool actualExAxis)
{
    const char *name = pointName(L, 1);
    arg(L, 2);  // tool and work piece must be numbers; the point brings its own
    arg(L, 3);
    const float speed = toFloat(arg(L, 4));
    const float acc = toFloat(arg(L, 5));
    const float ovlArg = toFloat(arg(L, 6));
    *blend = toFloat(arg(L, 7));
    const uint8_t recordFlag = toFlag(arg(L, 8));
    const uint8_t plateType = toFlag(arg(L, 9));
    uint8_t trackType = 0;
    double trackOffset[6] = {0, 0, 0, 0, 0, 0};
    float oacc = ovlArg;
    if (n == 10) oacc = toFloat(arg(L, 10));
    if (n == 16) {
        trackType = toFlag(arg(L, 10));
        flatValues(L, 11, trackOffset, 6);
    }
    ROBPOS point = {};
    float ovl = ovlArg;
    if (strcmp(name, "seamPos") == 0) {
        jmcStartPointInBase(&point, trackType, trackOffset);
        if (actualExAxis) jmcGetExAxisActualPos(p->exAxis.exAxisPos);
        if (jmcWeldTrackingRecordOnOff(recordFlag, line) == -1) raise(L, kParamValue);
        if (jmcSetWeldPlateType(plateType) == -1) raise(L, kParamValue);
    } else if (strcmp(name, "cvrCatchPoint") == 0) {
        jmcCatchPointInBase(&point, speed, &ovl);
    } else if (strcmp(name, "cvrRaisePoint") == 0) {
        jmcRaisePointInBase(&point, speed, &ovl);
    } else {
        raise(L, kParamValue);
    }
    p->pos = point;
    p->pos.isAxisPos = 0;
    p->pos.config = 0;
    p->pos.aux1 = p->pos.aux2 = p->pos.aux3 = 0;
    p->vel = speed;
    p->acc = acc;
    ova->ovl = ovl;
    ova->oacc = oacc;
}

}  // namespace

namespace {

// The argument forms of MoveL, read from the first form arguments.
void readMoveL(lua_State *L, int form, int line, MovePoint *pt, SPEED_ACC_SCALE *ova, float *blend,
               uint8_t *searchFlag, bool *chain, bool actualExAxis)
{
    MovePoint &p = *pt;
    *chain = true;  // the packed and named-point forms bypass the offsets
    if (form == 30 || form == 31) {
        double v[30];
        flatValues(L, 1, v, 30);
        pointHead(v, &p, ova);
        *blend = toFloat(v[17]);
        setExAxis(&p, v + 18);
        *searchFlag = toFlag(v[22]);
        setOffset(&p, v[23], v + 24);
        ova->oacc = form == 31 ? toFloat(arg(L, 31)) : ova->ovl;
    } else if (form == 12 || form == 13) {
        const int tables[] = {1, 2, 9, 12};
        requireTables(L, tables, 4);
        tableHead(L, &p, ova);
        *blend = toFloat(arg(L, 8));
        double ex[4];
        tableNumbers(L, 9, ex, 4);
        setExAxis(&p, ex);
        *searchFlag = toFlag(arg(L, 10));
        const double flag = arg(L, 11);
        double off[6];
        tableNumbers(L, 12, off, 6);
        setOffset(&p, flag, off);
        ova->oacc = form == 13 ? toFloat(arg(L, 13)) : ova->ovl;
    } else if (form == 2) {
        luaL_len(L, 2);  // a value without a length raises the standard error
        const int count = toInt(lua_tonumber(L, 1));
        if (count != 30 && count != 31) raise(L, kParamValue);
        double v[31];
        lenientValues(L, 2, v, count);
        pointHead(v, &p, ova);
        *blend = toFloat(v[17]);
        setExAxis(&p, v + 18);
        ova->oacc = count == 31 ? toFloat(v[30]) : ova->ovl;
        *chain = false;
    } else if (form == 1) {
        teachingPoint(L, pointName(L, 1), &p);
        ova->ovl = ova->oacc = 100;
    } else if (form == 9 || form == 10 || form == 16) {
        namedPoint(L, form, line, &p, ova, blend, actualExAxis);
        *chain = false;
    } else {
        raise(L, kNumParam);
    }
    p.pos.isAxisPos = 0;
}

// The offset chain of a linear move with the wire-search offset and the
// search-line bookkeeping: search flag 1 remembers the line, 2 and 3 use it.
void lineOffsets(lua_State *L, MovePoint *pt, int *line, uint8_t searchFlag)
{
    MovePoint &p = *pt;
    bool shifted = offsetChain(&p, kGlobalModes123);
    if (searchFlag == 1) s_wsmvl_line = *line;
    if (searchFlag == 2 || searchFlag == 3) *line = s_wsmvl_line;
    uint8_t searching = 0, found = 0;
    double wsOffset[6] = {0, 0, 0, 0, 0, 0};
    jmcGetWireSearchStartEnd(&searching);
    WireSearchGetOffset(&found, wsOffset);
    if (searching == 1 && found == 1) {
        Write_Log(LOG_INFO, "line wsoffset:%lf,%lf,%lf,%lf,%lf,%lf", wsOffset[0], wsOffset[1], wsOffset[2],
                  wsOffset[3], wsOffset[4], wsOffset[5]);
        float *target[6] = {&p.pos.a1, &p.pos.a2, &p.pos.a3, &p.pos.a4, &p.pos.a5, &p.pos.a6};
        for (int i = 0; i < 6; i++) *target[i] = toFloat(*target[i] + wsOffset[i]);
        shifted = true;
    }
    if (shifted) refreshJoints(L, &p.pos, p.exAxis);
}

DYNAMIC cartDynamic(const MovePoint &p)
{
    DYNAMIC dyn = {};
    dyn.vel = p.vel;
    dyn.acc = p.acc;
    return dyn;
}

}  // namespace

int MoveL(lua_State *L)
{
    if (gates(L, "MoveL Check All Error Failed")) return jogCycleResult(L);
    int line = CurrentLine(L);
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    float blend = 0;
    uint8_t searchFlag = 0;
    bool chain = true;
    readMoveL(L, lua_gettop(L), line, &p, &ova, &blend, &searchFlag, &chain, true);
    refusePercents(L, p.vel, p.acc);
    if (chain) lineOffsets(L, &p, &line, searchFlag);
    const bool wait = blendWaits(L, &blend);
    const DYNAMIC dyn = cartDynamic(p);
    uint8_t turns[4] = {0, 0, 0, 0};
    issueLoop(L, 1000, kLinResults, [&] {
        return luaMotionServices().lin(0, 1, p.pos, p.exAxis, dyn, ova, blend, searchFlag, 0, 0, 0, 0, turns,
                                       line);
    });
    uint8_t searching = 0;
    jmcGetWireSearchStartEnd(&searching);
    if (searching == 1) g_luaMotionSearchFlag = searchFlag;
    if (wait) positionWait(L);
    return finish(L, "MoveL Get Some Error In Motion");
}

// ---- MoveC and Circle ---------------------------------------------------------

namespace {

// Both counts of a packed two-point form must be 20; a table whose count is
// right is read before the error.
void packedTwoPoints(lua_State *L, MovePoint *p1, MovePoint *p2)
{
    const int count1 = toInt(lua_tonumber(L, 1));
    if (count1 == 20) packedPoint(L, 2, p1);
    const int count2 = toInt(lua_tonumber(L, 3));
    if (count2 == 20) packedPoint(L, 4, p2);
    if (count1 != 20 || count2 != 20) raise(L, kParamValue);
}

// Two point names: refused only when neither is a string; a number is
// looked up under its text.
void teachingTwoPoints(lua_State *L, MovePoint *p1, MovePoint *p2)
{
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 2) != LUA_TSTRING) raise(L, kParamValue);
    const char *name1 = luaL_checkstring(L, 1);
    const char *name2 = luaL_checkstring(L, 2);
    teachingPoint(L, name1, p1);
    teachingPoint(L, name2, p2);
}

// Per-point table form of MoveC and of the circle with offsets per point:
// positions 1 to 18.
void tableTwoPointsWithOffsets(lua_State *L, MovePoint *p1, MovePoint *p2)
{
    const int tables[] = {1, 2, 7, 9, 10, 11, 16, 18};
    requireTables(L, tables, 8);
    double off[6];
    tablePoint(L, 1, p1);
    const double flag1 = arg(L, 8);
    tableNumbers(L, 9, off, 6);
    setOffset(p1, flag1, off);
    tablePoint(L, 10, p2);
    const double flag2 = arg(L, 17);
    tableNumbers(L, 18, off, 6);
    setOffset(p2, flag2, off);
}

}  // namespace

namespace {

// The argument forms of MoveC, read from the first form arguments; packed
// tells the caller which form it was.
void readMoveC(lua_State *L, int form, MovePoint *p1, MovePoint *p2, SPEED_ACC_SCALE *ova, float *blend,
               bool *packed)
{
    *packed = false;
    if (form == 56 || form == 57) {
        double off[6];
        flatPoint(L, 1, p1);
        flatValues(L, 22, off, 6);
        setOffset(p1, arg(L, 21), off);
        flatPoint(L, 28, p2);
        flatValues(L, 49, off, 6);
        setOffset(p2, arg(L, 48), off);
        ova->ovl = toFloat(arg(L, 55));
        *blend = toFloat(arg(L, 56));
        ova->oacc = form == 57 ? toFloat(arg(L, 57)) : ova->ovl;
    } else if (form == 20 || form == 21) {
        tableTwoPointsWithOffsets(L, p1, p2);
        ova->ovl = toFloat(arg(L, 19));
        *blend = toFloat(arg(L, 20));
        ova->oacc = form == 21 ? toFloat(arg(L, 21)) : ova->ovl;
    } else if (form == 4) {
        packedTwoPoints(L, p1, p2);
        *packed = true;
    } else if (form == 2) {
        teachingTwoPoints(L, p1, p2);
        ova->ovl = ova->oacc = 100;
    } else {
        raise(L, kNumParam);
    }
}

// The offset chain of both arc points (left out with chain false) and the
// joint refresh when either moved.
void arcOffsets(lua_State *L, MovePoint *p1, MovePoint *p2, bool chain)
{
    const bool shifted1 = chain && offsetChain(p1, kGlobalModes12);
    const bool shifted2 = chain && offsetChain(p2, kGlobalModes12);
    logArcPoint("arc path point cart:%f,%f,%f,%f,%f,%f", p1->pos, false);
    if (shifted1 || shifted2) {
        MovePoint *const both[] = {p1, p2};
        refreshPoints(L, both, 2);
    }
}

DYNAMIC arcDynamic(const MovePoint &end)
{
    DYNAMIC dyn = {};
    dyn.velOri = end.vel;
    dyn.accOri = end.acc;
    return dyn;
}

}  // namespace

int MoveC(lua_State *L)
{
    if (gates(L, "MoveC Check All Error Failed")) return jogCycleResult(L);
    const int line = CurrentLine(L);
    MovePoint p1 = {}, p2 = {};
    SPEED_ACC_SCALE ova = {};
    float blend = 0;
    bool packed = false;
    readMoveC(L, lua_gettop(L), &p1, &p2, &ova, &blend, &packed);
    refusePercents(L, p2.vel, p2.acc);  // the target's pair is the arc's
    if (packed) {
        logArcPoint("arc:%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", p1.pos, true);
        logArcPoint("arc:%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", p2.pos, true);
    }
    arcOffsets(L, &p1, &p2, true);
    const bool wait = blendWaits(L, &blend);
    const DYNAMIC dyn = arcDynamic(p2);
    issueLoop(L, 1000, kArcResults,
              [&] { return luaMotionServices().arc(0, p1.pos, p1.exAxis, p2.pos, p2.exAxis, dyn, ova, blend, line); });
    if (wait) positionWait(L);
    return finish(L, "MoveC Get Some Error In Motion");
}

int Circle(lua_State *L)
{
    if (gates(L, "Circle Check All Error Failed")) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    MovePoint p1 = {}, p2 = {};
    SPEED_ACC_SCALE ova = {};
    if (n == 48 || n == 49) {
        flatPoint(L, 1, &p1);
        flatPoint(L, 21, &p2);
        ova.ovl = toFloat(arg(L, 41));
        double off[6];
        flatValues(L, 43, off, 6);
        const double flag = arg(L, 42);
        setOffset(&p1, flag, off);
        setOffset(&p2, flag, off);
        ova.oacc = n == 49 ? toFloat(arg(L, 49)) : ova.ovl;
    } else if (n == 17 || n == 18) {
        const int tables[] = {1, 2, 7, 8, 9, 14, 17};
        requireTables(L, tables, 7);
        tablePoint(L, 1, &p1);
        tablePoint(L, 8, &p2);
        ova.ovl = toFloat(arg(L, 15));
        const double flag = arg(L, 16);
        double off[6];
        tableNumbers(L, 17, off, 6);
        setOffset(&p1, flag, off);
        setOffset(&p2, flag, off);
        ova.oacc = n == 18 ? toFloat(arg(L, 18)) : ova.ovl;
    } else if (n == 19 || n == 20) {
        tableTwoPointsWithOffsets(L, &p1, &p2);
        ova.ovl = toFloat(arg(L, 19));
        ova.oacc = n == 20 ? toFloat(arg(L, 20)) : ova.ovl;
    } else if (n == 4) {
        packedTwoPoints(L, &p1, &p2);
        p1.acc = p2.acc = 50;  // the packed circle ignores entry 16
    } else if (n == 2) {
        teachingTwoPoints(L, &p1, &p2);
        ova.ovl = ova.oacc = 100;
    } else {
        raise(L, kNumParam);
    }
    refusePercents(L, p2.vel, p2.acc);  // the second point's pair is the circle's

    const bool shifted1 = offsetChain(&p1, kGlobalModes12);
    const bool shifted2 = offsetChain(&p2, kGlobalModes12);
    if (shifted1 || shifted2) {
        MovePoint *const both[] = {&p1, &p2};
        refreshPoints(L, both, 2);
    }
    Write_Log(LOG_DEBUG, "Circle point1 :%lf, %lf, %lf, %lf, %lf, %lf", p1.pos.a1, p1.pos.a2, p1.pos.a3,
              p1.pos.a4, p1.pos.a5, p1.pos.a6);
    Write_Log(LOG_DEBUG, "Circle point2 :%lf, %lf, %lf, %lf, %lf, %lf", p2.pos.a1, p2.pos.a2, p2.pos.a3,
              p2.pos.a4, p2.pos.a5, p2.pos.a6);
    DYNAMIC dyn = {};
    dyn.velOri = p2.vel;
    dyn.accOri = p2.acc;
    const ROBPOS none = {};
    const EXAXIS_POS noAxes = {};
    const ResultMap map = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE),
                            luaCode(LUA_E_CIRCLE_MIDDLE_POINT1), luaCode(LUA_E_CIRCLE_MIDDLE_POINT2),
                            luaCode(LUA_E_CIRCLE_MIDDLE_POINT3)}};
    issueLoop(L, 1000, map, [&] {
        return luaMotionServices().circle(p1.pos, p1.exAxis, p2.pos, p2.exAxis, none, noAxes, dyn, ova, line);
    });
    positionWait(L);
    return finish(L, "CirCle Get Some Error In Motion");
}

// ---- SimMoveJ, SimMoveL, SimMoveC --------------------------------------------
//
// The simulated twins read the twin's forms followed by simFlag: 0 queues a
// real move, 1 starts a simulated sequence, 2 adds to it and 3 ends it and
// has the whole sequence planned. Simulated requests go to the simulation
// queue, so nothing moves.

namespace {

std::atomic<LuaSimPlanCheck> s_simPlanCheck{jmcSimPlanErrorBack};

// One accepted argument count: the twin's form it holds and the position of
// simFlag (0: none, the move is real).
struct SimForm {
    int count;
    int form;
    int flagAt;
};

// The form of count n, or 3 when the count is not accepted.
const SimForm &simForm(lua_State *L, const SimForm *forms, int size, int n)
{
    for (int i = 0; i < size; i++)
        if (forms[i].count == n) return forms[i];
    raise(L, kNumParam);
}

// simFlag from its argument (a missing one raises Lua's argument error); a
// real move passes the twin's safety-stop, fault and enable gates first.
uint8_t simFlagOf(lua_State *L, const SimForm &f, const char *twinText)
{
    const uint8_t simFlag = f.flagAt ? toFlag(arg(L, f.flagAt)) : 0;
    if (simFlag == 0) gates(L, twinText, false);
    else refuseNonFinite(L);
    return simFlag;
}

// A simulated request waits for room in the simulation queue, a real one
// for room in the motion queue.
QueueFullTest simQueue(uint8_t simFlag) { return simFlag == 0 ? nullptr : jmcSimqIsFull; }

// The end of a sequence plans every queued request; the first error raises.
int simFinish(lua_State *L, uint8_t simFlag)
{
    if (simFlag == 3) {
        const ResultMap planResults = {{luaCode(LUA_E_MODIFY_TP_OVER), luaCode(LUA_E_JOINT_CONFIG_CHANGE),
                                        luaCode(LUA_E_UNABLE_REACH_POS), luaCode(LUA_E_CMD_STRANGE_POSE),
                                        luaCode(LUA_E_WEAVE_POINT_DISTANCE_SMALL), kParamValue,
                                        luaCode(LUA_E_ARC_POINT_DISTANCE_SMALL)}};
        const int code = planResults.code(s_simPlanCheck.load()());
        if (code != 0) raise(L, code);
    }
    lua_pushnumber(L, 1);
    return 1;
}

const SimForm kSimJForms[] = {{29, 29, 0}, {30, 30, 0}, {31, 30, 31}, {11, 11, 12},
                              {12, 11, 12}, {13, 12, 13}, {3, 2, 3},   {2, 1, 2}};
const SimForm kSimLForms[] = {{9, 9, 10},   {10, 9, 10},  {11, 10, 11}, {17, 16, 17}, {30, 30, 31}, {31, 30, 31},
                              {32, 31, 32}, {12, 12, 13}, {13, 12, 13}, {14, 13, 14}, {3, 2, 3},    {2, 1, 2}};
const SimForm kSimCForms[] = {{56, 56, 57}, {57, 56, 57}, {58, 57, 58}, {20, 20, 21},
                              {21, 20, 21}, {22, 21, 22}, {5, 4, 5},    {3, 2, 3}};

}  // namespace

void luaSimPlanSetCheck(LuaSimPlanCheck check) { s_simPlanCheck = check ? check : jmcSimPlanErrorBack; }

int SimMoveJ(lua_State *L)
{
    if (jogCycleOn()) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const SimForm &f = simForm(L, kSimJForms, 8, lua_gettop(L));
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    float blend = 0;
    bool chain = true;
    readMoveJ(L, f.form, &p, &ova, &blend, &chain);
    const uint8_t simFlag = simFlagOf(L, f, "MoveJ Check All Error Failed");
    if (simFlag == 0) refusePercents(L, p.vel, p.acc);
    if (chain && offsetChain(&p, kGlobalModes123)) refreshJoints(L, &p.pos, p.exAxis);
    const DYNAMIC dyn = jointDynamic(p);
    issueLoop(
        L, 10000, kPtpResults,
        [&] { return luaMotionServices().ptp(simFlag, 1, p.pos, p.exAxis, dyn, ova, blend, line); },
        simQueue(simFlag));
    return simFinish(L, simFlag);
}

int SimMoveL(lua_State *L)
{
    if (jogCycleOn()) return jogCycleResult(L);
    int line = CurrentLine(L);
    const SimForm &f = simForm(L, kSimLForms, 12, lua_gettop(L));
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    float blend = 0;
    uint8_t searchFlag = 0;
    bool chain = true;
    readMoveL(L, f.form, line, &p, &ova, &blend, &searchFlag, &chain, false);
    const uint8_t simFlag = simFlagOf(L, f, "MoveL Check All Error Failed");
    if (simFlag == 0) refusePercents(L, p.vel, p.acc);
    if (chain) lineOffsets(L, &p, &line, searchFlag);
    const DYNAMIC dyn = cartDynamic(p);
    uint8_t turns[4] = {0, 0, 0, 0};
    issueLoop(
        L, 1000, kLinResults,
        [&] {
            return luaMotionServices().lin(simFlag, 1, p.pos, p.exAxis, dyn, ova, blend, searchFlag, 0, 0, 0, 0,
                                           turns, line);
        },
        simQueue(simFlag));
    return simFinish(L, simFlag);
}

int SimMoveC(lua_State *L)
{
    if (jogCycleOn()) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const SimForm &f = simForm(L, kSimCForms, 8, lua_gettop(L));
    MovePoint p1 = {}, p2 = {};
    SPEED_ACC_SCALE ova = {};
    float blend = 0;
    bool packed = false;
    readMoveC(L, f.form, &p1, &p2, &ova, &blend, &packed);
    const uint8_t simFlag = simFlagOf(L, f, "MoveC Check All Error Failed");
    if (simFlag == 0) refusePercents(L, p2.vel, p2.acc);
    arcOffsets(L, &p1, &p2, !packed);
    const DYNAMIC dyn = arcDynamic(p2);
    issueLoop(
        L, 1000, kArcResults,
        [&] {
            return luaMotionServices().arc(simFlag, p1.pos, p1.exAxis, p2.pos, p2.exAxis, dyn, ova, blend, line);
        },
        simQueue(simFlag));
    return simFinish(L, simFlag);
}
