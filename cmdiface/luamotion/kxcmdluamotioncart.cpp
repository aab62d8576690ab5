// Single-request moves beside the joint, linear and circular ones: MoveCart
// (a joint move to a pose solved here), dmpMotion (a dynamic movement
// primitive towards a target) and unifCircle (a uniform circle at a pose).

#include <lua5.2/lua.hpp>

#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"

using namespace luamotion;

namespace {

const ResultMap kMoveCartResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_MODIFY_TP_OVER),
                                     luaCode(LUA_E_JOINT_CMD_POINT), luaCode(LUA_E_CMD_FAILURE)}};
const ResultMap kDmpResults = {
    {luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE), luaCode(LUA_E_DMP_CMD_POINT)}};
const ResultMap kUnifCircleResults = {
    {luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE), luaCode(LUA_E_UNIFCIRCLE_CMD_POINT)}};

// Joints from the table at 1, pose from the table at 2, tool and work piece
// from the numbers at 3 and 4.
ROBPOS jointsPoseTarget(lua_State *L)
{
    // One flat record that setJointsPose splits up: 0 to 5 hold the joints, 6 to 11 the pose, 12
    // the tool and 13 the work piece. The order of the reads below has to keep to this layout.
    double v[14];
    tableNumbers(L, 1, v, 6);
    tableNumbers(L, 2, v + 6, 6);
    v[12] = arg(L, 3);
    v[13] = arg(L, 4);
    ROBPOS pos = {};
    setJointsPose(&pos, v);
    return pos;
}

}  // namespace

// The pose is solved to joints once, before anything is issued, so an unreachable target raises
// here and never gets to the motion queue. The joint-move builder then receives one record holding
// both the solved joints and the requested pose.
int MoveCart(lua_State *L)
{
    static const char kText[] = "MoveCart Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    if (n < 7) raise(L, luaCode(LUA_E_NUM_PARAM));
    double pose[6];
    tableNumbers(L, 1, pose, 6);
    const int tool = toInt(arg(L, 2));
    const int user = toInt(arg(L, 3));
    DYNAMIC dyn = {};
    dyn.velJoint = toFloat(arg(L, 4));
    dyn.accJoints = toFloat(arg(L, 5));
    SPEED_ACC_SCALE ova = {};
    ova.ovl = toFloat(arg(L, 6));
    float blend = toFloat(arg(L, 7));
    // Only exactly 8 or 9 arguments bring a configuration and an oacc.
    int config = -1;
    // The default follows the velocity scale and must stand before the overwrite below. With ovl
    // 30, eight arguments leave oacc at 30 and a ninth of 60 makes it 60; ten arguments pass the
    // count check, but leave config at -1 and oacc at 30.
    ova.oacc = ova.ovl;
    if (n == 8 || n == 9) config = toInt(arg(L, 8));
    if (n == 9) ova.oacc = toFloat(arg(L, 9));
    refusePercents(L, dyn.velJoint, dyn.accJoints);

    ROBCARTPOS cart = {};
    cart.x = toFloat(pose[0]), cart.y = toFloat(pose[1]), cart.z = toFloat(pose[2]);
    cart.a = toFloat(pose[3]), cart.b = toFloat(pose[4]), cart.c = toFloat(pose[5]);
    cart.config = config;
    ROBPOS target = {};
    const int r = luaMotionServices().inverseKin(0, cart, &target);
    if (r == -1) raise(L, luaCode(LUA_E_UNABLE_REACH_POS));
    if (r == -2) raise(L, luaCode(LUA_E_STRANGE_POSE));
    // Must come after the solve: target now carries the solved joints, and this adds the pose they
    // were solved for. Tool, work piece and config are filled in separately.
    setPose(&target, cart);
    target.isAxisPos = 1;
    target.toolNum = tool;
    target.workPieceNum = user;
    target.config = config;
    target.aux1 = target.aux2 = target.aux3 = 0;

    // A negative blend other than -1 is refused as the joint move refuses it.
    const bool wait = blendWaits(L, &blend);
    // Must follow blendWaits, which takes blend by address: the lambda below captures by reference
    // and hands on whatever value blend has by then.
    const EXAXIS_POS noAxes = {};
    issueLoop(L, 10000, kMoveCartResults, [&] {
        if (wait) {
            Write_Log(LOG_DEBUG, "movecart cart:%lf,%lf,%lf,%lf,%lf,%lf", target.a1, target.a2, target.a3,
                      target.a4, target.a5, target.a6);
            Write_Log(LOG_DEBUG, "movecart joint:%lf,%lf,%lf,%lf,%lf,%lf", target.j1, target.j2, target.j3,
                      target.j4, target.j5, target.j6);
        }
        return luaMotionServices().ptp(0, 1, target, noAxes, dyn, ova, blend, line);
    });
    // A blended move returns without waiting for the arm, so the script can queue its successor in
    // time; only a waiting move also checks here for faults raised during the motion.
    if (wait) {
        positionWait(L);
        faultCheck(L, "MoveCart Get Some Error In Motion");
    }
    return finish(L, kText);
}

// This move has no blend argument, so it always waits for the arm and then checks for faults.
// Returning 0 tells Lua that there are no result values.
int dmpMotion(lua_State *L)
{
    static const char kText[] = "dmpMotion Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    if (n != 8 && n != 9) raise(L, luaCode(LUA_E_NUM_PARAM));
    // Arguments 1, 2 and 8 (joints, pose, external axes) are checked together, before any of them
    // is read.
    const int tables[] = {1, 2, 8};
    requireTables(L, tables, 3);
    ROBPOS target = jointsPoseTarget(L);
    target.isAxisPos = 0;
    DYNAMIC dyn = {};
    dyn.vel = toFloat(arg(L, 5));
    dyn.acc = toFloat(arg(L, 6));
    SPEED_ACC_SCALE ova = {};
    ova.ovl = toFloat(arg(L, 7));
    double ex[4];
    tableNumbers(L, 8, ex, 4);
    EXAXIS_POS exAxis = {};
    for (int i = 0; i < 4; i++) exAxis.exAxisPos[i] = ex[i];
    // Unlike MoveCart, the default here is a fixed 50 and does not follow ovl: eight arguments
    // with ovl 30 still give oacc 50.
    ova.oacc = n == 9 ? toFloat(arg(L, 9)) : 50;
    refusePercents(L, dyn.vel, dyn.acc);

    issueLoop(L, 10000, kDmpResults, [&] { return luaMotionServices().dmp(target, exAxis, dyn, ova, line); });
    positionWait(L);
    faultCheck(L, kText);
    return 0;
}

// Returns once the request is issued, with no wait for the arm and no fault check after the
// motion.
int unifCircle(lua_State *L)
{
    if (gates(L, nullptr)) return jogCycleResult(L);
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 6) raise(L, luaCode(LUA_E_NUM_PARAM));
    ROBPOS target = jointsPoseTarget(L);
    target.isAxisPos = 0;
    const double radius = arg(L, 5);
    const double angvel = arg(L, 6);
    const EXAXIS_POS noAxes = {};
    // The script gives no velocity or acceleration percentages, so this stays zero and no percent
    // check is made; radius and angvel describe the motion.
    const DYNAMIC noSpeeds = {};
    issueLoop(L, 10000, kUnifCircleResults, [&] {
        return luaMotionServices().unifCircle(target, noAxes, noSpeeds, radius, angvel, line);
    });
    return finish(L, nullptr);
}
