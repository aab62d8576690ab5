// Settings of the exception-handling routine: the routine id, its program and
// the on/off switch, kept in the Lua runtime for the task manager and saved
// in the device configuration file, which the task manager loads at start.

#include <stdio.h>
#include <string.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeFile = 14;
constexpr int kCodeNameTooLong = 36;

const char kSection[] = "EXCEPTIONS";
const char kEnableKey[] = "EXCEPTIONS_IS_ENABLE";
const char kIdKey[] = "EXCEPTIONS_ID";
const char kNameKey[] = "EXCEPTIONS_LUA_PROGRAM_NAME";

// A configuration line holds 100 characters: beside "<key> = " the name has
// 70 of them, so what is stored is also what a restart reads back.
constexpr size_t kConfigLine = 100;
constexpr size_t kMaxName = kConfigLine - (sizeof kNameKey - 1) - 3;

bool hasControlCharacter(const char *text, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7f) return true;
    return false;
}

int saveNumber(const char *key, unsigned value)
{
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    return ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, key, text);
}

}  // namespace

int ExceptionsSetParam(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint16_t id = luaAppCheckWord(L, 1);
    size_t len = 0;
    const char *name = luaL_checklstring(L, 2, &len);
    if (len > kMaxName) luaRaiseCode(L, kCodeNameTooLong);
    // A line break would add lines of its own to the file.
    if (hasControlCharacter(name, len) || strlen(name) != len) luaRaiseCode(L, kCodeRange);
    jciSetExceptionsParam(id, name);
    if (saveNumber(kIdKey, id) != 0 || ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, kNameKey, name) != 0)
        luaRaiseCode(L, kCodeFile);
    return 0;
}

int ExceptionsHandleRoutineOnOff(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint8_t on = luaAppCheckByte(L, 1);
    jciSetExceptionsRoutineOnOff(on);
    if (saveNumber(kEnableKey, on) != 0) luaRaiseCode(L, kCodeFile);
    return 0;
}

// The settings as saved, not as the process holds them.
int ExceptionsGetParam(lua_State *L)
{
    char enable[101] = "", id[101] = "", name[101] = "";
    int line = 0;
    if (ConfigFindEntry(LUAAPP_DEVICE_CONFIG, kSection, kEnableKey, &line, enable) != 0 ||
        ConfigFindEntry(LUAAPP_DEVICE_CONFIG, kSection, kIdKey, &line, id) != 0 ||
        ConfigFindEntry(LUAAPP_DEVICE_CONFIG, kSection, kNameKey, &line, name) != 0)
        luaRaiseCode(L, kCodeFile);
    luaResultBegin();
    luaResultAppend("%s,%s,%s", enable, id, name);
    return 0;
}
