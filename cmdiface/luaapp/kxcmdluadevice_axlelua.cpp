// The tool-end board's Lua program: the device kinds and gripper commands it
// serves and the board's communication and Lua settings.

#include <stdint.h>
#include <stdio.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalintf.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeBoardRefused = 14;
constexpr int kGrippers = 8;
constexpr int kCommandsPerGripper = 32;
constexpr int kCommParams = 7;
// The HAL calls take a block of 20 words, of which the Lua side uses the first seven; the set path
// sends the other 13 as zeros.
constexpr int kCommBlockWords = 20;

// The leading unsigned integer of a key's text; 0 when the key is missing.
uint32_t readLeadingUnsigned(const char *section, const char *key)
{
    // Stays empty when the entry has no text, and empty text reads as 0, the same as a missing
    // key.
    char text[256] = "";
    int line = 0;
    if (ConfigFindEntry(LUAAPP_DEVICE_CONFIG, section, key, &line, text) != 0) return 0;
    uint64_t value = 0;
    const char *c = text;
    while (*c == ' ' || *c == '\t') ++c;
    // Stops at the first character that is no digit, so "12,7" reads 12 and "-3" reads 0. The sum
    // is 64 bits wide: the limit below holds value at UINT32_MAX or less before each step, so ten
    // times that plus 9 cannot wrap. A larger number reads as UINT32_MAX.
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (uint64_t)(*c - '0');
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return (uint32_t)value;
}

// Reader and writer both build the key here, so a saved mask is found again; id 3 gives
// AXLE_LUA_GRIPPER3_FUNC.
void gripperFuncKey(char *key, size_t size, int id) { snprintf(key, size, "%s%d%s", "AXLE_LUA_GRIPPER", id, "_FUNC"); }

uint32_t forceEnable() { return readLeadingUnsigned("ForceTorqueSensor", "AXLE_LUA_FORCE_ENABLE"); }
uint32_t gripperEnable() { return readLeadingUnsigned("GRIPPERS", "AXLE_LUA_GRIPPER_ENABLE"); }

// Gripper id argument at pos, 1 to 8 else code 4.
uint8_t checkGripperId(lua_State *L, int pos)
{
    const uint8_t id = luaAppCheckByte(L, pos);
    if (id == 0 || id > kGrippers) luaRaiseCode(L, kCodeRange);
    return id;
}

// A table of the mask's bits, bit 0 at key 1 + offset.
void setMaskBits(lua_State *L, int table, uint32_t mask, int offset)
{
    // The table argument must be an absolute stack index: the number pushed for each bit would
    // shift a negative one. The raw set pops that number again, so the stack ends as it began.
    // Mask 5 at offset 32 puts 1 at keys 33 and 35 and 0 at the other 30.
    for (int bit = 0; bit < kCommandsPerGripper; ++bit) {
        lua_pushnumber(L, (mask >> bit) & 1u);
        lua_rawseti(L, table, offset + bit + 1);
    }
}

// One 16-bit value to a board setting; 14 when the board refuses.
int setBoardWord(lua_State *L, int (*set)(uint16_t))
{
    luaAppCheckCount(L, 1);
    if (set(luaAppCheckWord(L, 1)) != 0) luaRaiseCode(L, kCodeBoardRefused);
    return luaAppSetterDone(L);
}

}  // namespace

uint32_t luaAppGripperFuncMask(int id)
{
    char key[40];
    gripperFuncKey(key, sizeof key, id);
    return readLeadingUnsigned("GRIPPERS", key);
}

int AxleLuaModuleInit(void)
{
    uint8_t mask = 0;
    // Any saved value above 0 counts as enabled. Bit 0 is force and bit 1 the gripper, the same
    // weights that SetAxleLuaEnableDeviceType uses.
    if (gripperEnable() > 0) mask |= 2;
    if (forceEnable() > 0) mask |= 1;
    kxmcSetAxleDeviceType(mask);
    // A gripper without a saved key is handed mask 0 rather than skipped.
    for (int id = 1; id <= kGrippers; ++id) kxHalEnableGripperCommand((uint8_t)id, luaAppGripperFuncMask(id));
    return 0;
}

int GetAxleCommunicationParam(lua_State *L)
{
    luaAppCheckCount(L, 0);
    uint16_t block[kCommBlockWords] = {};
    if (kxHalGetAxleCommunicationParam(block) != 0) luaRaiseCode(L, kCodeBoardRefused);
    // The values go out twice: as comma-separated result text and as separate Lua return values.
    luaResultBegin();
    for (int i = 0; i < kCommParams; ++i) {
        luaResultAppend(i == 0 ? "%u" : ",%u", (unsigned)block[i]);
        lua_pushnumber(L, block[i]);
    }
    return kCommParams;
}

int SetAxleCommunicationParam(lua_State *L)
{
    luaAppCheckCount(L, kCommParams);
    uint16_t block[kCommBlockWords] = {};
    for (int i = 0; i < kCommParams; ++i) block[i] = luaAppCheckWord(L, i + 1);
    if (kxHalSetAxleCommunicationParam(block) != 0) luaRaiseCode(L, kCodeBoardRefused);
    return luaAppSetterDone(L);
}

int SetAxleFileType(lua_State *L) { return setBoardWord(L, kxHalSetAxleFileType); }
int SetAxleLuaEnable(lua_State *L) { return setBoardWord(L, kxHalSetAxleLuaEnable); }
int SetRecoverAxleLuaErr(lua_State *L) { return setBoardWord(L, kxHalSetRecoverAxleLuaErr); }

int GetAxleLuaEnableStatus(lua_State *L)
{
    luaAppCheckCount(L, 0);
    uint16_t status = 0;
    if (kxHalGetAxleLuaEnableStatus(&status) != 0) luaRaiseCode(L, kCodeBoardRefused);
    luaResultBegin();
    luaResultAppend("%u", (unsigned)status);
    lua_pushnumber(L, status);
    return 1;
}

int SetAxleLuaEnableDeviceType(lua_State *L)
{
    luaAppCheckCount(L, 1);
    uint8_t enable[3];
    for (int k = 0; k < 3; ++k) enable[k] = (uint8_t)luaNumberToInt(luaAppTableNumber(L, 1, k + 1));
    for (uint8_t e : enable)
        if (e > 1) luaRaiseCode(L, kCodeRange);
    // The flags 1, 1, 0 give 1 + 2 = 3. The file is written only after this call has succeeded, so
    // a refused choice is not loaded at the next start.
    if (kxmcSetAxleDeviceType((uint8_t)(enable[0] + 2 * enable[1] + 4 * enable[2])) != 0)
        luaRaiseCode(L, kCodeBoardRefused);
    ConfigWriteEntry(LUAAPP_DEVICE_CONFIG, "ForceTorqueSensor", "AXLE_LUA_FORCE_ENABLE", enable[0]);
    ConfigWriteEntry(LUAAPP_DEVICE_CONFIG, "GRIPPERS", "AXLE_LUA_GRIPPER_ENABLE", enable[1]);
    return luaAppSetterDone(L);
}

int GetAxleLuaEnableDeviceType(lua_State *L)
{
    luaAppCheckCount(L, 0);
    // Read from the file, not from the board; the third flag has no key there, so it is reported
    // as a constant 0.
    const uint8_t force = (uint8_t)forceEnable(), gripper = (uint8_t)gripperEnable(), io = 0;
    luaResultBegin();
    luaResultAppend("%u,%u,%u", force, gripper, io);
    lua_pushnumber(L, force);
    lua_pushnumber(L, gripper);
    lua_pushnumber(L, io);
    return 3;
}

int GetAxleLuaEnableDevice(lua_State *L)
{
    luaAppCheckCount(L, 0);
    const int force = (int)forceEnable();
    // Exactly filled: eight digits, seven commas and the terminating zero, which takes the place
    // of the last comma.
    char grippers[2 * kGrippers];
    for (int id = 1; id <= kGrippers; ++id) {
        grippers[2 * (id - 1)] = luaAppGripperFuncMask(id) > 0 ? '1' : '0';
        grippers[2 * (id - 1) + 1] = id < kGrippers ? ',' : '\0';
    }
    char pushed[128];
    // 24 fields in three groups of eight: the force value with seven zeros, one 0 or 1 per
    // gripper, then eight zeros. Only the result text gets braces; the Lua string goes without.
    snprintf(pushed, sizeof pushed, "%d,0,0,0,0,0,0,0,%s,0,0,0,0,0,0,0,0", force, grippers);
    luaResultBegin();
    luaResultAppend("{%s}", pushed);
    lua_pushstring(L, pushed);
    return 1;
}

int SetAxleLuaGripperFunc(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint8_t id = luaAppCheckByte(L, 1);
    uint32_t mask = 0;
    // Key k + 1 supplies bit k: ones at keys 1 and 3 and zeros elsewhere give mask 5.
    for (int k = 0; k < kCommandsPerGripper; ++k)
        mask |= (uint32_t)(uint16_t)luaNumberToInt(luaAppTableNumber(L, 2, k + 1)) << k;
    // Checked after the table has been read, so a bad table element is reported before a bad id.
    if (id == 0 || id > kGrippers) luaRaiseCode(L, kCodeRange);
    if (kxHalEnableGripperCommand(id, mask) != 0) luaRaiseCode(L, kCodeBoardRefused);
    // As integer text, so that all 32 bits survive a restart.
    char key[40], text[16];
    gripperFuncKey(key, sizeof key, id);
    // The largest mask, 4294967295, takes ten digits and a terminator, which fits the 16 bytes.
    snprintf(text, sizeof text, "%u", (unsigned)mask);
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, "GRIPPERS", key, text);
    return luaAppSetterDone(L);
}

int GetAxleLuaGripperFunc(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint32_t mask = luaAppGripperFuncMask(checkGripperId(L, 1));
    luaResultBegin();
    for (int bit = 0; bit < kCommandsPerGripper; ++bit) luaResultAppend(bit == 0 ? "%u" : ",%u", (mask >> bit) & 1u);
    lua_createtable(L, kCommandsPerGripper, 0);
    setMaskBits(L, lua_gettop(L), mask, 0);
    return 1;
}

int GetAllAxleLuaGripperFunc(lua_State *L)
{
    lua_createtable(L, kGrippers * kCommandsPerGripper, 0);
    // Kept as an absolute index for setMaskBits, since arguments of the caller may lie below the
    // table.
    const int table = lua_gettop(L);
    luaResultBegin();
    for (int id = 1; id <= kGrippers; ++id) {
        const uint32_t mask = luaAppGripperFuncMask(id);
        for (int bit = 0; bit < kCommandsPerGripper; ++bit) {
            const bool first = id == 1 && bit == 0;
            // Wider spacing marks where the next gripper's 32 bits begin in the text; the very
            // first value has no separator.
            luaResultAppend(first ? "%u" : bit == 0 ? ",    %u" : ",%u", (mask >> bit) & 1u);
        }
        // One flat table of 256 entries: gripper 1 takes keys 1 to 32, gripper 2 keys 33 to 64,
        // gripper 8 keys 225 to 256.
        setMaskBits(L, table, mask, kCommandsPerGripper * (id - 1));
    }
    return 1;
}
