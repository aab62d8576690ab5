// Lua commands of the welding power source: relations, output values and
// process sets.

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "peridrv/jdevudpdriver.h"

using namespace luaargs;

namespace {

// Raised by setValue when output type 1 is asked for while the UDP driver does not report itself
// loaded.
const int kAuxNotConnected = 116;

typedef int (*RelationSetter)(float, float, float, float, uint8_t);
typedef int (*RelationGetter)(float *, float *, float *, float *, uint8_t *);
typedef int (*ValueSetter)(uint8_t, float, uint8_t, int, int);

// Takes four relation values and an optional fifth argument, the index. Without the fifth, the
// caller's default applies: 0 for current, 1 for voltage. Any other argument count raises
// kNumParam before a value is read, and a nonzero result from the setter raises kParamValue.
int setRelation(lua_State *L, RelationSetter set, uint8_t defaultIndex)
{
    const int n = lua_gettop(L);
    raiseIf(L, n != 4 && n != 5, kNumParam);
    const uint8_t index = n == 5 ? typedByte(L, 5) : defaultIndex;
    raiseIf(L,
            set((float)typedNum(L, 1), (float)typedNum(L, 2), (float)typedNum(L, 3), (float)typedNum(L, 4), index) != 0,
            kParamValue);
    return pushOne(L);
}

// Hands the relation out twice in the same order: as text through luaResultAppend and as five Lua
// values. A change to one must be made to the other.
int getRelation(lua_State *L, RelationGetter get)
{
    needArgs(L, 0);
    float v[4];
    uint8_t index = 0;
    get(&v[0], &v[1], &v[2], &v[3], &index);
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%d", v[0], v[1], v[2], v[3], index);
    // Lua returns values in push order, so the four floats go first and the index last, and the
    // count returned below must match.
    for (float x : v) lua_pushnumber(L, x);
    lua_pushinteger(L, index);
    return 5;
}

// Shared body of the current and voltage commands: type, value, index and an optional blend that
// is 0 when only three arguments are given.
int setValue(lua_State *L, ValueSetter set)
{
    const int n = lua_gettop(L);
    raiseIf(L, n != 3 && n != 4, kNumParam);
    const uint8_t ioType = typedByte(L, 1);
    const float value = (float)typedNum(L, 2);
    const uint8_t index = typedByte(L, 3);
    const int blend = n == 4 ? typedInt(L, 4) : 0;
    // Only type 1 depends on the UDP driver, so its state is checked before the set call; other
    // types skip the check.
    if (ioType == 1) {
        uint8_t loaded = 0;
        jdevGetUDPDriverState(&loaded);
        raiseIf(L, loaded != 1, kAuxNotConnected);
    }
    // The script's current line goes along with the value. Only -1 and -2 turn into a parameter
    // error; any other result falls through to pushOne.
    const int r = set(ioType, value, index, blend, CurrentLine(L));
    raiseIf(L, r == -1 || r == -2, kParamValue);
    return pushOne(L);
}

}  // namespace

int WeldingSetCurrentRelation(lua_State *L) { return setRelation(L, jtcWeldingSetCurrentRelation, 0); }
int WeldingSetVoltageRelation(lua_State *L) { return setRelation(L, jtcWeldingSetVoltageRelation, 1); }
int WeldingGetCurrentRelation(lua_State *L) { return getRelation(L, jtcWeldingGetCurrentRelation); }
int WeldingGetVoltageRelation(lua_State *L) { return getRelation(L, jtcWeldingGetVoltageRelation); }
int WeldingSetCurrent(lua_State *L) { return setValue(L, jtcWeldingSetCurrent); }
int WeldingSetVoltage(lua_State *L) { return setValue(L, jtcWeldingSetVoltage); }

// Argument 1 is the id of the set and arguments 2 to 9 are its fields. They are gathered in a
// local struct, so jtcWeldingSetProcessParam gets the set as a whole, after every argument has
// been read.
int WeldingSetProcessParam(lua_State *L)
{
    needArgs(L, 9);
    WELD_PROCESS_PARAM p;
    p.startCurrent = (float)typedNum(L, 2);
    p.startVoltage = (float)typedNum(L, 3);
    p.startTime = typedInt(L, 4);
    p.weldCurrent = (float)typedNum(L, 5);
    p.weldVoltage = (float)typedNum(L, 6);
    p.endCurrent = (float)typedNum(L, 7);
    p.endVoltage = (float)typedNum(L, 8);
    p.endTime = typedInt(L, 9);
    // An id outside a byte is refused, not wrapped onto a valid set.
    const int id = typedInt(L, 1);
    // The range is tested on the int, before the cast: 256 cast to uint8_t would be 0 and would
    // overwrite set 0.
    raiseIf(L, id < 0 || id >= WELD_PROCESS_PARAM_NUM, kParamValue);
    raiseIf(L, jtcWeldingSetProcessParam((uint8_t)id, p) != 0, kParamValue);
    return pushOne(L);
}

int WeldingGetProcessParam(lua_State *L)
{
    needArgs(L, 1);
    const int id = typedInt(L, 1);
    WELD_PROCESS_PARAM p;
    // A negative id is refused without calling the getter. Ids above 255 are clamped, not cast, so
    // 256 asks for 255 instead of wrapping to 0; whether 255 exists is left to the getter.
    raiseIf(L, id < 0 || jtcWeldingGetProcessParam((uint8_t)(id > 255 ? 255 : id), &p) != 0, kParamValue);
    luaResultBegin();
    luaResultAppend("%f,%f,%d,%f,%f,%f,%f,%d", p.startCurrent, p.startVoltage, p.startTime, p.weldCurrent,
                    p.weldVoltage, p.endCurrent, p.endVoltage, p.endTime);
    // The eight values come back in the order in which WeldingSetProcessParam takes them as
    // arguments 2 to 9.
    lua_pushnumber(L, p.startCurrent);
    lua_pushnumber(L, p.startVoltage);
    lua_pushinteger(L, p.startTime);
    lua_pushnumber(L, p.weldCurrent);
    lua_pushnumber(L, p.weldVoltage);
    lua_pushnumber(L, p.endCurrent);
    lua_pushnumber(L, p.endVoltage);
    lua_pushinteger(L, p.endTime);
    return 8;
}

int WeldingSetCheckArcInterruptionParam(lua_State *L)
{
    needArgs(L, 2);
    const int enable = typedInt(L, 1);
    const int time = typedInt(L, 2);
    raiseIf(L, enable != 0 && enable != 1, kParamValue);
    // The || chain stops at the first true test, so the setter runs only with a time that fits
    // uint16_t. Without the bound, 65536 would reach it as 0.
    raiseIf(L, time < 0 || time > 65535 || jtcWeldingSetCheckArcInterruptionParam((uint8_t)enable, (uint16_t)time) != 0,
            kParamValue);
    return pushOne(L);
}

int WeldingGetCheckArcInterruptionParam(lua_State *L)
{
    needArgs(L, 0);
    uint8_t enable = 0;
    uint16_t time = 0;
    jtcWeldingGetCheckArcInterruptionParam(&enable, &time);
    luaResultBegin();
    luaResultAppend("%u,%u", (unsigned)enable, (unsigned)time);
    lua_pushinteger(L, enable);
    lua_pushinteger(L, time);
    return 2;
}

int WeldingSetReWeldAfterBreakOffParam(lua_State *L)
{
    needArgs(L, 4);
    const int enable = typedInt(L, 1);
    const double length = typedNum(L, 2);
    const double velocity = typedNum(L, 3);
    const int type = typedInt(L, 4);
    // The negated comparisons also catch NaN: NaN >= 0 is false, so the negation raises the error,
    // whereas length < 0 would let NaN through. Velocity may be 0 to 100, both ends included.
    raiseIf(L, !(length >= 0) || !(velocity >= 0 && velocity <= 100) || type < 0 || type > 1 || enable < 0 ||
                   enable > 1,
            kParamValue);
    raiseIf(L,
            jtcWeldingSetReWeldAfterBreakOffParam((uint8_t)enable, (float)length, (float)velocity, (uint8_t)type) != 0,
            kParamValue);
    return pushOne(L);
}

int WeldingGetReWeldAfterBreakOffParam(lua_State *L)
{
    needArgs(L, 0);
    uint8_t enable = 0, type = 0;
    float length = 0, velocity = 0;
    jtcWeldingGetReWeldAfterBreakOffParam(&enable, &length, &velocity, &type);
    luaResultBegin();
    luaResultAppend("%u,%f,%f,%u", (unsigned)enable, length, velocity, (unsigned)type);
    lua_pushinteger(L, enable);
    lua_pushnumber(L, length);
    lua_pushnumber(L, velocity);
    lua_pushinteger(L, type);
    return 4;
}

int WeldingStartReWeldAfterBreakOff(lua_State *L)
{
    needArgs(L, 0);
    // Preparation results -1 to -6 and their codes.
    static const int kCodes[6] = {125, 126, 127, 141, 163, 164};
    const int r = jtcWeldingStartReWeldAfterBreakOff();
    // The result is turned into a table index: -1 gives 0 and code 125, -6 gives 5 and code 164.
    // The range test keeps the index inside the six entries; other results count as started.
    if (r <= -1 && r >= -6) return luaRaiseCode(L, kCodes[-r - 1]);
    return pushOne(L);
}

int WeldingAbortWeldAfterBreakOff(lua_State *L)
{
    needArgs(L, 0);
    jtcWeldingAbortReWeldAfterBreakOff();
    return pushOne(L);
}

// Stores the segment settings straight into the shared seg_weld_state, with no range check here.
// It leaves no value for the script, unlike the other setters, which end in pushOne.
int SegWeldParam(lua_State *L)
{
    needArgs(L, 5);
    seg_weld_state.weldDis = (float)typedNum(L, 1);
    seg_weld_state.noWeldDis = (float)typedNum(L, 2);
    seg_weld_state.weldI = typedInt(L, 3);
    seg_weld_state.weldJ = typedInt(L, 4);
    seg_weld_state.weldK = typedInt(L, 5);
    return 0;
}
