// Force-control modes of the force-sensor layer switched on and off, and the
// force-guided searches and insertions queued to the planner.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "forcectl/forcesensor/kxmcconstforce.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcforceblocks.h"
#include "forcectl/forcesensor/kxmcforcecollision.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Force-control built-ins that take their arguments off the Lua stack, pack them into arrays or
// request structures and pass them to the force layer or the planner. The mode switches call the
// layer directly, and some of them turn a result of -1 or -2 into a raised code. The searches and
// insertions share one path: forceMotionHead runs the gates and the count check, the built-in
// fills a zeroed request, and queueForceMotion waits, starts motion and queues it. Where there is
// an idle wait, the arguments are read before it, so a bad one raises before any waiting. Nothing
// is kept here between calls.
constexpr int kCodeCount = 3;
constexpr int kCodeRange = 4;
constexpr int kCodeSensorInactive = 59;
constexpr int kCodeMotionRefused = 64;

// Lets readForces work with either kind of reader: FT_Guard passes luaAppNumber, FT_Control passes
// strictNumber.
typedef lua_Number (*NumberRead)(lua_State *L, int pos);

// Gives luaL_checknumber the exact NumberRead signature. It raises Lua's argument error for a
// value that is neither a number nor a string convertible to one.
lua_Number strictNumber(lua_State *L, int pos) { return luaL_checknumber(L, pos); }

// Six values in force order (fx .. mz) from arguments first .. first + 5.
FORCESENSOR_DATA readForces(lua_State *L, int first, NumberRead read)
{
    FORCESENSOR_DATA f;
    f.fx = read(L, first);
    f.fy = read(L, first + 1);
    f.fz = read(L, first + 2);
    f.mx = read(L, first + 3);
    f.my = read(L, first + 4);
    f.mz = read(L, first + 5);
    return f;
}

// Where the optional values of the constant-force switch stand for each
// argument count; 0 means the value is not given and stays 0.
struct ConstForceLayout {
    // The row is chosen by this count, and the other fields are stack positions. The same position
    // changes meaning with the count: argument 25 is noBlock in a call with 25 arguments,
    // filterSign with 26 or 27, and polishRadio with 28.
    int count;
    int polishRadio, filterSign, posAdaptSign, noBlock;
};
// Each count may stand in one row only, since FT_Control picks the row by count alone.
const ConstForceLayout kConstForceLayouts[] = {
    {24, 0, 0, 0, 0}, {25, 0, 0, 0, 25}, {26, 0, 25, 26, 0}, {27, 0, 25, 26, 27}, {28, 25, 26, 27, 28},
};

// The shared head of the force-guided motions: the gates of every move (99,
// 14, 101, 4, the motion-issue block and a running jog 14), line, count.
bool forceMotionHead(lua_State *L, int expected, int *line)
{
    // The gates come before the count check, so a call that fails both reports the gate's code.
    luaAppMoveGates(L, nullptr);
    *line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, expected);
    return true;
}

// Idle wait, motion start, then the request; a full queue raises 64.
template <typename Request>
int queueForceMotion(lua_State *L, int (*request)(Request, int), const Request &r, int line)
{
    // The request was filled before this call, so nothing is read from the Lua stack after the
    // wait.
    luaIdleWait(L);
    jmcStart();
    // Only -1 counts as a refusal; any other result ends in the normal setter answer.
    if (request(r, line) == -1) luaRaiseCode(L, kCodeMotionRefused);
    return luaAppSetterDone(L);
}

// Maps the layer's answer to a Lua code: -1 raises 4, -2 raises 59, and anything else returns
// quietly to the caller.
void raiseForceSwitch(lua_State *L, int result)
{
    if (result == -1) luaRaiseCode(L, kCodeRange);
    if (result == -2) luaRaiseCode(L, kCodeSensorInactive);
}

}  // namespace

// The 26 arguments are flag, sensor number, six axis selections (3 to 8) and three force groups of
// six: current from 9, upper threshold from 15, lower threshold from 21. That makes 2 + 6 + 18 =
// 26, so a new argument shifts these starts and the count together.
int FT_Guard(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 26);
    // The cast keeps the low eight bits of the integer: 257 would become 1.
    const uint8_t flag = (uint8_t)luaAppInt(L, 1);
    const int sensorNum = luaAppInt(L, 2);
    uint8_t select[6];
    for (int k = 0; k < 6; ++k) select[k] = (uint8_t)luaAppInt(L, 3 + k);
    const FORCESENSOR_DATA current = readForces(L, 9, luaAppNumber);
    const FORCESENSOR_DATA maxThreshold = readForces(L, 15, luaAppNumber);
    const FORCESENSOR_DATA minThreshold = readForces(L, 21, luaAppNumber);
    luaIdleWait(L);
    raiseForceSwitch(L, jmcCollisionStartStop(flag, sensorNum, select, current, maxThreshold, minThreshold, line));
    return luaAppSetterDone(L);
}

// The first 24 arguments have fixed places; up to four more follow, and their places depend on how
// many were given. The count therefore has to be settled before anything is read.
int FT_Control(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int count = lua_gettop(L);
    const ConstForceLayout *layout = nullptr;
    // Counts are unique in the table, so at most one row matches. With 23 or 29 arguments the
    // pointer stays null.
    for (const ConstForceLayout &l : kConstForceLayouts)
        if (l.count == count) layout = &l;
    // The layout is dereferenced further down without another test, which relies on luaRaiseCode
    // not returning.
    if (layout == nullptr) luaRaiseCode(L, kCodeCount);
    const uint8_t flag = luaAppCheckByte(L, 1);
    const int sensorNum = luaAppCheckInt(L, 2);
    uint8_t select[6];
    for (int k = 0; k < 6; ++k) select[k] = luaAppCheckByte(L, 3 + k);
    const FORCESENSOR_DATA target = readForces(L, 9, strictNumber);
    double gain[6];  // force p, i, d, then torque p, i, d
    // Arguments 15 to 17 land in gain[0] to gain[2], and 18 to 20 in gain[3] to gain[5]. The call
    // below unpacks them in the same order.
    for (int k = 0; k < 6; ++k) gain[k] = luaL_checknumber(L, 15 + k);
    const uint8_t adjSign = luaAppCheckByte(L, 21);
    const uint8_t ilcSign = luaAppCheckByte(L, 22);
    const double maxDis = luaL_checknumber(L, 23);
    const double maxAng = luaL_checknumber(L, 24);
    // Zero can mark an absent value because Lua stack positions start at 1. With 27 arguments
    // polishRadio stays 0, while filterSign, posAdaptSign and noBlock come from 25, 26 and 27.
    const double polishRadio = layout->polishRadio ? luaL_checknumber(L, layout->polishRadio) : 0;
    const uint8_t filterSign = layout->filterSign ? luaAppCheckByte(L, layout->filterSign) : 0;
    const uint8_t posAdaptSign = layout->posAdaptSign ? luaAppCheckByte(L, layout->posAdaptSign) : 0;
    const uint8_t noBlock = layout->noBlock ? luaAppCheckByte(L, layout->noBlock) : 0;
    // A nonzero noBlock switches the mode without waiting for idle. Calls with 24 or 26 arguments
    // cannot give it and therefore wait.
    if (noBlock == 0) luaIdleWait(L);
    raiseForceSwitch(L, jmcConstForceStartStop(flag, sensorNum, select, target, gain[0], gain[1], gain[2], gain[3],
                                               gain[4], gain[5], adjSign, ilcSign, maxDis, maxAng, polishRadio,
                                               filterSign, posAdaptSign, line));
    return luaAppSetterDone(L);
}

// Passes a parameter block on at once, with no idle wait. The nine arguments are the flag, the
// sensor number, six values for ft_xyz (3 to 8) and the gain.
int FT_Jog(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 9);
    FT_JOG_PARAM param;
    // Fields not assigned below reach the callee as 0 instead of stack garbage.
    memset(&param, 0, sizeof param);
    param.act_flag = (uint8_t)luaAppInt(L, 1);
    param.sensor_num = luaAppInt(L, 2);
    for (int k = 0; k < 6; ++k) param.ft_xyz[k] = luaAppNumber(L, 3 + k);
    param.gain = (float)luaAppNumber(L, 9);
    jciSetFTJogParam(&param);
    return luaAppSetterDone(L);
}

// Reads 30 positions: four integers, four blocks of six numbers starting at 5, 11, 17 and 23, then
// two limits at 29 and 30. Arguments beyond 30 are ignored.
int EndForceDragControl(lua_State *L)
{
    // No count check: a missing argument raises the runtime's argument error.
    const int status = luaAppCheckInt(L, 1);
    const int adaptive = luaAppCheckInt(L, 2);
    const int interfereDrag = luaAppCheckInt(L, 3);
    const int singularityConstraints = luaAppCheckInt(L, 4);
    double m[6], b[6], k[6], f[6];
    for (int i = 0; i < 6; ++i) m[i] = luaL_checknumber(L, 5 + i);
    for (int i = 0; i < 6; ++i) b[i] = luaL_checknumber(L, 11 + i);
    for (int i = 0; i < 6; ++i) k[i] = luaL_checknumber(L, 17 + i);
    for (int i = 0; i < 6; ++i) f[i] = luaL_checknumber(L, 23 + i);
    const double fmax = luaL_checknumber(L, 29);
    const double vmax = luaL_checknumber(L, 30);
    kxmcEndForceDragstartstop(status, adaptive, interfereDrag, singularityConstraints, m, b, k, f, fmax, vmax);
    // The answer is the integer 1 pushed here, not the one luaAppSetterDone gives for the other
    // switches.
    lua_pushinteger(L, 1);
    return 1;
}

// Start and stop share one layer function; its third argument, 1 here and 0 in FT_ComplianceStop,
// tells them apart.
int FT_ComplianceStart(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 2);
    const double p = luaL_checknumber(L, 1);
    const double fd = luaL_checknumber(L, 2);
    luaIdleWait(L);
    kxmcCompliancestartstop(p, fd, 1, line);
    return luaAppSetterDone(L);
}

// Takes no values and does not check the count, so arguments given by a script are ignored. Zeros
// stand in for p and fd.
int FT_ComplianceStop(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaIdleWait(L);
    kxmcCompliancestartstop(0, 0, 0, line);
    return luaAppSetterDone(L);
}

// Arguments 3, 4 and 5 are Lua tables of six numbers each, so the count is 7 although 22 values
// are read. There is no idle wait before the switch.
int ForceAndJointImpedanceStartStop(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 7);
    const int status = luaAppInt(L, 1);
    const int impedance = luaAppInt(L, 2);
    double lamda[6], kGain[6], bGain[6];
    // Lua tables count from 1, hence k + 1: lamda[0] is element 1 and lamda[5] is element 6.
    for (int k = 0; k < 6; ++k) lamda[k] = luaAppTableNumber(L, 3, k + 1);
    for (int k = 0; k < 6; ++k) kGain[k] = luaAppTableNumber(L, 4, k + 1);
    for (int k = 0; k < 6; ++k) bGain[k] = luaAppTableNumber(L, 5, k + 1);
    const double maxTcpVel = luaL_checknumber(L, 6);
    const double maxTcpOriVel = luaL_checknumber(L, 7);
    if (kxmcForceAndTorqueDragStartStop(status, impedance, lamda, kGain, bGain, maxTcpVel, maxTcpOriVel) == -1)
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int GetForceAndTorqueDragState(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    // Both start at 0, which is what the script sees if the getter leaves them unwritten.
    int dragState = 0, status = 0;
    kxmcGetForceAndTorqueDragState(&dragState, &status);
    // The pair goes out twice: as result text such as "1,0" and as two Lua numbers in the same
    // order.
    luaResultBegin();
    luaResultAppend("%d,%d", dragState, status);
    lua_pushnumber(L, dragState);
    lua_pushnumber(L, status);
    return 2;
}

// Pattern of the queued motions: line is filled in by the head through the pointer, the request is
// zeroed and then filled from fixed positions, and queueForceMotion gives the answer.
int FT_SpiralSearch(lua_State *L)
{
    int line = 0;
    if (!forceMotionHead(L, 5, &line)) return 1;
    SPRL_SRCH r;
    memset(&r, 0, sizeof r);
    r.forceSensorRcs = luaAppCheckInt(L, 1);
    r.dr = luaL_checknumber(L, 2);
    r.fFinish = luaL_checknumber(L, 3);
    r.t = luaL_checknumber(L, 4);
    r.vmax = luaL_checknumber(L, 5);
    return queueForceMotion(L, jmcSpiralSearch, r, line);
}

int FT_RotInsertion(lua_State *L)
{
    int line = 0;
    if (!forceMotionHead(L, 7, &line)) return 1;
    ROT_INSRT r;
    memset(&r, 0, sizeof r);
    r.forceSensorRcs = luaAppCheckInt(L, 1);
    r.angVelRot = luaL_checknumber(L, 2);
    r.forceInsertion = luaL_checknumber(L, 3);
    r.angleMax = luaL_checknumber(L, 4);
    r.orn = luaAppCheckInt(L, 5);
    // The acceleration comes before the sense of rotation.
    r.angAccmax = luaL_checknumber(L, 6);
    r.rotorn = luaAppCheckInt(L, 7);
    return queueForceMotion(L, jmcRotInsertion, r, line);
}

// The force goal is the second argument here, while FT_FindSurface takes it last; the two argument
// lists are not interchangeable.
int FT_LinInsertion(lua_State *L)
{
    int line = 0;
    if (!forceMotionHead(L, 6, &line)) return 1;
    LIN_INSRT r;
    memset(&r, 0, sizeof r);
    r.forceSensorRcs = luaAppCheckInt(L, 1);
    r.forceGoal = luaL_checknumber(L, 2);
    r.lin_v = luaL_checknumber(L, 3);
    r.lin_a = luaL_checknumber(L, 4);
    r.distanceMax = luaL_checknumber(L, 5);
    r.linorn = luaAppCheckInt(L, 6);
    return queueForceMotion(L, jmcLinInsertion, r, line);
}

// Speed, acceleration and distance stand at 4 to 6, after the direction and the axis, and the
// force goal closes the list at 7.
int FT_FindSurface(lua_State *L)
{
    int line = 0;
    if (!forceMotionHead(L, 7, &line)) return 1;
    FIND_SURFACE_PARA r;
    memset(&r, 0, sizeof r);
    r.forceSensorRcs = luaAppCheckInt(L, 1);
    r.direction = luaAppCheckInt(L, 2);
    r.axis = luaAppCheckInt(L, 3);
    r.lin_v = luaL_checknumber(L, 4);
    r.lin_a = luaL_checknumber(L, 5);
    r.distanceMax = luaL_checknumber(L, 6);
    r.forceGoal = luaL_checknumber(L, 7);
    return queueForceMotion(L, jmcFindSurface, r, line);
}

// Opens the centre calibration that FT_CalCenterEnd closes. It does its own wait and start because
// the layer call takes a flag and a pose, not a request structure that queueForceMotion could pass
// on.
int FT_CalCenterStart(lua_State *L)
{
    int line = 0;
    if (!forceMotionHead(L, 0, &line)) return 1;
    luaIdleWait(L);
    jmcStart();
    // The call needs a pose to point at; on the start side its content is not read back.
    ROBCARTPOS pose;
    memset(&pose, 0, sizeof pose);
    jmcCalCenterStartEnd(1, &pose, line);
    return luaAppSetterDone(L);
}

// Closes the calibration with flag 0 and answers with one Lua table of six numbers, x, y, z, a, b,
// c at indexes 1 to 6, rather than six separate results.
int FT_CalCenterEnd(lua_State *L)
{
    int line = 0;
    if (!forceMotionHead(L, 0, &line)) return 1;
    luaIdleWait(L);
    jmcStart();
    // Zeroed first: the layer's result is not looked at.
    ROBCARTPOS centre;
    memset(&centre, 0, sizeof centre);
    jmcCalCenterStartEnd(0, &centre, line);
    const float values[6] = {centre.x, centre.y, centre.z, centre.a, centre.b, centre.c};
    lua_createtable(L, 6, 0);
    for (int k = 0; k < 6; ++k) {
        lua_pushnumber(L, values[k]);
        // With the number on top, the table sits at -2. lua_rawseti pops the number, so the table
        // is on top again for the next round and for the return.
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}
