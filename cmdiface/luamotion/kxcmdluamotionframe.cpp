// The shared steps of the Lua motion bindings.

#include "cmdiface/luamotion/kxcmdluamotionframe.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/planning/jmcadvancemath.h"

#include "motionctl/welding/jmcweldoffset.h"

namespace luamotion {

void raise(lua_State *L, int code)
{
    luaRaiseCode(L, code);
    __builtin_unreachable();  // luaL_error does not return
}

// How long a move waits for an enable under way before it answers 101.
constexpr int kEnableWaitMs = 2000;

namespace {

// A move queued among a stream's set-points would run from one of them, and
// the stream's next one, drawn from where the stream had brought the arm,
// would then lie where the move had left it: refused before it is queued.
[[noreturn]] void raiseBesideStream(lua_State *L)
{
    Write_Log(LOG_ERR, "a move is refused while a servo stream is on");
    // The refused move did nothing: the line or program it ends stops no
    // motion, for a stop would end the stream's mode under its client.
    luaMotionMarkJogRefusal();
    raise(L, luaCode(LUA_E_CMD_FAILURE));
}

void refuseBesideStream(lua_State *L)
{
    if (jmcServoJStreaming() == 1) raiseBesideStream(L);
}

// Whether this thread's last gates looked for a stream (its move looks again
// at the append), and whether it holds servoStreamSwitchMutex for the append.
thread_local bool t_streamLooked = false;
thread_local bool t_streamSwitchHeld = false;

bool gatesOf(lua_State *L, const char *entryText, bool checkJog, bool streamed)
{
    if (IsStopInputHeld()) raise(L, luaCode(LUA_E_SAFETY_STOP));
    faultCheck(L, entryText);
    int enabled = -1;
    jmcGetEnableDone(&enabled);
    // An enable answered just before is still switching the drives on (a
    // drive back from a fault takes its reset first): the move waits for it.
    for (int waited = 0; enabled != 1 && jmcEnableUnderWay() == 1 && waited < kEnableWaitMs; ++waited) {
        luaSleepUs(L, 1000);
        faultCheck(L, entryText);
        jmcGetEnableDone(&enabled);
    }
    // A disable already answered refuses the move, though the drives brake
    // for a few cycles more.
    if (enabled != 1 || jmcDisableAsked() == 1) raise(L, luaCode(LUA_E_ROBOT_NOT_ENABLE));
    refuseNonFinite(L);
    t_streamLooked = checkJog && !streamed;
    if (t_streamLooked) refuseBesideStream(L);
    return checkJog && jogCycleOn();
}

}  // namespace

bool gates(lua_State *L, const char *entryText, bool checkJog) { return gatesOf(L, entryText, checkJog, false); }

bool streamGates(lua_State *L, const char *entryText) { return gatesOf(L, entryText, true, true); }

namespace {

// The text of a number that is not finite, nullptr for a finite one.
const char *nonFiniteText(lua_Number v)
{
    if (v != v) return "NaN";
    if (isinf(v)) return v > 0 ? "inf" : "-inf";
    return nullptr;
}

// The value at index as a number, a numeric string included, that is not
// finite: its text, else nullptr.
const char *nonFiniteAt(lua_State *L, int index)
{
    if (lua_type(L, index) != LUA_TNUMBER && lua_type(L, index) != LUA_TSTRING) return nullptr;
    int isNumber = 0;
    const lua_Number v = lua_tonumberx(L, index, &isNumber);
    return isNumber ? nonFiniteText(v) : nullptr;
}

// The global name of the running binding: the name it was called by, else
// the global that holds it (a call from C, as the XML-RPC bridge makes, has
// no calling name).
void bindingName(lua_State *L, char *name, size_t size)
{
    snprintf(name, size, "%s", "motion instruction");
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "nf", &ar)) return;
    if (ar.name != nullptr) {
        snprintf(name, size, "%s", ar.name);
        lua_pop(L, 1);
        return;
    }
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const bool found = lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, -4);
        if (found) snprintf(name, size, "%s", lua_tostring(L, -2));
        lua_pop(L, found ? 2 : 1);
        if (found) break;
    }
    lua_pop(L, 2);
}

[[noreturn]] void refuseArgument(lua_State *L, int index, const char *text)
{
    char name[64];
    bindingName(L, name, sizeof name);
    Write_Log(LOG_ERR, "%s refused: argument %d holds %s", name, index, text);
    raise(L, luaCode(LUA_E_PARAM_VALUE));
}

}  // namespace

void refuseNonFinite(lua_State *L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; i++) {
        if (lua_type(L, i) != LUA_TTABLE) {
            const char *text = nonFiniteAt(L, i);
            if (text != nullptr) refuseArgument(L, i, text);
            continue;
        }
        lua_pushnil(L);
        while (lua_next(L, i) != 0) {
            const char *text = nonFiniteAt(L, -1);
            if (text != nullptr) refuseArgument(L, i, text);
            lua_pop(L, 1);
        }
    }
}

namespace {
// Set when a motion built-in of this thread returned -1 for the jog cycle.
thread_local bool t_jogRefused = false;
}  // namespace

bool jogCycleOn(void)
{
    uint8_t jog = 0;
    luaMotionServices().jogCycleFlag(&jog);
    return jog == 1;
}

float toFloat(double v) { return (float)v; }

int toInt(double v)
{
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return (int)v;
}

uint8_t toFlag(double v)
{
    if (!(v > 0)) return 0;  // negatives and NaN
    if (v >= 18446744073709551615.0) return 0xFF;
    return (uint8_t)(unsigned long long)v;
}

double arg(lua_State *L, int index) { return luaL_checknumber(L, index); }

void requireTables(lua_State *L, const int *positions, int count)
{
    for (int i = 0; i < count; i++)
        if (!lua_istable(L, positions[i])) raise(L, luaCode(LUA_E_PARAM_VALUE));
}

void tableNumbers(lua_State *L, int index, double *out, int n)
{
    luaL_checktype(L, index, LUA_TTABLE);
    for (int k = 1; k <= n; k++) {
        lua_rawgeti(L, index, k);
        out[k - 1] = luaL_checknumber(L, -1);
        lua_pop(L, 1);
    }
}

double lenientEntry(lua_State *L, int index, int k)
{
    lua_pushinteger(L, k);
    lua_gettable(L, index);
    int isNumber = 0;
    const double v = lua_tonumberx(L, -1, &isNumber);
    lua_pop(L, 1);
    return isNumber ? v : 0;
}

void flatValues(lua_State *L, int first, double *v, int n)
{
    for (int i = 0; i < n; i++) v[i] = arg(L, first + i);
}

double lenientArg(lua_State *L, int index)
{
    int isNumber = 0;
    const double v = lua_tonumberx(L, index, &isNumber);
    return isNumber ? v : 0;
}

void lenientArgs(lua_State *L, int first, double *v, int n)
{
    for (int i = 0; i < n; i++) v[i] = lenientArg(L, first + i);
}

void lenientValues(lua_State *L, int index, double *v, int n)
{
    for (int k = 1; k <= n; k++) v[k - 1] = lenientEntry(L, index, k);
}

const char *pointName(lua_State *L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING) raise(L, luaCode(LUA_E_PARAM_VALUE));
    return lua_tostring(L, index);
}

namespace {

// The base library's protected calls: the same C functions in every state,
// whatever a program has made of the globals that name them.
struct ProtectedCalls {
    lua_CFunction pcall = nullptr, xpcall = nullptr;
    ProtectedCalls()
    {
        lua_State *S = luaL_newstate();
        if (S == nullptr) return;
        luaL_requiref(S, "_G", luaopen_base, 1);
        lua_getglobal(S, "pcall");
        lua_getglobal(S, "xpcall");
        pcall = lua_tocfunction(S, -2);
        xpcall = lua_tocfunction(S, -1);
        lua_close(S);
    }
};

bool isProtectedCall(lua_CFunction f)
{
    static const ProtectedCalls calls;
    return f != nullptr && (f == calls.pcall || f == calls.xpcall);
}

// Whether an error raised here ends the run: nothing between here and the
// run's own chunk catches it, no pcall or xpcall on the way and no
// coroutine's resume (the error would end the coroutine only).
bool endsTheRun(lua_State *L)
{
    const bool mainThread = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    if (!mainThread) return false;
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "f", &ar) == 0) continue;
        const lua_CFunction f = lua_iscfunction(L, -1) ? lua_tocfunction(L, -1) : nullptr;
        lua_pop(L, 1);
        if (isProtectedCall(f)) return false;
    }
    return true;
}

}  // namespace

int jogCycleResult(lua_State *L)
{
    // Nothing moved: a -1 the caller may not read would pass for done. The
    // mark spares the arm the stop of a failed run only when this refusal
    // is what ends it: one the program catches leaves a later failure of
    // its own to stop the arm as any failure does.
    if (endsTheRun(L)) luaMotionMarkJogRefusal();
    char name[64];
    bindingName(L, name, sizeof name);
    Write_Log(LOG_ERR, "%s refused: a jog cycle runs", name);
    raise(L, luaCode(LUA_E_CMD_FAILURE));
}

void motionIssueGate(lua_State *L)
{
    if (GetLuaState() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
}

void refusePercents(lua_State *L, float speed, float acc)
{
    if (jmcMovePercentAccepted(speed) && jmcMovePercentAccepted(acc)) return;
    char name[64];
    bindingName(L, name, sizeof name);
    Write_Log(LOG_ERR, "%s refused: speed %g %%, acceleration %g %%, each must lie inside 1e-6 to 100", name,
              (double)speed, (double)acc);
    raise(L, luaCode(LUA_E_PARAM_VALUE));
}

void setJointsPose(ROBPOS *p, const double *v)
{
    p->j1 = toFloat(v[0]), p->j2 = toFloat(v[1]), p->j3 = toFloat(v[2]);
    p->j4 = toFloat(v[3]), p->j5 = toFloat(v[4]), p->j6 = toFloat(v[5]);
    p->a1 = toFloat(v[6]), p->a2 = toFloat(v[7]), p->a3 = toFloat(v[8]);
    p->a4 = toFloat(v[9]), p->a5 = toFloat(v[10]), p->a6 = toFloat(v[11]);
    p->toolNum = toInt(v[12]);
    p->workPieceNum = toInt(v[13]);
}

ROBCARTPOS poseOf(const ROBPOS &p)
{
    ROBCARTPOS c = {};
    c.x = p.a1, c.y = p.a2, c.z = p.a3, c.a = p.a4, c.b = p.a5, c.c = p.a6;
    return c;
}

void setExAxis(MovePoint *p, const double *v)
{
    for (int i = 0; i < 4; i++) p->exAxis.exAxisPos[i] = v[i];
}

void setOffset(MovePoint *p, double flag, const double *v)
{
    p->offsetFlag = toFlag(flag);
    p->offset = ROBCARTPOS{};
    p->offset.x = toFloat(v[0]), p->offset.y = toFloat(v[1]), p->offset.z = toFloat(v[2]);
    p->offset.a = toFloat(v[3]), p->offset.b = toFloat(v[4]), p->offset.c = toFloat(v[5]);
}

void setPose(ROBPOS *p, const ROBCARTPOS &c)
{
    p->a1 = c.x, p->a2 = c.y, p->a3 = c.z, p->a4 = c.a, p->a5 = c.b, p->a6 = c.c;
}

void teachingPoint(lua_State *L, const char *name, MovePoint *point)
{
    ROBOT_TEACHING_POINT tp;
    memset(&tp, 0, sizeof tp);
    if (luaMotionServices().teachingPoint(name, &tp) == -1) raise(L, luaCode(LUA_E_PARAM_VALUE));
    double v[14];
    for (int i = 0; i < 6; i++) v[i] = tp.joint_pos[i], v[6 + i] = tp.cart_pos[i];
    v[12] = tp.tool, v[13] = tp.wobj;
    setJointsPose(&point->pos, v);
    for (int i = 0; i < 4; i++) point->exAxis.exAxisPos[i] = tp.exaxis_pos[i];
    point->vel = tp.speed;
    point->acc = tp.acc;
    point->offsetFlag = 0;
}

uint8_t globalModeIn(unsigned acceptedModes)
{
    const uint8_t mode = luaPointsOffsetMode();
    return mode < 8 && (acceptedModes & (1u << mode)) ? mode : 0;
}

bool offsetChain(MovePoint *point, unsigned acceptedModes)
{
    bool applied = false;
    ROBCARTPOS pose = poseOf(point->pos);
    ROBCARTPOS shifted = {};
    if (point->offsetFlag == 1 || point->offsetFlag == 2) {
        ROBCARTPOS offset = point->offset;
        offset.config = 0;
        if (point->offsetFlag == 1)
            jmcBaseWorkPieceOffset(pose, offset, &shifted);
        else
            jmcToolOffset(pose, offset, &shifted);
        pose = shifted;
        applied = true;
    }
    const uint8_t mode = globalModeIn(acceptedModes);
    if (mode != 0) {
        const ROBCARTPOS offset = luaPointsOffsetValues();
        shifted = ROBCARTPOS{};
        if (mode == 1) jmcBaseWorkPieceOffset(pose, offset, &shifted);
        if (mode == 2) jmcCmdPointOffsetTransform(&shifted, pose, offset);
        if (mode == 3) jmcToolOffset(pose, offset, &shifted);
        pose = shifted;
        applied = true;
    }
    if (applied) setPose(&point->pos, pose);
    return applied;
}

int solveJoints(ROBPOS *p, const EXAXIS_POS &exAxis)
{
    ROBPOS solved = *p;
    const int r = luaMotionServices().cartToJoint(*p, exAxis, &solved);
    if (r == -1 || r == -2) return r;
    p->j1 = solved.j1, p->j2 = solved.j2, p->j3 = solved.j3;
    p->j4 = solved.j4, p->j5 = solved.j5, p->j6 = solved.j6;
    return 0;
}

void refreshJoints(lua_State *L, ROBPOS *p, const EXAXIS_POS &exAxis)
{
    const int r = solveJoints(p, exAxis);
    if (r == -1) raise(L, luaCode(LUA_E_STRANGE_POSE));
    if (r == -2) raise(L, luaCode(LUA_E_UNABLE_REACH_POS));
}

void refreshPoints(lua_State *L, MovePoint *const *points, int n)
{
    bool missing = false, refused = false;
    for (int i = 0; i < n; i++) {
        const int r = solveJoints(&points[i]->pos, points[i]->exAxis);
        missing = missing || r == -1;
        refused = refused || r == -2;
    }
    if (missing) raise(L, luaCode(LUA_E_STRANGE_POSE));
    if (refused) raise(L, luaCode(LUA_E_UNABLE_REACH_POS));
}

bool blendWaits(lua_State *L, float *blend)
{
    if (*blend == -1.0f) {
        *blend = 0;
        return true;
    }
    if (*blend >= 0) return false;
    raise(L, luaCode(LUA_E_PARAM_VALUE));
}

namespace {
// The last request this thread had queued when its latest issue began: a
// wait after an issue that queued nothing waits for the arm alone.
thread_local uint64_t t_queuedBeforeIssue = 0;
}  // namespace

void issueLoopPass(lua_State *L, unsigned pollUs, bool *room, bool startController, QueueFullTest queueFull)
{
    *room = false;
    if (jmcDragState() || GetLuaState() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
    if ((queueFull ? queueFull() : jmcCmdQueueIsFull()) == 0) {
        if (startController) jmcStart();
        t_queuedBeforeIssue = jmcMoveLastIssuedHere();
        *room = true;
        return;
    }
    if (jmcGetAllError() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
    luaSleepUs(L, pollUs);
}

void issueHoldBesideStream(lua_State *L)
{
    if (!t_streamLooked) return;
    servoStreamSwitchMutex.lock();
    if (jmcServoJStreaming() != 1) {
        t_streamSwitchHeld = true;
        return;
    }
    servoStreamSwitchMutex.unlock();
    raiseBesideStream(L);
}

void issueReleaseBesideStream(void)
{
    if (!t_streamSwitchHeld) return;
    t_streamSwitchHeld = false;
    servoStreamSwitchMutex.unlock();
}

void issueDone(lua_State *L, int mappedCode)
{
    if (mappedCode != 0) raise(L, mappedCode);
    luaSleepUs(L, 1000);
}

void raiseIfCut(lua_State *L, uint64_t move)
{
    const int fate = jmcMoveFate(move);
    if (fate == MOVE_CUT_DISABLED) raise(L, luaCode(LUA_E_ROBOT_NOT_ENABLE));
    // Only a new-spline point is refused this way (its block was broken).
    if (fate == MOVE_REFUSED) raise(L, luaCode(LUA_E_SPL_CMD_POINT));
    if (fate == MOVE_CUT_STOPPED) {
        luaRaiseStopped(L);
        __builtin_unreachable();
    }
}

namespace {
// The move ended at rest and the measured arm did not come to its end in
// the done time: the position-reached time-out, never a 0 short of it.
void raiseIfArrivalMissed(lua_State *L, uint64_t move)
{
    if (move == 0 || jmcMoveArrival(move) != ARRIVAL_MISSED) return;
    jmcMoveArrivalMissedAlarm(move);
    raise(L, luaCode(LUA_E_CMD_FAILURE));
}
}  // namespace

void positionWait(lua_State *L)
{
    const uint64_t mine = jmcMoveLastIssuedHere();
    arrivalWait(L, mine != t_queuedBeforeIssue ? mine : 0);
}

void arrivalWait(lua_State *L, uint64_t move)
{
    // An arm found at rest while the move is still undecided (the motion
    // thread decides it in the cycle that brings the planner to rest, so
    // this is the drag state's answer or a request the planner consumed as
    // no motion): after a second of it the arm's answer holds.
    int undecidedAtRest = 0;
    for (;;) {
        raiseIfCut(L, move);
        raiseIfArrivalMissed(L, move);
        uint8_t done = 0;
        jmcPosCmdDone(&done);
        if (done == 1) {
            // Read after the state that made the answer: a cut that brought
            // the arm to rest, or another client's move that ran to its end
            // before this one's arrival was seen, is seen here.
            raiseIfCut(L, move);
            raiseIfArrivalMissed(L, move);
            // An error standing ends the position wait too, wherever it
            // stopped the arm: a move whose arrival is still awaited did not
            // arrive.
            if (jmcMoveArrival(move) == ARRIVAL_AWAITED && jmcGetAllError() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
            if (move == 0 || jmcMoveFate(move) == MOVE_ENDED || ++undecidedAtRest > 1000) return;
        } else if (jmcMoveTakenOn(move) || jmcMoveStandsAtItsEnd(move)) {
            // The move came to its end and a later one (another client's)
            // took the arm on from there, or the arm stands at its end while
            // a request another client made since (a gripper's move) keeps
            // the planner from its rest: this one has arrived.
            return;
        }
        if (jmcGetAllError() != 0) raise(L, luaCode(LUA_E_CMD_FAILURE));
        luaSleepUs(L, 1000);
    }
}

void faultCheck(lua_State *L, const char *text)
{
    if (jmcGetAllError() == 0) return;
    if (text != nullptr) Write_Log(LOG_ERR, "%s", text);
    // Which fault stands in the way, so that a refused motion's log says why.
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    Write_Log(LOG_ERR, "the motion is refused while error %d, sub-code %d stands", mainCode, subCode);
    raise(L, luaCode(LUA_E_CMD_FAILURE));
}

int finish(lua_State *L, const char *finalText)
{
    faultCheck(L, finalText);
    lua_pushnumber(L, 1);
    return 1;
}

}  // namespace luamotion

void luaMotionMarkJogRefusal(void) { luamotion::t_jogRefused = true; }

bool luaMotionTakeJogRefusal(void)
{
    const bool refused = luamotion::t_jogRefused;
    luamotion::t_jogRefused = false;
    return refused;
}
