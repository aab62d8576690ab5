// Lua built-ins for payloads, tool frames (taught, computed and set), the
// tool table, external TCP tools, the remote centre of motion and the tool
// transformation mode.

#include <math.h>
#include <string.h>
#include <unistd.h>

#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaframes.h"
#include "cmdiface/luaruntime/kxcmdwebdb.h"
#include "forcectl/torque/kxmcpayload.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/welding/jmcweldsensor.h"

using namespace luaargs;

namespace {

const int kCalcFail = luaCode(LUA_E_DATA_ABNORMAL_CALCU_FAIL);
const int kToolNumZero = luaCode(LUA_E_TOOLNUM_ZERO);
const int kRcmNotTaught = luaCode(LUA_E_RCM_POINT_NOT_TEACH);
// 50000 microseconds is 50 ms. toolEntry sleeps this long only when its settle flag is set, which
// SetToolCoord asks for and SetToolNum does not.
const unsigned int kTableSettleUs = 50000;

// Teaching buffers live for the process: remote teaching calls run each in a
// state of their own.
TRSF T[6];
TRSF TCP4[4];
// Shared by the six-point and four-point methods: ComputeTool and ComputeTcp4 both write it,
// teaching point 1 of either method zeroes it, and GetToolCoord hands out whatever it holds at
// that time.
TOOL T_COM;
// Holds Cartesian poses from actualTcpTrsf, whereas T, TCP4 and TExTCF hold flange transforms from
// actualFlange. The two kinds must not be mixed, because each solver is fed just one of them.
TRSF TExTCP[3];
TOOL T_ExTCP;
TRSF TExTCF[6];
TOOL T_ExTCF;
VECT rcm_point[3];

// mode starts at 0, so if the query leaves it untouched the answer is false and the callers skip
// the web database.
bool webMode()
{
    int mode = 0;
    jcmGetRobotFCIMode(&mode);
    return mode == 1;
}

// Flange transform of the actual joint positions.
TRSF actualFlange()
{
    STATUS_FBK fbk;
    memset(&fbk, 0, sizeof fbk);
    jmcReadStatus(&fbk);
    const double joints[6] = {fbk.axisPos.a1, fbk.axisPos.a2, fbk.axisPos.a3,
                              fbk.axisPos.a4, fbk.axisPos.a5, fbk.axisPos.a6};
    TRSF t;
    memset(&t, 0, sizeof t);
    // newFwdKinematics needs somewhere to write the configuration, but teaching uses just the
    // transform, so the value is dropped.
    unsigned long config = 0;
    newFwdKinematics(&t, &config, joints);
    return t;
}

// Starts from the reported Cartesian pose, so no forward kinematics runs here. poseTrsf turns the
// six values into the matrix form that the external-TCP solver takes.
TRSF actualTcpTrsf()
{
    STATUS_FBK fbk;
    memset(&fbk, 0, sizeof fbk);
    jmcReadStatus(&fbk);
    const CARTPOS &c = fbk.cartPos;
    return poseTrsf(c.x, c.y, c.z, c.a, c.b, c.c);
}

// v must have room for six values, written in the order x, y, z, a, b, c that the printed text and
// the pushed numbers then follow.
void frameValues(const TOOL &t, double *v)
{
    v[0] = t.x, v[1] = t.y, v[2] = t.z, v[3] = t.a, v[4] = t.b, v[5] = t.c;
}

// Inverse of poseTrsf: the angles come back in the order c, b, a, just as poseTrsf passes them in.
// The doubles are narrowed to float here, so results carry float precision from this point on.
TOOL frameFromTrsf(const TRSF &t)
{
    double a = 0, b = 0, c = 0;
    trsfToRpy(&c, &b, &a, &t);
    return TOOL{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)a, (float)b, (float)c};
}

// Both limits are excluded: 179.9 passes, while 180 and -180 fail. NaN fails too, since each
// comparison with it is false.
bool angleInRange(float angle) { return angle > -180 && angle < 180; }

// Stores the solved frame, then tests its angles and prints it.
void storeAndCheck(lua_State *L, const TRSF &solved, TOOL *result, double *values)
{
    *result = frameFromTrsf(solved);
    raiseIf(L, !angleInRange(result->a) || !angleInRange(result->b) || !angleInRange(result->c), kParamValue);
    frameValues(*result, values);
    luaResultBegin();
    for (int i = 0; i < 6; i++) luaResultAppend(i == 0 ? "%f" : ",%f", values[i]);
}

// The returned 6 tells Lua that the top six stack values are the results, so a script receives six
// separate numbers. They fit without a stack check because Lua gives a C function at least 20 free
// slots.
int pushSix(lua_State *L, const double *v)
{
    for (int i = 0; i < 6; i++) lua_pushnumber(L, v[i]);
    return 6;
}

// Reads six consecutive arguments starting at first. With first = 2 it takes arguments 2 to 7, so
// the caller's next argument is 8. typed selects which of the two argument readers is used for all
// six.
TOOL frameArgs(lua_State *L, int first, bool typed)
{
    double v[6];
    for (int i = 0; i < 6; i++) v[i] = typed ? typedNum(L, first + i) : untypedNum(L, first + i);
    return TOOL{(float)v[0], (float)v[1], (float)v[2], (float)v[3], (float)v[4], (float)v[5]};
}

// One teaching slot; point 1 clears the result after the number check.
int teachPoint(lua_State *L, int point, int slots, TRSF *buffer, TOOL *result, bool needToolZero)
{
    // Methods that ask for it refuse to teach while a tool other than 0 is active. This comes
    // before the point number is looked at, so with both wrong the script sees the tool error.
    if (needToolZero) {
        int tool = 0;
        jmcGetToolNum(&tool);
        raiseIf(L, tool != 0, kToolNumZero);
    }
    // Must precede the buffer access, as point - 1 is the index. With 4 slots, point 4 writes
    // index 3 and point 5 is refused; slots therefore has to match the real length of buffer.
    raiseIf(L, point < 1 || point > slots, kParamValue);
    // Only the result is cleared; the other slots keep their earlier poses until each is taught
    // again.
    if (point == 1) memset(result, 0, sizeof *result);
    buffer[point - 1] = actualFlange();
    return pushOne(L);
}

// Common end of the payload setters. The line number from CurrentLine goes along with the command.
// Results -1, -2 and -3 raise a parameter error; any other result is treated as accepted.
int loadPara(lua_State *L, uint8_t number, double weight, VECT cog)
{
    const int result = jmcSetLoadPara(number, weight, cog, CurrentLine(L));
    raiseIf(L, result == -1 || result == -2 || result == -3, kParamValue);
    return pushOne(L);
}

// Fetches the record for GetPayload and GetLoadData. Outside web mode the database is not asked
// and the record stays zeroed, so GetPayload then prints 0 for the number as well, whatever number
// was requested.
ROBOT_PAYLOAD_INFO payloadRecord(lua_State *L)
{
    needArgs(L, 1);
    const int number = typedInt(L, 1);
    ROBOT_PAYLOAD_INFO info;
    memset(&info, 0, sizeof info);
    if (webMode()) raiseIf(L, GetWebPayload(number, &info) == -1, kParamValue);
    return info;
}

// Type 0 enters a tool together with its payload number and does not use mounting; type 1 enters a
// position sensor with its mounting and does not use load. Any other type is refused without
// waiting. Both branches wait for idle before changing the table.
int toolEntry(lua_State *L, int number, const TOOL &frame, int type, uint8_t mounting, uint8_t load, bool settle)
{
    if (type == 0) {
        luaIdleWait(L);
        // A bad tool or payload number changes nothing and is answered, not
        // left for the next move to find as a standing error.
        raiseIf(L, jmcSetTool(number, frame, load) != 0, kParamValue);
    } else if (type == 1) {
        luaIdleWait(L);
        raiseIf(L, jmcSetPosSensor(number, mounting, frame) == -1, kParamValue);
    } else {
        luaRaiseCode(L, kParamValue);
    }
    // Reached only after the setter has accepted the entry, since a refusal raises above.
    if (settle) luaSleepUs(L, kTableSettleUs);
    return pushOne(L);
}

typedef int (*ExToolSetter)(lua_State *L, int number, TOOL etcp, TOOL etool);

}  // namespace

// The rotation is passed as c, b, a: for a = 10, b = 20, c = 30 rpyToTrsf receives 30, 20, 10. The
// position is assigned after that call, so it holds x, y, z whatever the call does to t.p.
TRSF poseTrsf(double x, double y, double z, double a, double b, double c)
{
    TRSF t;
    memset(&t, 0, sizeof t);
    rpyToTrsf(&t, c, b, a);
    t.p = VECT{x, y, z};
    return t;
}

void GetToolCoord(TOOL *tool) { *tool = T_COM; }

// Changes the mass alone. loadPara takes number, mass and centre of gravity together, so the other
// two are read from the current target payload and sent back unchanged.
int SetLoadWeight(lua_State *L)
{
    needArgs(L, 2);
    typedNum(L, 1);
    const double weight = typedNum(L, 2);
    uint8_t number = 0;
    double oldWeight = 0;
    VECT cog = {0, 0, 0};
    jmcGetTargetPayloadNoLine(&number, &oldWeight, &cog);
    return loadPara(L, number, weight, cog);
}

// Counterpart of SetLoadWeight: the new centre of gravity is combined with the number and mass of
// the current target payload.
int SetLoadCoord(lua_State *L)
{
    needArgs(L, 4);
    typedNum(L, 1);
    // Braced initialisers are evaluated left to right, so the arguments are read, and a bad one
    // reported, in the order 2, 3, 4.
    const VECT cog = {typedNum(L, 2), typedNum(L, 3), typedNum(L, 4)};
    uint8_t number = 0;
    double weight = 0;
    VECT oldCog = {0, 0, 0};
    jmcGetTargetPayloadNoLine(&number, &weight, &oldCog);
    return loadPara(L, number, weight, cog);
}

int SetPayload(lua_State *L)
{
    needArgs(L, 5);
    const uint8_t number = typedByte(L, 1);
    const double weight = typedNum(L, 2);
    const VECT cog = {typedNum(L, 3), typedNum(L, 4), typedNum(L, 5)};
    // The database is written first, so if it refuses the record, the error leaves before the
    // controller's payload is touched.
    if (webMode()) {
        // The record takes the centre of gravity before the mass, the reverse of the argument
        // order and of the order GetPayload prints.
        const ROBOT_PAYLOAD_INFO info = {number, {cog.x, cog.y, cog.z}, weight};
        raiseIf(L, SetWebPayload(number, &info) == -1, kParamValue);
    }
    return loadPara(L, number, weight, cog);
}

int GetPayload(lua_State *L)
{
    const ROBOT_PAYLOAD_INFO p = payloadRecord(L);
    luaResultBegin();
    luaResultAppend("%u,%lf,%lf,%lf,%lf", (unsigned)p.loadNo, p.mass, p.cog[0], p.cog[1], p.cog[2]);
    return pushOne(L);
}

// Same record as GetPayload, but the text leaves out the payload number and begins with the mass.
int GetLoadData(lua_State *L)
{
    const ROBOT_PAYLOAD_INFO p = payloadRecord(L);
    luaResultBegin();
    luaResultAppend("%lf,%lf,%lf,%lf", p.mass, p.cog[0], p.cog[1], p.cog[2]);
    return pushOne(L);
}

int GetToolData(lua_State *L)
{
    needArgs(L, 1);
    int number = typedInt(L, 1);
    // -1 asks for the current tool. The number is replaced before the lookup, so the text begins
    // with the real tool number, not with -1.
    if (number == -1) jmcGetTCPNumNoLine(&number);
    ROBOT_TOOLCOORDSYS tool;
    memset(&tool, 0, sizeof tool);
    if (webMode()) raiseIf(L, GetWebToolCoordSys(number, &tool) == -1, kParamValue);
    const double *c = tool.tool_cart;
    luaResultBegin();
    luaResultAppend("%u,%lf,%lf,%lf,%lf,%lf,%lf,%u,%u", (unsigned)number, c[0], c[1], c[2], c[3], c[4], c[5],
                    tool.toolID, tool.loadNo);
    return pushOne(L);
}

int GetWorkpieceData(lua_State *L)
{
    needArgs(L, 1);
    int number = typedInt(L, 1);
    // As in GetToolData, -1 is replaced by the current work-piece number, which then both selects
    // the record and opens the text.
    if (number == -1) jmcGetWObjNumNoLine(&number);
    ROBOT_WOBJCOORDSYS wobj;
    memset(&wobj, 0, sizeof wobj);
    if (webMode()) raiseIf(L, GetWebWobjCoordSys(number, &wobj) == -1, kParamValue);
    const double *c = wobj.wobj_cart;
    luaResultBegin();
    luaResultAppend("%u,%lf,%lf,%lf,%lf,%lf,%lf,%d", (unsigned)number, c[0], c[1], c[2], c[3], c[4], c[5],
                    wobj.refFrame);
    return pushOne(L);
}

int SetToolPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    return teachPoint(L, typedInt(L, 1), 6, T, &T_COM, true);
}

int ComputeTool(lua_State *L)
{
    setLine(L);
    TRSF solved;
    memset(&solved, 0, sizeof solved);
    solveTcfZX(&solved, T);
    double v[6];
    storeAndCheck(L, solved, &T_COM, v);
    // An angle that is NaN has already failed the range test in storeAndCheck with a parameter
    // error. What can still be NaN here is a position value, which gets the calculation error and
    // a log entry.
    for (double x : v) {
        if (isnan(x)) {
            Write_Log(LOG_WARN, "computetool:%f,%f,%f,%f,%f,%f", v[0], v[1], v[2], v[3], v[4], v[5]);
            luaRaiseCode(L, kCalcFail);
        }
    }
    return pushSix(L, v);
}

int SetTcp4RefPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    return teachPoint(L, untypedInt(L, 1), 4, TCP4, &T_COM, true);
}

// Four points give only the position of the tool tip, so the three angles of T_COM are set to 0
// and no angle test is needed.
int ComputeTcp4(lua_State *L)
{
    VECT tcp = {0, 0, 0};
    jmcSolveTcp_FourPoint(&tcp, TCP4);
    T_COM = TOOL{(float)tcp.x, (float)tcp.y, (float)tcp.z, 0, 0, 0};
    double v[6];
    frameValues(T_COM, v);
    return textAndPush(L, v, 6);
}

// Works from joint tables given by the script, leaving the taught points and T_COM untouched.
// Method 0 reads four tables, arguments 2 to 5; method 1 reads six, arguments 2 to 7. Seven
// arguments are required either way, and another method number reads none and answers six zeros.
int ComputeToolCoordWithPoints(lua_State *L)
{
    needArgs(L, 7);
    const int method = typedInt(L, 1);
    const int tables = method == 0 ? 4 : method == 1 ? 6 : 0;
    TRSF flanges[6];
    memset(flanges, 0, sizeof flanges);
    for (int k = 0; k < tables; k++) {
        double joints[6];
        tableNumbers(L, k + 2, joints, 6);
        unsigned long config = 0;
        newFwdKinematics(&flanges[k], &config, joints);
    }
    double v[6] = {0};
    if (method == 0) {
        VECT tcp = {0, 0, 0};
        jmcSolveTcp_FourPoint(&tcp, flanges);
        // Rounding to float gives the same precision as ComputeTcp4, whose values pass through a
        // TOOL.
        v[0] = (float)tcp.x, v[1] = (float)tcp.y, v[2] = (float)tcp.z;
    } else if (method == 1) {
        TRSF solved;
        memset(&solved, 0, sizeof solved);
        solveTcfZX(&solved, flanges);
        frameValues(frameFromTrsf(solved), v);
    }
    return textAndPush(L, v, 6);
}

int SetExTCPPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int point = untypedInt(L, 1);
    raiseIf(L, point < 1 || point > 3, kParamValue);
    if (point == 1) memset(&T_ExTCP, 0, sizeof T_ExTCP);
    TExTCP[point - 1] = actualTcpTrsf();
    return pushOne(L);
}

int ComputeExTCF(lua_State *L)
{
    setLine(L);
    TRSF solved;
    memset(&solved, 0, sizeof solved);
    solveExTcfZX(&solved, TExTCP);
    double v[6];
    storeAndCheck(L, solved, &T_ExTCP, v);
    return pushSix(L, v);
}

// Teaches six flange poses like SetToolPoint, but passes false for the tool test, so any tool may
// be active.
int SetExTCPToolPoint(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    return teachPoint(L, untypedInt(L, 1), 6, TExTCF, &T_ExTCF, false);
}

// Uses the same solver as ComputeTool on its own buffer. The six values reach the caller through
// the result text; they are not pushed as separate numbers as ComputeTool does.
int ComputeToolExTCF(lua_State *L)
{
    setLine(L);
    TRSF solved;
    memset(&solved, 0, sizeof solved);
    solveTcfZX(&solved, TExTCF);
    double v[6];
    storeAndCheck(L, solved, &T_ExTCF, v);
    return pushOne(L);
}

// Arguments: 1 number, 2 to 7 frame, 8 type, 9 mounting, 11 payload number. Argument 10 is only
// checked to be a number.
int SetToolCoord(lua_State *L)
{
    setLine(L);
    needArgs(L, 11);
    const int number = typedInt(L, 1);
    const TOOL frame = frameArgs(L, 2, true);
    const int type = typedInt(L, 8);
    const uint8_t mounting = typedByte(L, 9);
    typedNum(L, 10);
    return toolEntry(L, number, frame, type, mounting, typedByte(L, 11), true);
}

// Takes frame, type, mounting and payload number from the stored record, in every mode, so the
// script gives just the number. A failed lookup raises before anything is changed.
int SetToolNum(lua_State *L)
{
    setLine(L);
    needArgs(L, 1);
    const int number = typedInt(L, 1);
    ROBOT_TOOLCOORDSYS rec;
    memset(&rec, 0, sizeof rec);
    raiseIf(L, GetWebToolCoordSys(number, &rec) != 0, kParamValue);
    const double *c = rec.tool_cart;
    const TOOL frame = {(float)c[0], (float)c[1], (float)c[2], (float)c[3], (float)c[4], (float)c[5]};
    return toolEntry(L, number, frame, rec.type, (uint8_t)rec.install, rec.loadNo, false);
}

int SetToolList(lua_State *L)
{
    needArgs(L, 10);
    const int number = typedInt(L, 1);
    const TOOL frame = frameArgs(L, 2, true);
    const int type = typedInt(L, 8);
    const uint8_t mounting = typedByte(L, 9);
    const uint8_t load = typedByte(L, 10);
    // Tested before the wait, so a wrong type is reported at once and cannot reach the else branch
    // below, which takes everything but 0 as a sensor.
    raiseIf(L, type != 0 && type != 1, kParamValue);
    luaStrictIdleWait(L, 10000);
    if (type == 0) raiseIf(L, jmcSetToolList(number, frame, load, CurrentLine(L)) != 0, kParamValue);
    else jmcSetPosSensorList(number, mounting, frame, CurrentLine(L));
    return pushOne(L);
}

int SetExToolCoord(lua_State *L)
{
    setLine(L);
    needArgs(L, 13);
    const int number = untypedInt(L, 1);
    // Two frames lie side by side: arguments 2 to 7 are etcp and 8 to 13 are etool, which with the
    // number makes 13.
    const TOOL etcp = frameArgs(L, 2, false), etool = frameArgs(L, 8, false);
    luaStrictIdleWait(L, 10000);
    jmcSetExTool(number, etcp, etool);
    return pushOne(L);
}

int SetExToolList(lua_State *L)
{
    needArgs(L, 13);
    const int number = untypedInt(L, 1);
    const TOOL etcp = frameArgs(L, 2, false), etool = frameArgs(L, 8, false);
    luaStrictIdleWait(L, 10000);
    jmcSetExToolList(number, etcp, etool, CurrentLine(L));
    return pushOne(L);
}

int RCMSetRefPoint(lua_State *L)
{
    const uint8_t point = typedByte(L, 1);
    raiseIf(L, point == 0 || point > 3, kParamValue);
    // Teaching point 1 starts a new set and drops all three earlier positions, so it has to be
    // taught first.
    if (point == 1) memset(rcm_point, 0, sizeof rcm_point);
    ROBCARTPOS pose;
    memset(&pose, 0, sizeof pose);
    jmcGetActualTCPPoseNoLine(&pose);
    rcm_point[point - 1] = VECT{pose.x, pose.y, pose.z};
    return 0;
}

// The centre goes only into the result text; returning 0 means the Lua call itself yields no
// value.
int RCMCoordCalculate(lua_State *)
{
    VECT centre = {0, 0, 0};
    jmcRCMCoordCalculate(rcm_point, &centre);
    luaResultBegin();
    luaResultAppend("%f,%f,%f", centre.x, centre.y, centre.z);
    return 0;
}

int RCMCoordClear(lua_State *)
{
    jmcRCMCoordReset();
    return 0;
}

// Two refusals are told apart: -1 is a bad argument, -2 means the centre of motion has not been
// taught.
int RCMEnable(lua_State *L)
{
    const int result = jmcRCMEnableDisable(typedByte(L, 1));
    raiseIf(L, result == -1, kParamValue);
    raiseIf(L, result == -2, kRcmNotTaught);
    return 0;
}

int ToolTrsfStart(lua_State *L)
{
    needArgs(L, 1);
    // luaL_checkinteger raises by itself on a value that is not a number, so the wait for idle is
    // never entered with one.
    const int number = luaNumberToInt(luaL_checkinteger(L, 1));
    luaIdleWait(L);
    raiseIf(L, jmcToolTrsfStartEnd(1, number, CurrentLine(L)) == -1, kParamValue);
    return pushOne(L);
}

int ToolTrsfEnd(lua_State *L)
{
    luaIdleWait(L);
    raiseIf(L, jmcToolTrsfStartEnd(0, 0, CurrentLine(L)) == -1, kParamValue);
    return pushOne(L);
}
