// StartJOG and the flat moves in the style of a PLC robot command:
// MoveLinear (linear to a pose), MoveDirect (joint move to a pose solved
// here) and MoveAxes (joint move to given joints). The three moves have a
// blending mode in place of a blend and no jog-cycle gate or offsets.

#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"

using namespace luamotion;

namespace {

const ResultMap kLinearResults = {
    {luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_STRANGE_POSE), luaCode(LUA_E_MOVEL_POINT)}};
const ResultMap kJointResults = {{luaCode(LUA_E_NOT_ADD_CMD_QUEUE), luaCode(LUA_E_CMD_FAILURE),
                                  luaCode(LUA_E_CMD_FAILURE), luaCode(LUA_E_CMD_FAILURE)}};

// The 23 values of MoveLinear and MoveDirect.
struct CartCommand {
    ROBCARTPOS pose;
    int toolNum;
    int workPieceNum;
    SPEED_ACC_SCALE ova;
    uint8_t blendingMode;
    float blend;  // the first blending parameter
    uint8_t shoulder, elbow, wrist, turnMode;
    uint8_t turns[4];
};

void readCartCommand(lua_State *L, CartCommand *c)
{
    double v[23];
    flatValues(L, 1, v, 23);
    c->pose = ROBCARTPOS{};
    c->pose.x = toFloat(v[0]), c->pose.y = toFloat(v[1]), c->pose.z = toFloat(v[2]);
    c->pose.a = toFloat(v[3]), c->pose.b = toFloat(v[4]), c->pose.c = toFloat(v[5]);
    c->toolNum = toInt(v[6]);
    c->workPieceNum = toInt(v[7]);
    c->ova.ovl = toFloat(v[8]);
    c->ova.oacc = toFloat(v[9]);
    c->blendingMode = toFlag(v[11]);  // v[10], the aborting mode, has no effect
    c->blend = toFloat(v[12]);
    c->shoulder = toFlag(v[14]), c->elbow = toFlag(v[15]), c->wrist = toFlag(v[16]);
    c->turnMode = toFlag(v[17]);
    for (int i = 0; i < 4; i++) c->turns[i] = toFlag(v[18 + i]);
    // v[22], the robot configuration, has no effect
}

// Joint moves: blending mode 0 issues with blend 0 at 1 ms polls and waits
// for the position; 2 and 3 blend by the first parameter at 10 ms polls.
int issueJointMove(lua_State *L, ROBPOS pos, SPEED_ACC_SCALE ova, uint8_t blendingMode, float blendParam,
                    int line, const char *text)
{
    if (blendingMode != 0 && blendingMode != 2 && blendingMode != 3) raise(L, luaCode(LUA_E_PARAM_VALUE));
    const bool wait = blendingMode == 0;
    const float blend = wait ? 0 : blendParam;
    const EXAXIS_POS noAxes = {};
    const DYNAMIC noSpeeds = {};
    issueLoop(L, wait ? 1000 : 10000, kJointResults,
              [&] { return luaMotionServices().ptp(0, 0, pos, noAxes, noSpeeds, ova, blend, line); });
    if (wait) positionWait(L);
    return finish(L, text);
}

}  // namespace

int StartJOG(lua_State *L)
{
    static const char kText[] = "StartJOG Check All Error Failed";
    if (gates(L, kText)) return jogCycleResult(L);
    jmcSetLineNumber(CurrentLine(L));
    if (lua_gettop(L) != 6) raise(L, luaCode(LUA_E_NUM_PARAM));
    double v[6];
    lenientArgs(L, 1, v, 6);
    JOG_CMD cmd = {};
    cmd.motionCmd = toFlag(v[0]);
    cmd.jointNum = toFlag(v[1]);
    cmd.direction = toFlag(v[2]);
    cmd.vel = toFloat(v[3]);
    cmd.acc = toFloat(v[4]);
    cmd.maxDistance = toFloat(v[5]);
    luaStrictIdleWait(L, 10000);
    // -2, an external axis that is not configured, still starts the jog cycle:
    // its first pass finds no jog and ends it.
    if (luaMotionServices().startJog(cmd) == -1) raise(L, luaCode(LUA_E_PARAM_VALUE));
    luaMotionServices().jogCycleStartStop(1);
    return finish(L, kText);
}

int MoveLinear(lua_State *L)
{
    static const char kText[] = "MoveLinear Check All Error Failed";
    gates(L, kText, false);
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 23) raise(L, luaCode(LUA_E_NUM_PARAM));
    CartCommand c;
    readCartCommand(L, &c);
    ROBPOS pos = {};
    setPose(&pos, c.pose);
    pos.toolNum = c.toolNum;
    pos.workPieceNum = c.workPieceNum;
    if (c.blendingMode != 0 && c.blendingMode != 3) raise(L, luaCode(LUA_E_PARAM_VALUE));
    const bool wait = c.blendingMode == 0;
    const float blend = wait ? 0 : c.blend;
    const EXAXIS_POS noAxes = {};
    const DYNAMIC noSpeeds = {};
    issueLoop(L, 1000, kLinearResults, [&] {
        return luaMotionServices().lin(0, 0, pos, noAxes, noSpeeds, c.ova, blend, 0, c.shoulder, c.elbow, c.wrist,
                                       c.turnMode, c.turns, line);
    });
    if (wait) positionWait(L);
    return finish(L, kText);
}

int MoveDirect(lua_State *L)
{
    static const char kText[] = "MoveDirect Check All Error Failed";
    gates(L, kText, false);
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 23) raise(L, luaCode(LUA_E_NUM_PARAM));
    CartCommand c;
    readCartCommand(L, &c);
    int config = 0;
    jmcShoulderElbowWristToConfig(c.shoulder, c.elbow, c.wrist, &config);
    c.pose.config = config;
    jmcSetRobotTurnNumber_Siemens(c.turnMode, c.turns);
    ROBPOS pos = {};
    const int r = luaMotionServices().inverseKinToolWorkPiece(0, c.pose, c.toolNum, c.workPieceNum, &pos);
    // Note the order: a refused solution is 112, a missing one 38.
    if (r == -1) raise(L, luaCode(LUA_E_UNABLE_REACH_POS));
    if (r == -2) raise(L, luaCode(LUA_E_STRANGE_POSE));
    setPose(&pos, c.pose);
    pos.toolNum = c.toolNum;
    pos.workPieceNum = c.workPieceNum;
    pos.isAxisPos = 0;
    pos.config = 0;
    return issueJointMove(L, pos, c.ova, c.blendingMode, c.blend, line, kText);
}

int MoveAxes(lua_State *L)
{
    static const char kText[] = "MoveAxes Check All Error Failed";
    gates(L, kText, false);
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 13) raise(L, luaCode(LUA_E_NUM_PARAM));
    double v[13];
    flatValues(L, 1, v, 13);
    ROBPOS pos = {};
    pos.j1 = toFloat(v[0]), pos.j2 = toFloat(v[1]), pos.j3 = toFloat(v[2]);
    pos.j4 = toFloat(v[3]), pos.j5 = toFloat(v[4]), pos.j6 = toFloat(v[5]);
    pos.toolNum = toInt(v[6]);
    pos.workPieceNum = 0;
    SPEED_ACC_SCALE ova = {};
    ova.ovl = toFloat(v[7]);
    ova.oacc = toFloat(v[8]);
    // v[9], the aborting mode, has no effect
    return issueJointMove(L, pos, ova, toFlag(v[10]), toFloat(v[11]), line, kText);
}
