// The streaming motion instructions: ServoMoveStart/End and ServoJTStart/End
// switch the streaming modes while the robot stands still; ServoJ, ServoCart
// and ServoJT hand one set-point each to the motion controller.

#include <stdint.h>
#include <time.h>

#include <atomic>

#include <lua5.2/lua.hpp>

#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "basetools/tools_log.h"

using namespace luamotion;

namespace {

// Holds the call that queues one set-point. It starts as jmcServoJ and is atomic because a
// set-point can be sent while luaServoSetIssue swaps it; queueServoJ loads it afresh for each
// set-point.
std::atomic<LuaServoJIssue> s_servoJIssue{jmcServoJ};

// The cast to 64 bits comes before the multiplication, so the seconds cannot overflow: 2 s and 5
// ns give 2000000005. A failed clock read gives 0.
uint64_t realtimeNs(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// Shared by three of the four mode switches. The stop input is looked at before the wait, and the
// switch is made only after the idle wait. With refusalRaises false, an answer of -1 is dropped
// and the script goes on.
void switchStreaming(lua_State *L, bool checkStop, int (*sw)(uint8_t, int), uint8_t status,
                     bool refusalRaises)
{
    if (checkStop && IsStopInputHeld()) raise(L, luaCode(LUA_E_SAFETY_STOP));
    const int line = CurrentLine(L);
    luaIdleWait(L);
    if (sw(status, line) == -1 && refusalRaises) raise(L, luaCode(LUA_E_PARAM_VALUE));
}

// Waits for room (1 ms polls), then queues the set-point: -2 raises 29, a
// refused append (-1, another thread filled the queue) raises 64 and a
// stream that another move broke into since a stop (-3) raises 14.
void queueServoJ(lua_State *L, SERVOJ_PARA para, int line)
{
    for (;;) {
        bool room = false;
        issueLoopPass(L, 1000, &room);
        if (room) break;
    }
    // Taken before the call, so the time marks the hand-over and not the return from it. Command
    // number 0 means unnumbered: no clock read here and no timestamp below.
    const uint64_t putNs = para.servoJCmdNum != 0 ? realtimeNs() : 0;
    const int r = s_servoJIssue.load()(para, line);
    if (r == -2) raise(L, luaCode(LUA_E_SERVOJ_JOINT_OVER));
    if (r == -1) raise(L, luaCode(LUA_E_NOT_ADD_CMD_QUEUE));
    if (r == -3) {
        // The refused set-point did nothing, and the arm now runs another
        // client's move taken since the stop: the line or program this
        // refusal ends stops no motion, as a move refused beside a stream.
        luaMotionMarkJogRefusal();
        raise(L, luaCode(LUA_E_CMD_FAILURE));
    }
    // Reached only when none of the three refusals above raised, so a refused set-point leaves no
    // timestamp.
    if (para.servoJCmdNum != 0) updateServoJTimestamp(para.servoJCmdNum, putNs, 2);
}

// Runs after the set-point has been handed over: an error found here ends the script line but does
// not take the set-point back. pushOne decides whether the script gets the number 1 or no result.
int finalCheck(lua_State *L, const char *text, int level, bool pushOne)
{
    if (jmcGetAllError() != 0) {
        Write_Log(level, "%s", text);
        raise(L, luaCode(LUA_E_CMD_FAILURE));
    }
    if (!pushOne) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

// Takes five consecutive arguments, acceleration before speed. A command number, where a form has
// one, therefore sits at first + 5.
void readDynamics(lua_State *L, int first, SERVOJ_PARA *p)
{
    p->acc = toFloat(arg(L, first));
    p->vel = toFloat(arg(L, first + 1));
    p->interval = toFloat(arg(L, first + 2));
    p->filterTime = toFloat(arg(L, first + 3));
    p->posGain = toFloat(arg(L, first + 4));
}

void setJoints(SERVOJ_PARA *p, const double *j)
{
    ROBPOS &c = p->servoJCmd;
    c.j1 = toFloat(j[0]), c.j2 = toFloat(j[1]), c.j3 = toFloat(j[2]);
    c.j4 = toFloat(j[3]), c.j5 = toFloat(j[4]), c.j6 = toFloat(j[5]);
}

// The fraction is dropped, so 7.9 becomes 7, and 0.5 becomes 0, which counts as unnumbered.
uint64_t commandNumber(lua_State *L, int index) { return (uint64_t)arg(L, index); }

}  // namespace

// A null issue puts jmcServoJ back, so the stored pointer can be called without a check.
void luaServoSetIssue(LuaServoJIssue issue) { s_servoJIssue = issue != nullptr ? issue : jmcServoJ; }

int ServoMoveStart(lua_State *L)
{
    if (IsStopInputHeld()) raise(L, luaCode(LUA_E_SAFETY_STOP));
    const int line = CurrentLine(L);
    // A move that looked for a stream before this start may be queued after
    // the first idle look, and a stop's braking outlasts the idle state: the
    // stream opens only once the move has run and the arm stands.
    for (;;) {
        luaIdleWait(L);
        // Only the answer 1 ends the loop. Any other answer leads to a 1 ms sleep and a new idle
        // wait, so a refusal delays the script and raises nothing.
        if (jmcServoJStartIfIdle(line) == 1) return 0;
        luaSleepUs(L, 1000);
    }
}

int ServoMoveEnd(lua_State *L)
{
    // No stop check and no raise on refusal, so a script can close the stream while the stop input
    // is held.
    switchStreaming(L, false, jmcServoJStartEnd, 0, false);
    return 0;
}

int ServoJTStart(lua_State *L)
{
    switchStreaming(L, true, jmcServoJTStartEnd, 1, true);
    return 0;
}

int ServoJTEnd(lua_State *L)
{
    switchStreaming(L, false, jmcServoJTStartEnd, 0, true);
    return 0;
}

int ServoJ(lua_State *L)
{
    static const char kText[] = "ServoJ Check All Error Failed";
    if (streamGates(L, kText)) return jogCycleResult(L);
    SERVOJ_PARA para = {};
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    double j[6] = {}, e[4] = {};
    // Flat form: 6 joints and 5 dynamics make 11, 4 external axes make 15, and a command number
    // adds one to either. With 16 arguments the axes are 7 to 10, the dynamics 11 to 15 and the
    // number 16.
    if (n == 11 || n == 12 || n == 15 || n == 16) {
        for (int i = 0; i < 6; i++) j[i] = arg(L, 1 + i);
        int next = 7;
        if (n >= 15) {
            for (int i = 0; i < 4; i++) e[i] = arg(L, 7 + i);
            next = 11;
        }
        readDynamics(L, next, &para);
        if (n == 12 || n == 16) para.servoJCmdNum = commandNumber(L, next + 5);
    } else if (n == 6 || n == 7 || n == 8) {
        if (!lua_istable(L, 1)) raise(L, luaCode(LUA_E_PARAM_VALUE));
        bool exAxes = n == 8;
        if (n == 8 && !lua_istable(L, 2)) raise(L, luaCode(LUA_E_PARAM_VALUE));
        // Seven arguments are ambiguous, so the type of the second decides: a table means external
        // axes with dynamics at 3 to 7, a number means dynamics at 2 to 6 and a command number at
        // 7. lua_type does not convert, so a numeric string is refused.
        if (n == 7) {
            if (lua_type(L, 2) == LUA_TTABLE) exAxes = true;
            else if (lua_type(L, 2) != LUA_TNUMBER) raise(L, luaCode(LUA_E_PARAM_VALUE));
        }
        tableNumbers(L, 1, j, 6);
        int next = 2;
        if (exAxes) {
            tableNumbers(L, 2, e, 4);
            next = 3;
        }
        readDynamics(L, next, &para);
        if (n == 8 || (n == 7 && !exAxes)) para.servoJCmdNum = commandNumber(L, next + 5);
    } else {
        raise(L, luaCode(LUA_E_NUM_PARAM));
    }
    setJoints(&para, j);
    // Forms without external axes send zeros here, since e starts zeroed.
    for (int i = 0; i < 4; i++) para.exAxisPos[i] = toFloat(e[i]);
    queueServoJ(L, para, line);
    return finalCheck(L, kText, LOG_DEBUG, true);
}

int ServoCart(lua_State *L)
{
    static const char kText[] = "ServoCart Check All Error Failed";
    if (streamGates(L, kText)) return jogCycleResult(L);
    SERVOJ_PARA para = {};
    ROBPOS joints = {};
    const int line = CurrentLine(L);
    const int n = lua_gettop(L);
    double pose[6], gain[6];
    uint8_t mode = 0;
    if (n == 18) {
        // Flat form: mode, pose at 2 to 7, gains at 8 to 13, dynamics at 14 to 18. The table form
        // packs pose and gains into arguments 2 and 3.
        mode = toFlag(arg(L, 1));
        for (int i = 0; i < 6; i++) pose[i] = arg(L, 2 + i);
        for (int i = 0; i < 6; i++) gain[i] = arg(L, 8 + i);
        readDynamics(L, 14, &para);
    } else if (n == 8) {
        const int tables[] = {2, 3};
        mode = toFlag(arg(L, 1));
        requireTables(L, tables, 2);
        tableNumbers(L, 2, pose, 6);
        tableNumbers(L, 3, gain, 6);
        readDynamics(L, 4, &para);
    } else {
        raise(L, luaCode(LUA_E_NUM_PARAM));
    }
    // The gains scale the pose in modes 1 and 2 only: 10 with gain 0.5 becomes 5. In other modes
    // they must still be given but have no effect.
    if (mode == 1 || mode == 2)
        for (int i = 0; i < 6; i++) pose[i] *= gain[i];
    ROBCARTPOS cart = {};
    cart.x = toFloat(pose[0]), cart.y = toFloat(pose[1]), cart.z = toFloat(pose[2]);
    cart.a = toFloat(pose[3]), cart.b = toFloat(pose[4]), cart.c = toFloat(pose[5]);
    cart.config = -1;
    // Solved before queueing, so a pose without a usable solution raises and no set-point is
    // queued. What goes to the queue is joint values, as in ServoJ.
    const int r = jmcGetInverseKinematic(mode, cart, &joints, line);
    if (r == -1) raise(L, luaCode(LUA_E_UNABLE_REACH_POS));
    if (r == -2) raise(L, luaCode(LUA_E_STRANGE_POSE));
    para.servoJCmd.j1 = joints.j1, para.servoJCmd.j2 = joints.j2, para.servoJCmd.j3 = joints.j3;
    para.servoJCmd.j4 = joints.j4, para.servoJCmd.j5 = joints.j5, para.servoJCmd.j6 = joints.j6;
    // No form of this instruction carries a command number, so it stays 0 and no timestamp is
    // written.
    queueServoJ(L, para, line);
    return finalCheck(L, kText, LOG_ERR, true);
}

int ServoJT(lua_State *L)
{
    static const char kText[] = "ServoJT Check All Error Failed";
    gates(L, kText, false);
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 2) raise(L, luaCode(LUA_E_NUM_PARAM));
    double torque[6];
    tableNumbers(L, 1, torque, 6);
    const float interval = toFloat(arg(L, 2));
    // The count and both arguments are read before this wait. The torque then goes straight to the
    // controller, without the queue wait, the replaceable issue call or the timestamp of
    // queueServoJ.
    luaIdleWait(L);
    if (jmcServoJT(torque, interval, line) == -1) raise(L, luaCode(LUA_E_PARAM_VALUE));
    return finalCheck(L, kText, LOG_DEBUG, false);
}
