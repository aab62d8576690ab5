// Lua built-ins converting between joint positions and Cartesian poses in
// given frames and between speed percentages and Cartesian speeds.

#include <string.h>

#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"

using namespace luaargs;

namespace {

// Unpacks Lua arguments into the controller's position and frame structures, calls one conversion
// and prints its output as text. Arguments are mostly a flat list, so each built-in depends on
// fixed start positions for joints, pose, tool, work piece and external axes. Nothing is stored
// here between calls. The conversions signal failure by small negative results whose meaning
// differs from one callee to the next, and each built-in maps them to Lua error codes itself.
const int kInverseKin = luaCode(LUA_E_GET_INVERSE_KIN);
const int kStrangePose = luaCode(LUA_E_STRANGE_POSE);
const int kVelScaleOver = luaCode(LUA_E_VEL_SCALE_OVER);
const int kUnreachable = luaCode(LUA_E_UNABLE_REACH_POS);

void printSix(const double *v)
{
    luaResultBegin();
    for (int i = 0; i < 6; i++) luaResultAppend(i == 0 ? "%f" : ",%f", v[i]);
}

void printJoints(const ROBPOS &p)
{
    const double v[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
    printSix(v);
}

void printPose(const ROBCARTPOS &p)
{
    const double v[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    printSix(v);
}

typedef double (*NumberReader)(lua_State *, int);

// Six numbers from first on into the joint (joints) or Cartesian fields.
void readJoints(lua_State *L, int first, ROBPOS *p, NumberReader read)
{
    // Indexing from j1 relies on j1 to j6 being consecutive floats in ROBPOS; a field inserted
    // between them would shift the joints silently.
    float *j = &p->j1;
    for (int i = 0; i < 6; i++) j[i] = (float)read(L, first + i);
}

void readCartesian(lua_State *L, int first, ROBPOS *p, NumberReader read)
{
    // The same layout rule holds for a1 to a6.
    float *a = &p->a1;
    for (int i = 0; i < 6; i++) a[i] = (float)read(L, first + i);
}

TOOL readFrame(lua_State *L, int first, NumberReader read)
{
    float v[6];
    for (int i = 0; i < 6; i++) v[i] = (float)read(L, first + i);
    return TOOL{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Reads four external axis positions as untyped numbers, so a nil counts as 0 instead of raising.
EXAXIS_POS readAxes(lua_State *L, int first)
{
    EXAXIS_POS e;
    for (int i = 0; i < 4; i++) e.exAxisPos[i] = untypedNum(L, first + i);
    return e;
}

TOOL tableFrame(lua_State *L, int arg)
{
    double v[6];
    tableNumbers(L, arg, v, 6);
    return TOOL{(float)v[0], (float)v[1], (float)v[2], (float)v[3], (float)v[4], (float)v[5]};
}

typedef int (*VelConversion)(float, float, float *);

// Converts the two untyped arguments; the callee's refused result raises 40.
int velConversion(lua_State *L, VelConversion convert, int refused)
{
    setLine(L);
    needArgs(L, 2);
    float out = 0;
    // Only the value given as refused raises. Any other result prints out, which is still 0 if the
    // callee did not write it.
    raiseIf(L, convert((float)untypedNum(L, 1), (float)untypedNum(L, 2), &out) == refused, kVelScaleOver);
    luaResultBegin();
    luaResultAppend("%f", out);
    return pushOne(L);
}

}  // namespace

// One ROBPOS carries both directions: the joints go in through j1 to j6 and the pose is read back
// from a1 to a6. The external axes are passed as 0.
int JointToTCF(lua_State *L)
{
    setLine(L);
    needArgs(L, 6);
    ROBPOS pos;
    memset(&pos, 0, sizeof pos);
    readJoints(L, 1, &pos, untypedNum);
    EXAXIS_POS axes;
    memset(&axes, 0, sizeof axes);
    jmcJointTOCartTCF(&pos, &axes);
    const double v[6] = {pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6};
    printSix(v);
    return pushOne(L);
}

// There is no count check: the typed reads of arguments 1 to 12 raise on a missing one, and extra
// arguments are ignored. The pose is given only as text, since no Lua value is returned.
int JointTrsfToWorkPiece(lua_State *L)
{
    double joints[6];
    for (int i = 0; i < 6; i++) joints[i] = typedNum(L, i + 1);
    const TOOL frame = readFrame(L, 7, typedNum);
    ROBCARTPOS out;
    memset(&out, 0, sizeof out);
    jmcJointTrsfToWorkPiece(joints, frame, &out);
    printPose(out);
    return 0;
}

// Arguments are joints 1 to 6, pose 7 to 12, tool number 13, work piece number 14 and external
// axes 15 to 18.
int TCFToJoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 18);
    ROBPOS pos;
    memset(&pos, 0, sizeof pos);
    readJoints(L, 1, &pos, untypedNum);
    readCartesian(L, 7, &pos, untypedNum);
    pos.toolNum = untypedInt(L, 13);
    pos.workPieceNum = untypedInt(L, 14);
    ROBPOS out;
    memset(&out, 0, sizeof out);
    const int result = jmcCartTcfTOJointOptimal(pos, readAxes(L, 15), &out);
    // Here -1 is the strange pose and -2 the unreachable one; ToolCartTCFTrsfToJoint has them the
    // other way round, so the two mappings cannot be shared.
    raiseIf(L, result == -1, kStrangePose);
    raiseIf(L, result == -2, kUnreachable);
    printJoints(out);
    return pushOne(L);
}

// The 30 arguments are joints (6), pose (6), tool number, tool frame (6), work piece number, its
// frame (6) and external axes (4). Adding one in the middle moves every later start index.
int ModifyTeachPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 30);
    ROBPOS pos;
    memset(&pos, 0, sizeof pos);
    readJoints(L, 1, &pos, untypedNum);
    readCartesian(L, 7, &pos, untypedNum);
    pos.toolNum = untypedInt(L, 13);
    const TOOL tool = readFrame(L, 14, untypedNum);
    const int workPiece = untypedInt(L, 20);
    const TOOL frame = readFrame(L, 21, untypedNum);
    ROBPOS out;
    memset(&out, 0, sizeof out);
    const int result = jmcModifyPointOptimal(pos, tool, workPiece, frame, readAxes(L, 27), &out);
    raiseIf(L, result == -1, kInverseKin);
    raiseIf(L, result == -2, kUnreachable);
    printJoints(out);
    return pushOne(L);
}

// Takes the same kind of flat list, but typed: joints from 1, tool number 7, tool frame from 8,
// work piece 14, its frame from 15 and external axes from 21 to 24.
int JointTrsfToToolCartTCF(lua_State *L)
{
    double joints[6];
    for (int i = 0; i < 6; i++) joints[i] = typedNum(L, i + 1);
    const int toolNum = typedInt(L, 7);
    const TOOL tool = readFrame(L, 8, typedNum);
    const int workPiece = typedInt(L, 14);
    const TOOL frame = readFrame(L, 15, typedNum);
    EXAXIS_POS axes;
    for (int i = 0; i < 4; i++) axes.exAxisPos[i] = typedNum(L, 21 + i);
    ROBCARTPOS out;
    memset(&out, 0, sizeof out);
    jmcJointTrsfToToolCartTCF(joints, toolNum, tool, workPiece, frame, axes, &out);
    printPose(out);
    return 0;
}

// Takes tables instead of a flat list: reference joints, target pose, then a number and a frame
// table each for tool and work piece. External axes are passed as 0, and the joints come back only
// as text.
int ToolCartTCFTrsfToJoint(lua_State *L)
{
    needArgs(L, 6);
    double ref[6], p[6];
    tableNumbers(L, 1, ref, 6);
    tableNumbers(L, 2, p, 6);
    const ROBCARTPOS target = {(float)p[0], (float)p[1], (float)p[2], (float)p[3], (float)p[4], (float)p[5], 0};
    const int toolNum = typedInt(L, 3);
    const TOOL tool = tableFrame(L, 4);
    const int workPiece = typedInt(L, 5);
    const TOOL frame = tableFrame(L, 6);
    EXAXIS_POS axes;
    memset(&axes, 0, sizeof axes);
    ROBPOS out;
    memset(&out, 0, sizeof out);
    const int result = jmcToolCartTCFTrsfToJoint(ref, target, toolNum, tool, workPiece, frame, axes, &out);
    raiseIf(L, result == -1, kUnreachable);
    raiseIf(L, result == -2, kStrangePose);
    printJoints(out);
    return 0;
}

// For this conversion -1 is the result that raises, while its counterpart below raises on -2.
int VelScaleToVelActual(lua_State *L) { return velConversion(L, jmcVelScaleToVelActual, -1); }

// A point percent out of range (-1) is not reported: the scale prints as 0.
int VelActualToVelScale(lua_State *L) { return velConversion(L, jmcVelActualToVelScale, -2); }

int GetDefaultTransVel(lua_State *L)
{
    float speed = 0;
    jmcGetDefaultTransVel(&speed);
    luaResultBegin();
    luaResultAppend("%f", speed);
    lua_pushnumber(L, speed);
    return 1;
}

int GetRobotCurJointsConfig(lua_State *L)
{
    // The configuration is read only after the idle wait has returned, not while earlier motion is
    // still being worked off.
    luaIdleWait(L);
    int config = 0;
    jmcGetRobotConfig(&config);
    luaResultBegin();
    luaResultAppend("%d", config);
    lua_pushnumber(L, config);
    return 1;
}
