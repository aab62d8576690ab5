// Electric grippers on the tool-end board: configuration, activation, moves
// and their state.

#include <stdint.h>

#include "basetools/publicfunc.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "ecathal/jhalgripper.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace {

// Electric gripper built-ins: setters pass configuration and activation to the hardware layer,
// MoveGripper issues a move, and the getters report state. MoveGripper passes its gates first and
// then polls gripperReadyToMove until the gripper and controller are free, so the command goes out
// only after both checks. The state getters all go through pushGripperState, with readState
// adapting the differently typed reads to one signature. The position threshold is the one value
// kept here between calls.
constexpr int kCodeRange = 4;
constexpr int kCodeGripperError = 73;
constexpr uint64_t kGripperErrorWord = 0x17000001;

// Local copy of the threshold, 0 until something sets it. GetGripperPosThreshold answers from this
// copy without asking the gripper.
uint8_t s_gripperPosThreshold = 0;

// Gripper commands 12 to 15 are the rotating gripper's.
bool isRotatingGripper(int id) { return (luaAppGripperFuncMask(id) & 0xF000u) != 0; }

// Raises 73 while the gripper reports an error.
void raiseIfGripperError(lua_State *L)
{
    uint64_t error = 0;
    jmcGetGripperError(&error);
    // Two sources are asked: the controller's word counts only when it equals kGripperErrorWord
    // exactly, the hardware layer's value whenever it is not 0.
    if (error == kGripperErrorWord || exhal_kxHalGetGripperError() != 0) luaRaiseCode(L, kCodeGripperError);
}

// One poll of MoveGripper: raises on a gripper error or a bad id; true once
// the gripper and the controller are ready for the move.
bool gripperReadyToMove(lua_State *L, int id, uint8_t isBlock)
{
    // Checked on every poll, so an error that appears during the wait ends MoveGripper with 73.
    raiseIfGripperError(L);
    const int idle = jmcCurGripperIdelState(id);
    if (idle == -1) luaRaiseCode(L, kCodeRange);
    // Any idle state but 1, or an occupied command queue, means poll again.
    if (idle != 1 || !jmcCmdQueueIsFree()) return false;
    // The two modes wait for different things. With isBlock set, a free next motion is enough;
    // otherwise the arm must be idle or in drag, and the external axes idle as well.
    if (isBlock != 0) return jmcNextMotionIsFree() != 0;
    return (jmcIdelState() || jmcDragState()) && jmcExAxisIdelState();
}

// Flag 1 and the value while no gripper reports a fault, else 0 and 0.
int pushGripperState(lua_State *L, bool (*read)(double *), bool isFloat)
{
    uint8_t faultId = 0;
    uint16_t fault = 0;
    jmcGetGripperFault(&faultId, &fault);
    double value = 0;
    // The read is skipped while a fault stands, because && stops at the first false operand. A
    // failed read also gives flag 0.
    const int flag = fault == 0 && read(&value) ? 1 : 0;
    if (flag == 0) value = 0;
    luaResultBegin();
    // The text format must match the argument type: value is a double, so the integer form needs
    // the cast before %d. The Lua number is pushed uncast in both cases.
    if (isFloat)
        luaResultAppend("%d,%f", flag, value);
    else
        luaResultAppend("%d,%d", flag, (int)value);
    lua_pushnumber(L, flag);
    lua_pushnumber(L, value);
    return 2;
}

// The getter is a template argument, so each instance is a plain function of type bool (*)(double
// *). That lets getters of uint8_t, int8_t, int and float share pushGripperState.
template <typename T, int (*getter)(T *)>
bool readState(double *value)
{
    // If the getter writes nothing, this 0 goes out as the value.
    T v = 0;
    getter(&v);
    *value = (double)v;
    return true;
}

}  // namespace

// Sets only the local copy. Sending the threshold to the gripper and writing it to the
// configuration is done by SetGripperPosThreshold.
int appSetGripperPosThreshold(uint8_t threshold)
{
    s_gripperPosThreshold = threshold;
    return 0;
}

int ActGripper(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const int id = luaAppInt(L, 1);
    const int act = luaAppInt(L, 2);
    // The mask 0xF000 covers bits 12 to 15: a function mask of 0x1000 takes the rotating call,
    // 0x0FFF the ordinary one.
    const bool rotating = isRotatingGripper(id);
    luaIdleWait(L);
    if (rotating)
        kxHalSetRotateGripperAct(id, act);
    else
        exhal_kxHalSetGripperAct(id, act);
    return luaAppSetterDone(L);
}

int MoveGripper(lua_State *L)
{
    // The gates of the arm's moves (99, 14, 101, a value that is not finite
    // 4): a gripper must not close under the held e-stop or on a cell whose
    // drives are off. A standing gripper error keeps its own code, 73. A
    // jog of the arm does not stop the gripper.
    if (IsStopInputHeld()) luaRaiseCode(L, luaCode(LUA_E_SAFETY_STOP));
    raiseIfGripperError(L);
    luamotion::gates(L, "MoveGripper Check All Error Failed", false);
    luamotion::motionIssueGate(L);
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const int count = lua_gettop(L);
    int id = 0, pos = 0, speed = 0, force = 0, maxTime = 0, type = 0, rotspd = 0, rottor = 0;
    float rotnum = 0;
    uint8_t isBlock = 0;
    if (count == 9 || count == 10) {
        // The 10-argument form has isBlock in sixth place.
        const int shift = count == 10 ? 1 : 0;
        // Places 1 to 5 are the same in both forms; after that shift moves everything by one. With
        // 9 arguments type is read from 6 and rottor from 9; with 10 they come from 7 and 10, and
        // 6 holds isBlock.
        id = luaAppCheckInt(L, 1);
        pos = luaAppCheckInt(L, 2);
        speed = luaAppCheckInt(L, 3);
        force = luaAppCheckInt(L, 4);
        maxTime = luaAppCheckInt(L, 5);
        if (shift) isBlock = luaAppCheckByte(L, 6);
        type = luaAppCheckInt(L, 6 + shift);
        rotnum = (float)luaL_checknumber(L, 7 + shift);
        rotspd = luaAppCheckInt(L, 8 + shift);
        rottor = luaAppCheckInt(L, 9 + shift);
    }
    // Tested before the polling, so a wrong type raises at once instead of after the wait.
    if (type != 0 && type != 1) luaRaiseCode(L, kCodeRange);
    // Polls with a pause of 1000 microseconds. The loop ends when the gripper is ready or when
    // something raises: a gripper error, a bad id or a controller error.
    while (!gripperReadyToMove(L, id, isBlock)) {
        if (jmcGetAllError() != 0) luaRaiseCode(L, luaCode(LUA_E_CMD_FAILURE));
        luaSleepUs(L, 1000);
    }
    // A refused move is told as refused in either mode: the gripper stays.
    if (jmcMoveGripper(id, pos, speed, force, maxTime, type, rotnum, rotspd, rottor, line) != 0)
        luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int SetGripperConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 4);
    const int company = luaAppInt(L, 1), device = luaAppInt(L, 2);
    const int softversion = luaAppInt(L, 3), bus = luaAppInt(L, 4);
    // The script supplies the middle four values; the first and last are fixed at 0. Any nonzero
    // result raises code 0.
    if (kxHalSetGripperConfig(0, company, device, softversion, bus, 0) != 0) luaRaiseCode(L, 0);
    return luaAppSetterDone(L);
}

// Text and Lua results differ on purpose of use: the text holds company, device, softversion and
// bus, while the four numbers are id, company, device and softversion. The bus is thus found only
// in the text and the id only in the numbers.
int GetGripperConfig(lua_State *L)
{
    int id = 0, company = 0, device = 0, softversion = 0, bus = 0, cmdNum = 0;
    if (exhal_kxHalGetGripperSetting(&id, &company, &device, &softversion, &bus, &cmdNum) != 0) luaRaiseCode(L, 0);
    Write_Log(LOG_DEBUG, "Get:%d,%d,%d,%d,%d,%d", id, company, device, softversion, bus, cmdNum);
    const uint8_t bytes[4] = {(uint8_t)company, (uint8_t)device, (uint8_t)softversion, (uint8_t)bus};
    // Three characters for each of the four bytes and one for the terminator, 13 in all. A longer
    // byte list needs a larger buffer.
    char text[3 * 4 + 1];
    BytesToString(bytes, text, 4);
    luaResultBegin();
    luaResultAppend("%s", text);
    lua_pushnumber(L, id);
    lua_pushnumber(L, company);
    lua_pushnumber(L, device);
    lua_pushnumber(L, softversion);
    return 4;
}

int SetGripperPosThreshold(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t threshold = luaAppCheckByte(L, 1);
    // The argument has passed its checks by now, so a call that raises leaves the stored threshold
    // unchanged. The new value then goes to the gripper and into the configuration.
    s_gripperPosThreshold = threshold;
    exHAL_kxHalSetGripperTargetPosDetectionThreshold(threshold);
    ConfigWriteEntry(LUAAPP_DEVICE_CONFIG, "GRIPPERS", "GRIPPER_POS_THRESHOLD", (float)threshold);
    return luaAppSetterDone(L);
}

int GetGripperPosThreshold(lua_State *L)
{
    const uint8_t threshold = s_gripperPosThreshold;
    luaResultBegin();
    luaResultAppend("%d,%u", 1, (unsigned)threshold);
    // The flag is a constant 1, since reading the local copy cannot fail.
    lua_pushnumber(L, 1);
    lua_pushnumber(L, threshold);
    return 2;
}

int GetGripperMotionDone(lua_State *L) { return pushGripperState(L, readState<uint8_t, jmcGetGripperMotionDone>, false); }
int GetGripperCurPosition(lua_State *L) { return pushGripperState(L, readState<uint8_t, jmcGetGripperPosition>, false); }
// Speed and current are read as signed bytes, so negative values keep their sign; done and
// position are unsigned.
int GetGripperCurSpeed(lua_State *L) { return pushGripperState(L, readState<int8_t, jmcGetGripperSpeed>, false); }
int GetGripperCurCurrent(lua_State *L) { return pushGripperState(L, readState<int8_t, jmcGetGripperCurrent>, false); }
int GetGripperVoltage(lua_State *L) { return pushGripperState(L, readState<int, jmcGetGripperVoltage>, false); }
int GetGripperTemp(lua_State *L) { return pushGripperState(L, readState<int, jmcGetGripperTemp>, false); }
// The one getter whose text uses %f; the others print whole numbers.
int GetGripperRotNum(lua_State *L) { return pushGripperState(L, readState<float, jmcGetGripperRotNum>, true); }
int GetGripperRotSpeed(lua_State *L) { return pushGripperState(L, readState<int, jmcGetGripperRotSpd>, false); }
int GetGripperRotTorque(lua_State *L) { return pushGripperState(L, readState<int, jmcGetGripperRotTor>, false); }
