// The spline blocks: SplineStart / SplineEnd around joint, linear and
// circular spline points, and NewSplineStart / NewSplineEnd around
// new-spline points. The block switches wait until the robot stands still
// (drag mode does not count); the block mode lives in the motion controller.

#include <lua5.2/lua.hpp>

#include <atomic>

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/planning/jmcadvancemath.h"

using namespace luamotion;

namespace {

constexpr unsigned kBlockPollUs = 10000;

// A refused spline joint point: every nonzero answer counts as -1.
const ResultMap kSplinePtpResults = {{luaCode(LUA_E_PARAM_VALUE)}};
const ResultMap kSplineLinResults = {
    {luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE), luaCode(LUA_E_MOVEL_POINT)}};
const ResultMap kSplineArcResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE),
                                      luaCode(LUA_E_MOVEC_MIDDLE_POINT), luaCode(LUA_E_MOVEC_TARGET_POINT)}};
const ResultMap kNewSplinePointResults = {
    {luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE), luaCode(LUA_E_SPL_CMD_POINT)}};

// The spline block's own requests: those its points queued after it opened.
// Each point notes the number of its request, from whichever connection or
// program it came; the closing switch judges the last one, so a move that
// another client queued meanwhile never decides the block's answer.
std::atomic<uint64_t> s_queuedBeforeBlock{0};
std::atomic<uint64_t> s_blockLastRequest{0};

// After a point's issue: the request this thread queued, if it came after
// the block opened.
void noteBlockRequest(void)
{
    const uint64_t mine = jmcMoveLastIssuedHere();
    if (mine > s_queuedBeforeBlock.load()) s_blockLastRequest = mine;
}

// Both block switches: optional safety-stop check, jog check, current line,
// the wait, then the switch; a refusal (any nonzero answer of the spline
// block, -1 of the new-spline block) raises 4. The opening switch waits for
// the arm to stand idle; the closing switch switches once the block's motion
// has been carried out and the arm stands at its last point, whatever
// another client queued meanwhile: when its last request was cut instead, it
// raises as a cut blocking move does.
template <typename Switch>
int blockSwitch(lua_State *L, bool opens, bool checkStop, Switch sw)
{
    if (checkStop && IsStopInputHeld()) raise(L, luaCode(LUA_E_SAFETY_STOP));
    if (jogCycleOn()) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const uint64_t blockLast = s_blockLastRequest.load();
    // The closing switch of a block whose points queued waits for its own
    // last point alone: the arm standing there, not the rest of a planner
    // that another client's move keeps busy. The planner rests while the
    // drives still trail the last set-point: the block has ended once the
    // arm stands there.
    if (opens || blockLast == 0)
        luaStrictIdleWait(L, kBlockPollUs);
    else
        arrivalWait(L, blockLast);
    if (sw(line)) raise(L, luaCode(LUA_E_PARAM_VALUE));
    // A closed block's points are done with: a later closing switch with no
    // points of its own waits for the idle arm, not for this block's last.
    // Only this block's record is forgotten: another client may have opened
    // its block and queued its points while this switch waited for the arm,
    // and its closing switch waits for its own last point.
    if (opens) {
        s_queuedBeforeBlock = jmcMoveLastIssued();
        s_blockLastRequest = 0;
    } else {
        uint64_t own = blockLast;
        s_blockLastRequest.compare_exchange_strong(own, 0);
    }
    lua_pushnumber(L, 1);
    return 1;
}

// Joints, pose, tool and work piece from v, speed and acceleration after them.
void pointFrom(const double *v, MovePoint *p)
{
    setJointsPose(&p->pos, v);
    p->vel = toFloat(v[14]);
    p->acc = toFloat(v[15]);
}

// The table forms of the spline points: table J, table P, tool, user, vel,
// acc, ovl (positions 1 to 7).
void tablePointHead(lua_State *L, MovePoint *p, SPEED_ACC_SCALE *ova)
{
    const int tables[] = {1, 2};
    requireTables(L, tables, 2);
    double v[16];
    tableNumbers(L, 1, v, 6);
    tableNumbers(L, 2, v + 6, 6);
    for (int i = 12; i < 16; i++) v[i] = arg(L, i - 9);
    pointFrom(v, p);
    ova->ovl = toFloat(arg(L, 7));
}

}  // namespace

void luaSplineBlockForget(void)
{
    s_queuedBeforeBlock = 0;
    s_blockLastRequest = 0;
    jmcNewSplineBlockSetRefused(false);
}

int SplineStart(lua_State *L)
{
    return blockSwitch(L, true, true, [](int line) { return luaMotionServices().splineStartEnd(1, line) != 0; });
}

int SplineEnd(lua_State *L)
{
    return blockSwitch(L, false, false, [](int line) { return luaMotionServices().splineStartEnd(0, line) != 0; });
}

int SplinePTP(lua_State *L)
{
    static const char kText[] = "SplinePTP Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    if (n == 17 || n == 18) {
        double v[18];
        flatValues(L, 1, v, n);
        pointFrom(v, &p);
        ova.ovl = toFloat(v[16]);
        ova.oacc = n == 18 ? toFloat(v[17]) : 50;
    } else if (n == 7 || n == 8) {
        tablePointHead(L, &p, &ova);
        ova.oacc = n == 8 ? toFloat(arg(L, 8)) : 50;
    } else if (n == 1) {
        teachingPoint(L, pointName(L, 1), &p);
        ova.ovl = ova.oacc = 100;
    } else {
        raise(L, luaCode(LUA_E_NUM_PARAM));
    }
    p.pos.isAxisPos = 1;
    refusePercents(L, p.vel, p.acc);
    DYNAMIC dyn = {};
    dyn.velJoint = p.vel;
    dyn.accJoints = p.acc;
    issueLoop(L, 1000, kSplinePtpResults,
              [&] { return luaMotionServices().splinePtp(p.pos, dyn, ova, line, 0) != 0 ? -1 : 0; });
    noteBlockRequest();
    return finish(L, kText);
}

int SplineLINE(lua_State *L)
{
    static const char kText[] = "SplineLine Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    if (n != 17 && n != 18) raise(L, luaCode(LUA_E_NUM_PARAM));
    double v[18];
    lenientArgs(L, 1, v, n);
    MovePoint p = {};
    pointFrom(v, &p);
    p.pos.isAxisPos = 0;
    SPEED_ACC_SCALE ova = {};
    ova.ovl = toFloat(v[16]);
    ova.oacc = n == 18 ? toFloat(v[17]) : ova.ovl;
    refusePercents(L, p.vel, p.acc);
    DYNAMIC dyn = {};
    dyn.vel = p.vel;
    dyn.acc = p.acc;
    issueLoop(L, 1000, kSplineLinResults, [&] { return luaMotionServices().splineLin(p.pos, dyn, ova, line); });
    noteBlockRequest();
    return finish(L, kText);
}

int SplineCIRC(lua_State *L)
{
    static const char kText[] = "SplineArc Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    if (n != 33 && n != 34) raise(L, luaCode(LUA_E_NUM_PARAM));
    double v[34];
    lenientArgs(L, 1, v, n);
    MovePoint middle = {}, end = {};
    pointFrom(v, &middle);  // its speed and acceleration are not passed on
    pointFrom(v + 16, &end);
    SPEED_ACC_SCALE ova = {};
    ova.ovl = toFloat(v[32]);
    ova.oacc = n == 34 ? toFloat(v[33]) : ova.ovl;
    refusePercents(L, end.vel, end.acc);
    DYNAMIC dyn = {};
    dyn.velOri = end.vel;
    dyn.accOri = end.acc;
    issueLoop(L, 1000, kSplineArcResults,
              [&] { return luaMotionServices().splineArc(middle.pos, end.pos, dyn, ova, line); });
    noteBlockRequest();
    return finish(L, kText);
}

int NewSplineStart(lua_State *L)
{
    if (IsStopInputHeld()) raise(L, luaCode(LUA_E_SAFETY_STOP));
    if (jogCycleOn()) return jogCycleResult(L);
    if (lua_gettop(L) != 2) raise(L, luaCode(LUA_E_NUM_PARAM));
    const uint8_t ctlPoint = toFlag(arg(L, 1));
    const int averageTime = toInt(arg(L, 2));
    return blockSwitch(L, true, false, [&](int line) {
        // Its points queue without a controller start: a stop that still
        // stands from before the block (an emergency-stop input raises one
        // each cycle until its release is taken, past a reset made at once)
        // would cut every point. The block starts the controller as a move
        // does; a stop asked from here on cuts the block.
        jmcStart();
        return luaMotionServices().newSplineStartEnd(1, ctlPoint, averageTime, line) == -1;
    });
}

int NewSplineEnd(lua_State *L)
{
    return blockSwitch(L, false, false,
                       [](int line) { return luaMotionServices().newSplineStartEnd(0, 0, 0, line) == -1; });
}

int NewSplinePoint(lua_State *L)
{
    static const char kText[] = "NewSplinePoint Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    MovePoint p = {};
    SPEED_ACC_SCALE ova = {};
    float blendR = 0;
    uint8_t lastFlag = 0;
    if (n == 19) {
        double v[19];
        flatValues(L, 1, v, 19);
        pointFrom(v, &p);
        ova.ovl = toFloat(v[16]);
        blendR = toFloat(v[17]);
        lastFlag = toFlag(v[18]);
    } else if (n == 9) {
        tablePointHead(L, &p, &ova);
        blendR = toFloat(arg(L, 8));
        lastFlag = toFlag(arg(L, 9));
    } else {
        raise(L, luaCode(LUA_E_NUM_PARAM));
    }
    p.pos.isAxisPos = 0;
    ova.oacc = 50;
    refusePercents(L, p.vel, p.acc);
    DYNAMIC dyn = {};
    dyn.vel = p.vel;
    dyn.acc = p.acc;
    // A block refused on the way (another client's motion broke it) takes
    // no more points.
    if (jmcNewSplineBlockRefused()) raise(L, luaCode(LUA_E_SPL_CMD_POINT));
    // The new-spline points go to the queue without a controller start.
    for (bool room = false; !room;) issueLoopPass(L, 10000, &room, false);
    issueDone(L, kNewSplinePointResults.code(
                     luaMotionServices().newSplinePoint(p.pos, dyn, ova, blendR, lastFlag, line)));
    noteBlockRequest();
    return finish(L, kText);
}
