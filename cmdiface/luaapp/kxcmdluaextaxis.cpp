// Auxiliary servo built-ins: up to fifteen drives on the RS-485 line of the
// peripheral driver. Each built-in hands one request to the driver and
// returns at once; the drives' faults show only in their status records.
// Every id outside 1 to 15 is refused like an id with no configured servo.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"

namespace {

// Turns Lua calls into requests to the auxiliary servo driver. A built-in reads its arguments,
// servoId narrows the id, a jexh function does the work and checkDriver raises a code for its
// result before success is reported. Built-ins that differ only in the driver function share an
// adaptor such as idByteCommand, which takes that function as a pointer. The position and speed
// moves also store a resume state, which must follow checkDriver so that a refused move leaves
// none.
constexpr int kCodeCount = 3;
constexpr int kCodeRange = 4;
constexpr int kCodeNoServo = 124;
constexpr int kServos = 15;
constexpr float kFullAcc = 100;

uint8_t servoId(lua_State *L, int pos)
{
    const uint8_t id = luaAppCheckByte(L, pos);
    // Callers may use the result minus 1 as an index into an array of kServos records without a
    // further test.
    if (id < 1 || id > kServos) luaRaiseCode(L, kCodeNoServo);
    return id;
}

// An unknown servo raises 124; a value the driver cannot convert (a zero
// acceleration, ratio or a value beyond the drive's registers, which the
// driver logs) raises 4.
void checkDriver(lua_State *L, int result)
{
    // Results other than these two count as success, so a new driver code would need its own line
    // here.
    if (result == -1) luaRaiseCode(L, kCodeNoServo);
    if (result == AUXSERVO_BAD_VALUE) luaRaiseCode(L, kCodeRange);
}

// Lua numbers are doubles and are narrowed to float here; an argument that is no number raises
// Lua's own argument error.
float checkFloat(lua_State *L, int pos) { return (float)luaL_checknumber(L, pos); }

// The optional acceleration percentage at pos: above 0 and at most 100,
// 100 when absent; any count other than pos - 1 or pos raises 3.
float accPercent(lua_State *L, int pos)
{
    // With pos 4, three arguments give 100, four read the fourth, and two or five raise 3. The
    // built-ins read their required arguments first, so a missing one is normally met there and
    // not by this count.
    const int count = lua_gettop(L);
    if (count == pos - 1) return kFullAcc;
    if (count != pos) luaRaiseCode(L, kCodeCount);
    const float acc = checkFloat(L, pos);
    if (acc <= 0 || acc > 100) luaRaiseCode(L, kCodeRange);
    return acc;
}

int idCommand(lua_State *L, int (*command)(uint8_t))
{
    luaAppCheckCount(L, 1);
    checkDriver(L, command(servoId(L, 1)));
    return luaAppSetterDone(L);
}

int idByteCommand(lua_State *L, int (*command)(uint8_t, uint8_t))
{
    luaAppCheckCount(L, 2);
    // The id gets its own statement because C++ does not fix the order of call arguments; this way
    // a bad id is reported before a bad second argument.
    const uint8_t id = servoId(L, 1);
    checkDriver(L, command(id, luaAppCheckByte(L, 2)));
    return luaAppSetterDone(L);
}

int setAccPair(lua_State *L, int (*set)(float, float))
{
    luaAppCheckCount(L, 2);
    const float acc = checkFloat(L, 1), dec = checkFloat(L, 2);
    checkDriver(L, set(acc, dec));
    return luaAppSetterDone(L);
}

int getAccPair(lua_State *L, int (*get)(float *, float *))
{
    luaAppCheckCount(L, 0);
    // The values go out twice: as text with six decimals and as two Lua numbers.
    float acc = 0, dec = 0;
    checkDriver(L, get(&acc, &dec));
    luaResultBegin();
    luaResultAppend("%f,%f", acc, dec);
    lua_pushnumber(L, acc);
    lua_pushnumber(L, dec);
    return 2;
}

}  // namespace

int AuxServoSetParam(lua_State *L)
{
    luaAppCheckCount(L, 6);
    AUXSERVO_PARAM p;
    // Clearing the whole record first means that a field without an assignment below reaches the
    // driver as zero.
    memset(&p, 0, sizeof p);
    p.servo_id = servoId(L, 1);
    p.servo_company = luaAppCheckWord(L, 2);
    p.servo_model = luaAppCheckWord(L, 3);
    p.servo_softversion = luaAppCheckWord(L, 4);
    p.servo_resolution = luaAppCheckUnsigned(L, 5);
    p.axis_mechTransRatio = checkFloat(L, 6);
    checkDriver(L, jexhAuxServoSetParam(p));
    return luaAppSetterDone(L);
}

int AuxServoGetParam(lua_State *L)
{
    // The text always holds fifteen groups of six values, 90 in all; records the driver does not
    // fill stay zero. The values go only into the text, while Lua gets a setter's result.
    AUXSERVO_PARAM all[kServos];
    memset(all, 0, sizeof all);
    jexhAuxServoGetParam(all);
    luaResultBegin();
    for (int i = 0; i < kServos; i++) {
        const AUXSERVO_PARAM &p = all[i];
        luaResultAppend("%s%u,%u,%u,%u,%u,%f", i == 0 ? "" : ",", p.servo_id, p.servo_company, p.servo_model,
                        p.servo_softversion, p.servo_resolution, p.axis_mechTransRatio);
    }
    return luaAppSetterDone(L);
}

int AuxServoGetParamWithId(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t id = servoId(L, 1);
    AUXSERVO_PARAM all[kServos];
    memset(all, 0, sizeof all);
    checkDriver(L, jexhAuxServoGetParam(all));
    // The driver hands over the full table and the wanted record is picked by position: servo 15
    // is all[14]. servoId has already kept the index within the array.
    const AUXSERVO_PARAM &p = all[id - 1];
    lua_pushnumber(L, p.servo_company);
    lua_pushnumber(L, p.servo_model);
    lua_pushnumber(L, p.servo_softversion);
    lua_pushnumber(L, p.servo_resolution);
    lua_pushnumber(L, p.axis_mechTransRatio);
    return 5;
}

int AuxServoEnable(lua_State *L) { return idByteCommand(L, jexhAuxServoEnable); }

int AuxServoSetControlMode(lua_State *L) { return idByteCommand(L, jexhAuxServoSetControlMode); }

int AuxServoSetTargetPos(lua_State *L)
{
    // The line is set before the arguments are read, so a refused call is reported with its line.
    // The argument count is left to accPercent.
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const uint8_t id = servoId(L, 1);
    const double pos = luaL_checknumber(L, 2);
    const float speed = checkFloat(L, 3);
    const float acc = accPercent(L, 4);
    checkDriver(L, jexhAuxServoSetTargetPos(id, pos, speed, acc));
    // The driver gets the position as a double, while the resume state holds it as a float.
    jexhAuxSetResumeState(id, (float)pos, speed, acc);
    return luaAppSetterDone(L);
}

int AuxServoSetTargetSpeed(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const uint8_t id = servoId(L, 1);
    const float speed = checkFloat(L, 2);
    const float acc = accPercent(L, 3);
    checkDriver(L, jexhAuxServoSetTargetSpeed(id, speed, acc));
    // A speed move has no target position, so 0 is stored in its place.
    jexhAuxSetResumeState(id, 0, speed, acc);
    return luaAppSetterDone(L);
}

int AuxServoSetTargetTorque(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint8_t id = servoId(L, 1);
    checkDriver(L, jexhAuxServoSetTargetTorque(id, checkFloat(L, 2)));
    return luaAppSetterDone(L);
}

int AuxServoHoming(lua_State *L)
{
    const uint8_t id = servoId(L, 1);
    const uint8_t mode = luaAppCheckByte(L, 2);
    const float search = checkFloat(L, 3), latch = checkFloat(L, 4);
    // This is also the count check: four arguments home with 100 percent, six raise 3.
    const float acc = accPercent(L, 5);
    checkDriver(L, jexhAuxServoHoming(id, mode, search, latch, acc));
    return luaAppSetterDone(L);
}

int AuxServoClearError(lua_State *L) { return idCommand(L, jexhAuxServoClearError); }

int AuxServoSetStatusID(lua_State *L) { return idCommand(L, jexhAuxServoSetStatusID); }

int AuxServoGetStatus(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t id = servoId(L, 1);
    AUXSERVO_STATE s;
    // The record is cleared first, so a field the driver leaves alone is returned as 0.
    memset(&s, 0, sizeof s);
    checkDriver(L, jexhAuxServoGetStatusWithId(id, &s));
    lua_pushnumber(L, s.servo_errcode);
    lua_pushnumber(L, s.servo_state);
    lua_pushnumber(L, s.servo_actual_pos);
    lua_pushnumber(L, s.servo_actual_speed);
    lua_pushnumber(L, s.servo_actual_torque);
    return 5;
}

int AuxServoSetAcc(lua_State *L) { return setAccPair(L, jexhAuxServoSetAcc); }

int AuxServoSetEmergencyStopAcc(lua_State *L) { return setAccPair(L, jexhAuxServoSetEmergencyStopAcc); }

int AuxServoGetAcc(lua_State *L) { return getAccPair(L, jexhAuxServoGetAcc); }

int AuxServoGetEmergencyStopAcc(lua_State *L) { return getAccPair(L, jexhAuxServoGetEmergencyStopAcc); }
