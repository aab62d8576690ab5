// Single settings, the named-point database and the plain C entries.

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include "basetools/progpath.h"
#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcycledatathread.h"

namespace {

// Reads and changes single controller settings from scripts, stores named points and keeps a
// little state for plain C callers. Flags and log parameters are passed through to the modules
// that hold them, and their getters answer both as result text and as Lua numbers. The wire search
// offset and the torque switch live here as globals that start at zero.
constexpr int kCodeRange = 4;
constexpr int kCodeNameTooLong = luaCode(LUA_E_FILENAME_LONG);

int pushFlag(lua_State *L, uint8_t flag)
{
    luaResultBegin();
    luaResultAppend("%d", flag);
    lua_pushnumber(L, flag);
    return 1;
}

// The flag setters answer 0, whatever the task module made of the flag.
int setFlag(lua_State *L, int (*set)(uint8_t))
{
    luaAppCheckCount(L, 1);
    set(luaAppCheckByte(L, 1));
    lua_pushnumber(L, 0);
    return 1;
}

// Works on the given length and does not stop at a zero byte, so an embedded zero counts as a
// control character too.
bool hasControlCharacter(const char *text, size_t len)
{
    // The cast to unsigned matters where char is signed: byte 0xE4 would otherwise be -28, fall
    // below 0x20 and get names with non-ASCII letters refused.
    for (size_t i = 0; i < len; ++i)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7f) return true;
    return false;
}

}  // namespace

uint8_t s_WireSearchOffsetFlag = 0;
double s_WireSearchOffset[6] = {0, 0, 0, 0, 0, 0};
uint8_t s_ts_on_off = 0;

// The offset array of the caller must have room for six doubles. The flag is handed out beside the
// values, which are copied whatever the flag says.
int WireSearchGetOffset(uint8_t *offsetFlag, double *offset)
{
    *offsetFlag = s_WireSearchOffsetFlag;
    for (int i = 0; i < 6; i++) offset[i] = s_WireSearchOffset[i];
    return 0;
}

void jciSetTorqueSysOnOff(uint8_t on_off) { s_ts_on_off = on_off; }

int SetGripperDataDisplayFlag(lua_State *L) { return setFlag(L, jtcSetGripperDataDisplayFlag); }

int GetGripperDataDisplayFlag(lua_State *L) { return pushFlag(L, jtcGetGripperDataDisplayFlag()); }

int SetErrorDataSaveFlag(lua_State *L) { return setFlag(L, jtcSetErrorDataSaveFlag); }

int GetErrorDataSaveFlag(lua_State *L) { return pushFlag(L, jtcGetErrorDataSaveFlag()); }

int SetRbLogParam(lua_State *L)
{
    luaAppCheckCount(L, 5);
    const uint8_t level = luaAppCheckByte(L, 1), type = luaAppCheckByte(L, 2);
    const uint32_t fileSize = luaAppCheckUnsigned(L, 3);
    const uint8_t saveNum = luaAppCheckByte(L, 4), saveTime = luaAppCheckByte(L, 5);
    if (SetLogParam(level, type, fileSize, saveNum, saveTime) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int GetRbLogParam(lua_State *L)
{
    uint8_t level = 0, type = 0, saveNum = 0, saveTime = 0;
    uint32_t fileSize = 0;
    GetLogParam(&level, &type, &fileSize, &saveNum, &saveTime);
    luaResultBegin();
    luaResultAppend("%d,%d,%d,%d,%d", level, type, (int)fileSize, saveNum, saveTime);
    // As doubles the five values can be pushed by one loop; a 32-bit file size fits a double
    // exactly.
    const double values[5] = {(double)level, (double)type, (double)fileSize, (double)saveNum, (double)saveTime};
    for (double v : values) lua_pushnumber(L, v);
    return 5;
}

// The name is the program START runs next and is written into a file every
// start-up reads: it must be a program of the program folder on one line.
int SetOpenFileName(lua_State *L)
{
    luaAppCheckCount(L, 1);
    size_t len = 0;
    const char *name = luaL_checklstring(L, 1, &len);
    // The longest name accepted has 255 bytes.
    if (len >= 256) luaRaiseCode(L, kCodeNameTooLong);
    if (hasControlCharacter(name, len) || strlen(name) != len || ProgramPathLeaf(name) == nullptr)
        luaRaiseCode(L, kCodeRange);
    FILEINFO *info = GetFileInfo();
    // memcpy brings no terminating zero, so the cleared buffer supplies it. Clearing also removes
    // the tail of a longer earlier name: "ab.lua" over "abcdef.lua" would otherwise leave
    // "ab.lua.lua".
    memset(info->filename, 0, sizeof info->filename);
    memcpy(info->filename, name, len);
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, "TM_INIT", "TM_LAST_PROG_NAME", name);
    UpdateCurLuaFileName(name);
    return luaAppSetterDone(L);
}

int SetPointToDatabase(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    // Arguments are read before the database is opened, because a Lua argument error leaves the
    // function at once and would skip sqlite3_close.
    const char *name = luaL_checkstring(L, 1);
    double v[6];
    for (int k = 0; k < 6; ++k) v[k] = luaAppTableNumber(L, 2, k + 1);

    char message[300];
    sqlite3 *db = luaAppPointDbOpen(true, message, sizeof message);
    if (db == nullptr) return luaL_error(L, "%s", message);
    Write_Log(LOG_DEBUG, "%s,%lf,%lf,%lf,%lf,%lf,%lf", name, v[0], v[1], v[2], v[3], v[4], v[5]);
    const int rc = luaAppPointDbInsert(db, name, v, message, sizeof message);
    // Closed before either outcome is reported, since luaL_error does not return. The message is
    // in a local buffer and does not depend on the handle.
    sqlite3_close(db);
    if (rc != 0) return luaL_error(L, "%s", message);
    return luaAppSetterDone(L);
}
