// Lua built-ins that read the robot's state, convert between joint and
// Cartesian positions and compute with poses. Each is a thin layer over a
// query of the motion library; the layer fixes the arguments, the wait before
// the read, the order of the results and the result text a command line
// replies with.

#include <math.h>
#include <stdint.h>
#include <time.h>

#include <climits>
#include <memory>

#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "iofault_status.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Reads state or computes positions through the motion library and hands the values to Lua as
// numbers. A built-in passes its library function to a helper for its shape (joints, pose, frame,
// number, pose pair), which collects the arguments, makes the call into zeroed storage and widens
// the result to doubles. Push helpers then place the values on the Lua stack, and pushValues and
// pushInteger also rewrite the shared result text. The queries with a no-block argument wait for
// the arm to stand still first, whereas kinematics and pose arithmetic run at once.
const int kNumParam = luaCode(LUA_E_NUM_PARAM);
const int kClockFailed = luaCode(LUA_E_SYSTEM_TIME_GET_FAILED);
const int kUnreachable = luaCode(LUA_E_UNABLE_REACH_POS);
const int kStrangePose = luaCode(LUA_E_STRANGE_POSE);

// Never raises: a numeric string is converted and anything else that is no number, such as nil,
// counts as 0. Where a wrong type has to be an error, luaL_checknumber is used instead.
double lenientNumber(lua_State *L, int arg) { return lua_tonumberx(L, arg, nullptr); }

// The optional no-block argument: given alone and nonzero, the value is read
// at once; otherwise the read waits until the arm is idle.
int waitUnlessNoBlock(lua_State *L)
{
    // The line is taken before the wait, so the library call that follows is tied to the statement
    // that asked for the value.
    const int line = CurrentLine(L);
    // Only the low byte counts, so 256 becomes 0 and waits just as a missing argument does. With
    // two or more arguments the first is not looked at and the read waits.
    const uint8_t noBlock = lua_gettop(L) == 1 ? (uint8_t)luaNumberToInt(lenientNumber(L, 1)) : 0;
    if (noBlock == 0) luaStandStillWait(L);
    return line;
}

// Clears the result record, writes the values as "%f" joined by commas and
// pushes them as numbers.
int pushValues(lua_State *L, const double *values, int count)
{
    // The text is rounded to six decimals while Lua gets the full double: 1.23456789 is written as
    // 1.234568 but pushed unrounded. The returned count tells Lua how many of the pushed values
    // are results, so it must match the second loop.
    luaResultBegin();
    for (int i = 0; i < count; i++) luaResultAppend(i == 0 ? "%f" : ",%f", values[i]);
    for (int i = 0; i < count; i++) lua_pushnumber(L, values[i]);
    return count;
}

// The same without a result text.
int pushPlain(lua_State *L, const double *values, int count)
{
    // The result record is not touched here, so it still holds whatever an earlier built-in wrote.
    for (int i = 0; i < count; i++) lua_pushnumber(L, values[i]);
    return count;
}

int pushInteger(lua_State *L, int value)
{
    luaResultBegin();
    luaResultAppend("%d", value);
    lua_pushnumber(L, value);
    return 1;
}

void poseValues(const ROBCARTPOS &pose, double *out)
{
    // The fields are single precision, and widening does not restore digits: 0.1 reaches a script
    // as about 0.10000000149. The configuration is not among the six values, so a caller that
    // needs it must take it from the pose itself.
    const float in[6] = {pose.x, pose.y, pose.z, pose.a, pose.b, pose.c};
    for (int i = 0; i < 6; i++) out[i] = in[i];
}

void toolValues(const TOOL &frame, double *out)
{
    const float in[6] = {frame.x, frame.y, frame.z, frame.a, frame.b, frame.c};
    for (int i = 0; i < 6; i++) out[i] = in[i];
}

void jointValues(const ROBPOS &pos, double *out)
{
    const float in[6] = {pos.j1, pos.j2, pos.j3, pos.j4, pos.j5, pos.j6};
    for (int i = 0; i < 6; i++) out[i] = in[i];
}

// Six lenient arguments from position first into a pose (configuration 0).
ROBCARTPOS poseFromArgs(lua_State *L, int first)
{
    ROBCARTPOS pose = {};
    pose.x = (float)lenientNumber(L, first);
    pose.y = (float)lenientNumber(L, first + 1);
    pose.z = (float)lenientNumber(L, first + 2);
    pose.a = (float)lenientNumber(L, first + 3);
    pose.b = (float)lenientNumber(L, first + 4);
    pose.c = (float)lenientNumber(L, first + 5);
    return pose;
}

// Elements 1 to 6 of the table at arg, each strictly a number.
void tableOfSix(lua_State *L, int arg, double *out)
{
    // arg must be a positive stack index, because each element pushed below would shift what a
    // negative one refers to.
    luaL_checktype(L, arg, LUA_TTABLE);
    for (int i = 0; i < 6; i++) {
        lua_rawgeti(L, arg, i + 1);
        // A missing element reads as nil and raises here, so a table of five numbers is refused
        // and not filled up with 0. A numeric string is still accepted.
        out[i] = luaL_checknumber(L, -1);
        // Popping each element keeps the stack level, so the arguments after this table stay at
        // their positions.
        lua_pop(L, 1);
    }
}

typedef int (*JointGetter)(double *values, int curLine);

int jointQuery(lua_State *L, JointGetter getter)
{
    const int line = waitUnlessNoBlock(L);
    // The getter's return value is not used; starting from zeros means that an entry it leaves
    // unwritten reads as 0 and not as stack garbage.
    double values[6] = {0};
    getter(values, line);
    return pushValues(L, values, 6);
}

typedef int (*PoseGetter)(ROBCARTPOS *pose, int curLine);

int poseQuery(lua_State *L, PoseGetter getter)
{
    const int line = waitUnlessNoBlock(L);
    // Zeroed for the same reason as the joint array: fields the getter does not fill come out as
    // 0.
    ROBCARTPOS pose = {};
    getter(&pose, line);
    double values[6];
    poseValues(pose, values);
    return pushValues(L, values, 6);
}

typedef int (*FrameGetter)(TOOL *frame, int curLine);

int frameQuery(lua_State *L, FrameGetter getter)
{
    const int line = waitUnlessNoBlock(L);
    TOOL frame = {};
    getter(&frame, line);
    double values[6];
    toolValues(frame, values);
    return pushValues(L, values, 6);
}

typedef int (*NumberGetter)(int *number, int curLine);

int numberQuery(lua_State *L, NumberGetter getter)
{
    const int line = waitUnlessNoBlock(L);
    int number = 0;
    getter(&number, line);
    return pushInteger(L, number);
}

// Reads mode, pose and reference joints of the reference inverse kinematics
// and solves; fewer than two arguments leave all of them 0.
int solveWithReference(lua_State *L, ROBPOS *joints)
{
    // Hands back the solver's raw result, because the callers treat failure differently:
    // GetInverseKinRef raises an error, while GetInverseKinHasSolution turns it into a value.
    const int line = CurrentLine(L);
    const int count = lua_gettop(L);
    uint8_t mode = 0;
    double pose[6] = {0};
    double reference[6] = {0};
    // A single argument is handled like none at all: mode, pose and reference stay 0 and the
    // solver is still called.
    if (count >= 2) {
        mode = (uint8_t)luaNumberToInt(luaL_checknumber(L, 1));
        tableOfSix(L, 2, pose);
        if (count > 2) {
            tableOfSix(L, 3, reference);
        } else {
            // Without a third argument the arm's present joint position, in degrees, is the
            // reference.
            jmcGetActualJointPos_degree(reference, line);
        }
    }
    // The last member is the configuration, fixed at 0 here; GetInverseKin is the built-in that
    // lets a script choose it.
    ROBCARTPOS cart = {(float)pose[0], (float)pose[1], (float)pose[2],
                       (float)pose[3], (float)pose[4], (float)pose[5], 0};
    return jmcGetInverseKinematic_ref(mode, reference, cart, joints, line);
}

void raiseInverseResult(lua_State *L, int result)
{
    // Raising leaves the built-in by a jump, so after -1 or -2 nothing behind this call runs and
    // no joints are pushed.
    if (result == -1) luaRaiseCode(L, kUnreachable);
    if (result == -2) luaRaiseCode(L, kStrangePose);
}

typedef int (*DistanceCall)(ROBCARTPOS from, ROBCARTPOS to, double *dist, int curLine);
typedef int (*PosePairCall)(ROBCARTPOS p1, ROBCARTPOS p2, ROBCARTPOS *out, int curLine);

int distance(lua_State *L, DistanceCall call)
{
    const int line = CurrentLine(L);
    // Two poses of six numbers are needed: arguments 1 to 6 are the first and 7 to 12 the second.
    // Only the count is checked, since poseFromArgs takes a wrong type as 0.
    if (lua_gettop(L) != 12) return luaRaiseCode(L, kNumParam);
    double dist = 0;
    // C++ may evaluate the two poses in either order. That does no harm, as poseFromArgs only
    // reads the stack and changes nothing on it.
    call(poseFromArgs(L, 1), poseFromArgs(L, 7), &dist, line);
    lua_pushnumber(L, dist);
    return 1;
}

int posePair(lua_State *L, PosePairCall call)
{
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 12) return luaRaiseCode(L, kNumParam);
    ROBCARTPOS out = {};
    // The pose arguments keep their order, which matters to calls such as subtraction, where
    // swapping them changes the result.
    call(poseFromArgs(L, 1), poseFromArgs(L, 7), &out, line);
    double values[6];
    poseValues(out, values);
    return pushPlain(L, values, 6);
}

typedef int (*SpeedCall)(double *linear, double *orientation);
typedef int (*SpeedVectorCall)(VECT *linear, VECT *orientation);

int compositeSpeed(lua_State *L, SpeedCall call)
{
    // Neither arguments nor standstill are asked for, so a script can follow the speed during a
    // move. The linear value comes first, then the orientation value.
    double values[2] = {0, 0};
    call(&values[0], &values[1]);
    return pushPlain(L, values, 2);
}

int speedVector(lua_State *L, SpeedVectorCall call)
{
    VECT linear = {}, orientation = {};
    call(&linear, &orientation);
    const double values[6] = {linear.x, linear.y, linear.z, orientation.x, orientation.y, orientation.z};
    return pushPlain(L, values, 6);
}

}  // namespace

// ---- state queries with the no-block argument ------------------------------

int GetActualJointPosDegree(lua_State *L) { return jointQuery(L, jmcGetActualJointPos_degree); }
// Only the getter differs from the degree version. No conversion takes place here, so the text and
// the numbers carry the unit the library delivers.
int GetActualJointPosRadian(lua_State *L) { return jointQuery(L, jmcGetActualJointPos_radian); }
int GetActualJointSpeedsDegree(lua_State *L) { return jointQuery(L, jmcGetActualJointSpeeds_degree); }
int GetActualJointSpeedsRadian(lua_State *L) { return jointQuery(L, jmcGetActualJointSpeeds_radian); }
int GetJointTorques(lua_State *L) { return jointQuery(L, jmcGetActualJointTorques); }
int GetActualTCPPose(lua_State *L) { return poseQuery(L, jmcGetActualTCPPose); }
int GetActualToolFlangePose(lua_State *L) { return poseQuery(L, jmcGetActualCOFPose); }
int GetTargetTCPPose(lua_State *L) { return poseQuery(L, jmcGetTargetTCPPose); }
int GetTCPOffset(lua_State *L) { return frameQuery(L, jmcGetTCPOffset); }
int GetWObjOffset(lua_State *L) { return frameQuery(L, jmcGetWObjOffset); }
int GetActualTCPNum(lua_State *L) { return numberQuery(L, jmcGetTCPNum); }
int GetActualWObjNum(lua_State *L) { return numberQuery(L, jmcGetWObjNum); }

int GetTargetPayload(lua_State *L)
{
    const int line = waitUnlessNoBlock(L);
    double weight = 0;
    jmcGetTargetPayload(&weight, line);
    // A single double is passed as an array of one, which gives it the same text and number
    // handling as the longer results.
    return pushValues(L, &weight, 1);
}

int GetTargetPayloadCog(lua_State *L)
{
    const int line = waitUnlessNoBlock(L);
    VECT cog = {};
    jmcGetTargetPayloadCog(&cog, line);
    const double values[3] = {cog.x, cog.y, cog.z};
    return pushValues(L, values, 3);
}

int GetJointSoftLimitDeg(lua_State *L)
{
    const int line = waitUnlessNoBlock(L);
    double jMin[6] = {0}, jMax[6] = {0};
    jmcGetJointLimit(jMin, jMax, line);
    double values[12];
    // Limits are interleaved per joint, minimum before maximum. Joint 3 has i = 2 and fills
    // values[4] and values[5], so a script gets it as the fifth and sixth results.
    for (int i = 0; i < 6; i++) {
        values[2 * i] = jMin[i];
        values[2 * i + 1] = jMax[i];
    }
    return pushValues(L, values, 12);
}

int GetSystemClock(lua_State *L)
{
    jmcSetLineNumber(CurrentLine(L));
    // The clock is read after the wait, so the time returned is that of the moment the wait ended
    // and not of the call.
    luaIdleWait(L);
    struct timespec now;
    // This is wall-clock time, which can jump when the system time is set, so the difference of
    // two readings is not a strict duration.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return luaRaiseCode(L, kClockFailed);
    // Seconds and nanoseconds are joined before scaling to milliseconds: 10 s and 250000000 ns
    // give 10.25 and then 10250.
    const double ms = ((double)now.tv_sec + (double)now.tv_nsec / 1e9) * 1000.0;
    luaResultBegin();
    luaResultAppend("%lf", ms);
    lua_pushnumber(L, ms);
    return 1;
}

// ---- kinematics ------------------------------------------------------------

int GetInverseKin(lua_State *L)
{
    const int line = CurrentLine(L);
    // The eight arguments are the mode, six pose values from position 2 and the configuration at
    // position 8.
    if (lua_gettop(L) != 8) return luaRaiseCode(L, kNumParam);
    ROBPOS joints = {};
    const uint8_t mode = (uint8_t)luaNumberToInt(lenientNumber(L, 1));
    ROBCARTPOS pose = poseFromArgs(L, 2);
    // Has to follow poseFromArgs, which returns a pose with configuration 0 and would otherwise
    // overwrite the script's choice.
    pose.config = luaNumberToInt(lenientNumber(L, 8));
    // The result is judged before the joints are converted, so an unreachable or strange pose
    // never comes back as six zeros.
    raiseInverseResult(L, jmcGetInverseKinematic(mode, pose, &joints, line));
    double values[6];
    jointValues(joints, values);
    return pushValues(L, values, 6);
}

int GetInverseKinRef(lua_State *L)
{
    ROBPOS joints = {};
    raiseInverseResult(L, solveWithReference(L, &joints));
    double values[6];
    jointValues(joints, values);
    Write_Log(LOG_INFO, "Joint1 = %f", values[0]);
    luaResultBegin();
    for (int i = 0; i < 6; i++) luaResultAppend(i == 0 ? "%f" : ",%f", values[i]);
    // Unlike GetInverseKin, this returns one table of six joints and not six separate numbers, so
    // a script can hand it on as a single value. The result text is the same in both.
    lua_createtable(L, 6, 0);
    for (int i = 0; i < 6; i++) {
        lua_pushnumber(L, values[i]);
        // The number just pushed is on top, which puts the table at -2. The call removes the
        // number again, so the table is on top when the loop ends.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int GetInverseKinHasSolution(lua_State *L)
{
    ROBPOS joints = {};
    // Only a result of 0 counts as solved, and a failed solution raises nothing. A malformed table
    // argument still does, inside solveWithReference.
    const bool solved = solveWithReference(L, &joints) == 0;
    luaResultBegin();
    luaResultAppend("%s", solved ? "True" : "False");
    // Lua treats the number 0 as true, so a script has to compare this value with 1 and not use it
    // as a condition by itself.
    lua_pushnumber(L, solved ? 1 : 0);
    return 1;
}

int GetForwardKin(lua_State *L)
{
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 6) return luaRaiseCode(L, kNumParam);
    double joints[6];
    // The count is strict but the types are not: nil in the third place is computed as joint 3 at
    // 0.
    for (int i = 0; i < 6; i++) joints[i] = lenientNumber(L, i + 1);
    ROBCARTPOS pose = {};
    jmcGetForwardKinematic(joints, &pose, line);
    double values[6];
    poseValues(pose, values);
    return pushValues(L, values, 6);
}

// ---- motion state ----------------------------------------------------------

int GetRobotMotionDone(lua_State *L)
{
    uint8_t done = 0;
    // Read without any wait, since waiting for standstill first would defeat polling for the end
    // of a move.
    jmcMotionDoneState(&done, nullptr);
    lua_pushnumber(L, done);
    return 1;
}

int GetRobotMotionStatus(lua_State *L)
{
    jmcSetLineNumber(CurrentLine(L));
    // An error is returned as a value here and not raised, so the script decides how to react. The
    // error comes first in both text and results, then the done state.
    const int error = jmcGetAllError();
    uint8_t done = 0;
    jmcMotionDoneState(&done, nullptr);
    luaResultBegin();
    luaResultAppend("%d,%d", error, (int)done);
    lua_pushnumber(L, error);
    lua_pushnumber(L, done);
    return 2;
}

int GetRobotErrorCode(lua_State *L)
{
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    luaResultBegin();
    luaResultAppend("%d,%d", mainCode, subCode);
    lua_pushnumber(L, mainCode);
    lua_pushnumber(L, subCode);
    return 2;
}

int GetTargetTCPCompositeSpeed(lua_State *L) { return compositeSpeed(L, jmcGetTargetTCPSpeed); }
int GetActualTCPCompositeSpeed(lua_State *L) { return compositeSpeed(L, jmcGetActualTCPSpeed); }
int GetTargetTCPSpeed(lua_State *L) { return speedVector(L, jmcGetTargetTCPSpeedXYZRXRYRZ); }
int GetActualTCPSpeed(lua_State *L) { return speedVector(L, jmcGetActualTCPSpeedXYZRXRYRZ); }

int GetMotionQueueLength(lua_State *L)
{
    int length = 0;
    jmcGetMqLength(&length);
    return pushInteger(L, length);
}

int IsInDragTeach(lua_State *L)
{
    // The status record is large; keep it off the interpreter's stack.
    std::unique_ptr<STATUS_FBK> status(new STATUS_FBK());
    jmcReadStatus(status.get());
    // Every runMode other than 4 gives 0. As with the other flags here, the result is a number and
    // not a Lua boolean.
    lua_pushnumber(L, status->runMode == 4 ? 1 : 0);
    return 1;
}

int GetRobotPos_PVL(lua_State *L)
{
    if (lua_gettop(L) != 2) return luaRaiseCode(L, kNumParam);
    const int toolNum = luaNumberToInt(luaL_checknumber(L, 1));
    const int workPieceNum = luaNumberToInt(luaL_checknumber(L, 2));
    ROBPOS pos = {};
    // Both numbers are set before the library call because the result text below takes them from
    // this record.
    pos.toolNum = toolNum;
    pos.workPieceNum = workPieceNum;
    jmcGetRobotPos_Siemens(toolNum, workPieceNum, &pos);
    uint8_t config = 0, shoulder = 0, elbow = 0, wrist = 0;
    jmcGetRobotConfig_Siemens(&config, &shoulder, &elbow, &wrist);
    uint8_t turns[4] = {0, 0, 0, 0};
    jmcGetRobotTurnNumber_Siemens(turns);

    const double pose[6] = {pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6};
    double joints[6];
    jointValues(pos, joints);
    luaResultBegin();
    // The first append has no leading comma and each later one brings its own, so their order
    // fixes the layout of 19 fields: two numbers, six pose values, six joints, four turn numbers
    // and the configuration.
    luaResultAppend("%d,%d", pos.toolNum, pos.workPieceNum);
    for (double v : pose) luaResultAppend(",%lf", v);
    for (double v : joints) luaResultAppend(",%lf", v);
    for (uint8_t t : turns) luaResultAppend(",%u", (unsigned)t);
    luaResultAppend(",%u", (unsigned)config);
    // Lua gets only the constant 1; the position itself goes out through the result text alone.
    lua_pushnumber(L, 1);
    return 1;
}

// ---- pose arithmetic -------------------------------------------------------

int CalPointDist(lua_State *L) { return distance(L, jmcCalPointDist); }
int CalPoseDist(lua_State *L) { return distance(L, jmcCalPoseDist); }
int CalPoseAdd(lua_State *L) { return posePair(L, jmcCalPoseAdd); }
int CalPoseSub(lua_State *L) { return posePair(L, jmcCalPoseSub); }
int CalPoseTrans(lua_State *L) { return posePair(L, jmcCalPoseTrans); }

int CalPoseInv(lua_State *L)
{
    const int line = CurrentLine(L);
    // One pose is enough here, so six arguments are asked for and not the twelve of the pose-pair
    // calls. The inverse goes back as six plain numbers without a result text.
    if (lua_gettop(L) != 6) return luaRaiseCode(L, kNumParam);
    ROBCARTPOS out = {};
    jmcCalPoseInv(poseFromArgs(L, 1), &out, line);
    double values[6];
    poseValues(out, values);
    return pushPlain(L, values, 6);
}
