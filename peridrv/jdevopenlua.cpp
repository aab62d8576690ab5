// User device scripts: the slot manager, the script threads and the script
// environment with its device functions.

#include "peridrv/jdevopenlua.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/jdevCNCDrv.h"
#include "peridrv/jdevlaserdriver.h"
#include "peridrv/jdevlaserscript.h"

namespace {

// Runs user scripts in numbered slots, each in its own thread and Lua state. Loading checks the
// file, raises the slot's flags, takes a new run number and starts jdevCtrlOPenLUAThread, which
// registers the device functions and runs the script to its end. Unloading clears loadFlag, waits,
// and then sets a hook that raises an error in a script still running. g_slotLock orders loading,
// unloading and naming, while g_stateLock guards the Lua states the threads publish. Flags and run
// numbers are atomics because threads touch them without g_slotLock.
struct CtrlOpenLuaConfig {
    char luaNames[CTRL_OPEN_LUA_SLOTS][CTRL_OPEN_LUA_NAME_SIZE];
    std::atomic<uint8_t> loadFlag[CTRL_OPEN_LUA_SLOTS];
    std::atomic<uint8_t> errCode[CTRL_OPEN_LUA_SLOTS];
    std::atomic<uint8_t> runState[CTRL_OPEN_LUA_SLOTS];
};

CtrlOpenLuaConfig ctrlLuaConfig;
pthread_t ctrlLuaThreads[CTRL_OPEN_LUA_SLOTS];
std::atomic<int16_t> chuckType{0};

// One slot operation at a time, the unload's waits included.
pthread_mutex_t g_slotLock = PTHREAD_MUTEX_INITIALIZER;
// The running state of each slot, for the stop hook; guarded by g_stateLock.
lua_State *g_slotStates[CTRL_OPEN_LUA_SLOTS];
// Held just long enough to publish, withdraw or hook a state. An ending script thread can
// therefore take it while an unload sits waiting with g_slotLock held; using g_slotLock for both
// would block the very thread being waited for.
pthread_mutex_t g_stateLock = PTHREAD_MUTEX_INITIALIZER;
// Each load starts a new run of its slot: a script that outlives its unload
// must not touch the flags of the next run.
std::atomic<unsigned> g_slotRun[CTRL_OPEN_LUA_SLOTS];

// An unload gives the script 1 s to notice loadFlag and end by itself, then up to 2 s more once
// the hook is set. With g_slotLock held throughout, other slot operations can wait about 3 s.
const int kGraceMs = 1000;
const int kStopWaitMs = 2000;
const char *const kSlotKey = "ctrl_open_lua_slot";

// Allocated by the load and freed by the thread, or by the load itself when the thread could not
// be created.
struct ThreadArg {
    int slot;
    unsigned run;
};

bool SlotValid(int id) { return id >= 0 && id < CTRL_OPEN_LUA_SLOTS; }

// Joins folder and name without judging the name; CtrlOpenLuaNameIsPlain does that.
std::string ScriptPath(const char *name) { return SysPath((std::string(CTRL_OPEN_LUA_DIR) + name).c_str()); }

// The script file of a slot name: a plain name of a regular file in the
// folder, or "" when it is not.
std::string CheckedScript(const char *name)
{
    if (!CtrlOpenLuaNameIsPlain(name)) return "";
    std::string path = ScriptPath(name);
    // stat follows links, so a link to a regular file is accepted; the name check before it has
    // already limited where a link may lead.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return path;
}

// Remembers across restarts that the slot is to be loaded: jdevCtrlOpenLuaInit starts each slot
// whose mark is 1. A script that ends by itself leaves the mark set, so it runs again at the next
// start; an unload clears it.
void WriteLoadMark(int id, int mark)
{
    char key[32];
    snprintf(key, sizeof key, "OPEN_LUA_LOAD%d", id);
    ConfigWriteEntry(CTRL_OPEN_LUA_CONFIG, CTRL_OPEN_LUA_SECTION, key, (float)mark);
}

bool WaitNotRunning(int id, int ms)
{
    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ctrlLuaConfig.runState[id] == 1) {
        if (std::chrono::steady_clock::now() >= until) return false;
        usleep(10000);
    }
    return true;
}

// Lua calls this on the script's own thread, between instructions, where raising an error is
// allowed; the lua_pcall of the thread function then returns. A pcall inside the script can catch
// the error, but the hook stays set and fires again at the next instruction.
void StopHook(lua_State *L, lua_Debug *) { luaL_error(L, "ctrl open lua unloaded"); }

int UnloadLocked(int id)
{
    // The caller holds g_slotLock. The flag falls before the wait because sleep_ms and the
    // connection tries of CNCComSet poll it and return early. With nothing running, the wait below
    // ends at once.
    ctrlLuaConfig.loadFlag[id] = 0;
    ctrlLuaConfig.errCode[id] = 0;
    WriteLoadMark(id, 0);
    jcmModbusTCPMasterClose(id);
    if (WaitNotRunning(id, kGraceMs)) return 0;
    // Cancelling a thread inside Lua could leave a lock of the log, the CNC
    // link or a Modbus context held: the script is stopped at its next
    // instruction instead and ends its own thread.
    pthread_mutex_lock(&g_stateLock);
    // A non-null pointer means the state is still open: the thread withdraws it under this lock
    // before lua_close, so the hook is not set on a freed state.
    if (g_slotStates[id] != nullptr) lua_sethook(g_slotStates[id], StopHook, LUA_MASKCOUNT, 1);
    pthread_mutex_unlock(&g_stateLock);
    if (!WaitNotRunning(id, kStopWaitMs)) {
        Write_Log(LOG_WARN, "ctrl open lua %d still in a call, left to end by itself", id);
        // No hook fires while the script sits inside a C call. Clearing the flag here frees the
        // slot without the old thread, whose run number no longer matches after the next load.
        ctrlLuaConfig.runState[id] = 0;
    }
    return 0;
}

int SlotOfState(lua_State *L)
{
    // Device functions receive nothing but the Lua state, so the thread leaves the slot number in
    // the registry before the script starts.
    lua_getfield(L, LUA_REGISTRYINDEX, kSlotKey);
    int slot = (int)lua_tointeger(L, -1);
    lua_pop(L, 1);
    return slot;
}

bool SlotStopped(lua_State *L) { return ctrlLuaConfig.loadFlag[SlotOfState(L)] == 0; }

// Does not return, as luaL_error leaves the calling function; the int result only allows the form
// "return RaiseCode". The number must stay at the end of the text, where CtrlOpenLuaErrorCode
// looks for it.
int RaiseCode(lua_State *L, int code) { return luaL_error(L, "robot errcode:%d", code); }

template <typename T>
T Arg(lua_State *L, int i)
{
    // Goes through a 64-bit integer and is then narrowed, so fractions are cut and large values
    // wrap: 2.9 becomes 2, and 65537 as uint16_t becomes 1. A missing or non-numeric argument
    // raises a Lua error.
    return (T)(long long)luaL_checknumber(L, i);
}

// Numbers of a table at keys 0, 1, ... as bytes.
void TableFrom0(lua_State *L, int index, uint8_t *out, int count)
{
    luaL_checktype(L, index, LUA_TTABLE);
    for (int i = 0; i < count; ++i) {
        // Counting starts at key 0, not at Lua's usual 1. A missing key reads as nil, which
        // lua_tonumber turns into 0, and values wrap to a byte: 257 gives 1.
        lua_rawgeti(L, index, i);
        out[i] = (uint8_t)(long long)lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
}

int PushNumbers(lua_State *L, const uint8_t *v, int count)
{
    // The script receives separate values, not a table; the returned count tells Lua how many of
    // them are results.
    for (int i = 0; i < count; ++i) lua_pushnumber(L, v[i]);
    return count;
}

// An address text into a fixed buffer of size bytes.
void AddressArg(lua_State *L, int i, char *buf, size_t size)
{
    const char *text = luaL_checkstring(L, i);
    // The zero fill and the limit of size - 1 leave a terminator in place even when the text is
    // cut.
    memset(buf, 0, size);
    strncpy(buf, text, size - 1);
}

int LenInRange(lua_State *L, int i)
{
    int len = Arg<int>(L, i);
    // The callers' buffers hold 20 bytes, and TableFrom0 writes len of them without a check of its
    // own.
    if (len < 0 || len > 20) RaiseCode(L, 4);
    return len;
}

// ---- device functions ----

int sleep_ms(lua_State *L)
{
    float ms = (float)luaL_checknumber(L, 1);
    long long us = (long long)(ms * 1000.0f);
    // Ends early once the slot is unloaded, so the script reaches its stop.
    while (us > 0 && !SlotStopped(L)) {
        // Steps of 10 ms bound the delay after an unload: 25 ms is slept as 10, 10 and 5. A zero
        // or negative time does not sleep at all.
        long long step = us < 10000 ? us : 10000;
        usleep((useconds_t)step);
        us -= step;
    }
    lua_pushnumber(L, 1);
    return 1;
}

int CNCComSet(lua_State *L)
{
    uint16_t manufacturer = Arg<uint16_t>(L, 1);
    uint16_t ctrl = Arg<uint16_t>(L, 2);
    char ip[20];
    AddressArg(L, 3, ip, sizeof ip);
    uint16_t port = Arg<uint16_t>(L, 4);
    printf("drive start connect ctrl value is %d\n", ctrl);
    luaCNCComConnect((int16_t)manufacturer, (int16_t)ctrl, ip, port);
    printf("drive end connect\n");
    if (ctrl == FOCAS_COM_CONNECT) {
        bool up = false;
        for (int i = 0; i < CTRL_OPEN_LUA_CNC_TRIES && !up; ++i) {
            if (i > 0) {
                // One second between tries, cut into 10 ms steps so an unload is noticed. A
                // stopped slot leaves the loop with up still false and so raises 167, just as when
                // the tries run out.
                for (int t = 0; t < 100 && !SlotStopped(L); ++t) usleep(10000);
                if (SlotStopped(L)) break;
            }
            FOCAS_SYS_STATE s;
            memset(&s, 0, sizeof s);
            // Preset to a value other than 0, so a status query that leaves the field untouched
            // counts as a failed try.
            s.com_state = 255;
            jcmGetCNCStatus((int16_t)manufacturer, &s);
            if (s.com_state == 0) {
                jcmCNCSetRunFlag(1);
                up = true;
            }
        }
        if (!up) return RaiseCode(L, 167);
    } else if (ctrl == FOCAS_COM_DISCONNECT) {
        jcmCNCSetRunFlag(0);
        jcmCNCDisConnectStateReset();
    }
    lua_pushnumber(L, 1);
    return 1;
}

int GetCNCStatus(lua_State *L)
{
    int16_t manufacturer = Arg<int16_t>(L, 1);
    FOCAS_SYS_STATE s;
    memset(&s, 0, sizeof s);
    jcmGetCNCStatus(manufacturer, &s);
    // For another manufacturer the script gets a table of 14 zeros.
    if (manufacturer != FOCAS_MANUFACTURER) memset(&s, 0, sizeof s);
    // Scripts read these by position, keys 1 to 14, so the order must stay. The casts make the
    // states unsigned: -1 would arrive as 65535.
    const uint16_t v[14] = {s.device_type, s.device_manucfactor, (uint8_t)s.CNC_type[0], (uint8_t)s.CNC_type[1],
                            (uint16_t)s.run_state, (uint16_t)s.emergency_state, (uint16_t)s.alarm_state,
                            (uint16_t)s.door_state, (uint16_t)s.axis4_state, s.read_value[0], s.read_value[1],
                            s.read_value[2], s.read_value[3], s.read_value[4]};
    lua_createtable(L, 14, 0);
    for (int i = 0; i < 14; ++i) {
        lua_pushnumber(L, v[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int GetCNCCtrlState(lua_State *) { return 0; }

int PmcLength(lua_State *L, int16_t first, int16_t last, int16_t len)
{
    // Has to run before the transfer, because both callers pass len on together with a buffer of 5
    // bytes.
    if (!focasPmcRequestValid(first, last, len)) RaiseCode(L, 4);
    return len;
}

int FocasReadPMCaddr(lua_State *L)
{
    const char *type = luaL_checkstring(L, 1);
    int16_t first = Arg<int16_t>(L, 2), last = Arg<int16_t>(L, 3), len = Arg<int16_t>(L, 4);
    PmcLength(L, first, last, len);
    uint8_t value[5] = {0};
    printf("drive start read!\n");
    luafocasread((uint8_t)type[0], first, last, len, value);
    printf("drive end read!\n");
    lua_createtable(L, len, 0);
    for (int i = 0; i < len; ++i) {
        lua_pushnumber(L, value[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int FocasWritePMCaddr(lua_State *L)
{
    const char *type = luaL_checkstring(L, 1);
    int16_t first = Arg<int16_t>(L, 2), last = Arg<int16_t>(L, 3), len = Arg<int16_t>(L, 4);
    int v[5];
    // All five values are required even when len is smaller; a call that leaves one out raises a
    // Lua error before anything is written.
    for (int i = 0; i < 5; ++i) v[i] = Arg<int>(L, 5 + i);
    printf("lua input:   %s %d %d %d %d %d %d %d %d\n", type, first, last, len, v[0], v[1], v[2], v[3], v[4]);
    PmcLength(L, first, last, len);
    uint8_t value[5];
    for (int i = 0; i < 5; ++i) value[i] = (uint8_t)v[i];
    printf("drive start write!   %s %d %d %d %d %d %d %d %d\n", type, first, last, len, v[0], v[1], v[2], v[3], v[4]);
    luafocaswrite((uint8_t)type[0], first, last, len, value);
    printf("drive end write!\n");
    lua_pushnumber(L, 1);
    return 1;
}

int CNCCheckDisConnect(lua_State *L)
{
    uint8_t state = 0;
    jcmCNCGetDisConnectState(&state);
    if (state == 1) {
        // Cleared before the error is raised, since RaiseCode does not come back here.
        jcmCNCSetRunFlag(0);
        return RaiseCode(L, 165);
    }
    lua_pushnumber(L, 1);
    return 1;
}

int GetOpenLUAStopFlag(lua_State *L)
{
    uint8_t slot = Arg<uint8_t>(L, 1);
    // The slot number comes from the script and not from the registry, so a script can ask about
    // another slot; a number outside the slots gives -1, not an error.
    if (!SlotValid(slot)) {
        lua_pushnumber(L, -1);
        return 1;
    }
    if (ctrlLuaConfig.loadFlag[slot] == 0) {
        printf("ctrl open lua stoped \n");
        lua_pushnumber(L, 1);
    } else {
        lua_pushnumber(L, 0);
    }
    return 1;
}

int SetCNCConfig(lua_State *L)
{
    int16_t type = Arg<int16_t>(L, 1);
    // Arguments 2 to 4 must be numbers but are not used. They are checked before the type is
    // stored, so a refused call changes nothing.
    for (int i = 2; i <= 4; ++i) luaL_checknumber(L, i);
    chuckType = type;
    lua_pushnumber(L, 1);
    return 1;
}

int SetLaserSensorCom(lua_State *L)
{
    uint8_t cmd = Arg<uint8_t>(L, 1);
    char ip[20];
    // The limit is 16 and not the buffer's 20, matching the array into which jcmSetLaserSensorCom
    // copies the address.
    AddressArg(L, 2, ip, 16);
    int port = Arg<int>(L, 3);
    uint16_t period = Arg<uint16_t>(L, 4);
    int16_t type = Arg<int16_t>(L, 5);
    uint8_t frame = Arg<uint8_t>(L, 6);
    int idle = Arg<int>(L, 7), interval = Arg<int>(L, 8), count = Arg<int>(L, 9);
    lua_pushnumber(L, jcmSetLaserSensorCom(cmd, ip, port, period, type, frame, idle, interval, count));
    return 1;
}

int GetLaserSensorCtrl(lua_State *L)
{
    // The binding gives 16 numbers; the driver has 11 control bytes.
    uint8_t ctrl[16] = {0};
    jcmGetLaserSensorCtrl(ctrl);
    return PushNumbers(L, ctrl, 16);
}

int GetLaserSensorState(lua_State *L)
{
    int16_t type = (int16_t)Arg<uint16_t>(L, 1);
    uint8_t state[LASER_SCRIPT_STATE_BYTES];
    float values[LASER_SCRIPT_STATE_FLOATS];
    // The data goes from the script to the driver here, despite the function's name; what the
    // script gets back is the connection flag. Both tables are required for built-in protocols
    // too, although their contents are then ignored.
    TableFrom0(L, 2, state, LASER_SCRIPT_STATE_BYTES);
    luaL_checktype(L, 3, LUA_TTABLE);
    for (int i = 0; i < LASER_SCRIPT_STATE_FLOATS; ++i) {
        lua_rawgeti(L, 3, i);
        values[i] = (float)lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    jcmGetLaserSensorState(type, state, values);
    uint8_t connected = 0;
    jdevGetLTSConnectionState(&connected);
    lua_pushnumber(L, connected);
    return 1;
}

int SetLaserSensorCtrl(lua_State *L)
{
    int16_t type = (int16_t)Arg<uint16_t>(L, 1);
    int selector = Arg<int>(L, 2);
    uint8_t b[LASER_CTRL_BYTES];
    TableFrom0(L, 3, b, LASER_CTRL_BYTES);
    printf("set Ctrlcmdbuff: %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
           b[8], b[9], b[10]);
    // Tested before the driver is called, so a refused selector leaves the control bytes as they
    // were.
    if (selector > 8192) return RaiseCode(L, 4);
    lua_pushnumber(L, jcmSetLaserSensorCtrl(type, b, selector));
    return 1;
}

int WriteLaserSensorRegs(lua_State *L)
{
    int len = LenInRange(L, 1);
    uint8_t wr[20] = {0}, rcv[30] = {0};
    TableFrom0(L, 2, wr, len);
    lua_pushnumber(L, jcmWriteLaserSensorRegs((int16_t)len, wr, rcv));
    return 1;
}

int ReadLaserSensorRegs(lua_State *L)
{
    int len = LenInRange(L, 1);
    // rd needs the full 30 bytes, because jcmReadLaserSensorRegs clears that many before it checks
    // anything. Its result code is not passed on: after a failed exchange the script sees 30
    // zeros.
    uint8_t wr[20] = {0}, rd[30] = {0};
    TableFrom0(L, 2, wr, len);
    jcmReadLaserSensorRegs((int16_t)len, wr, rd);
    return PushNumbers(L, rd, 30);
}

int ReconnectLaserSensorCom(lua_State *L)
{
    uint8_t enable = Arg<uint8_t>(L, 1);
    char ip[20];
    AddressArg(L, 2, ip, sizeof ip);
    uint16_t port = Arg<uint16_t>(L, 3), period = Arg<uint16_t>(L, 4), tries = Arg<uint16_t>(L, 5);
    printf("ReconnectLaserSensorCom\n");
    lua_pushnumber(L, jcmReconnectLaserSensorCom(enable, ip, port, period, (int16_t)tries) == 1 ? 1 : 0);
    return 1;
}

int SetTwoByte(lua_State *L)
{
    int len = LenInRange(L, 1);
    uint8_t wr[20] = {0};
    TableFrom0(L, 2, wr, len);
    lua_pushnumber(L, jcmSetTwoByte(wr));
    return 1;
}

// These names become globals in each script's state, so renaming an entry breaks the scripts that
// call it.
const luaL_Reg kDeviceFunctions[] = {
    {"sleep_ms", sleep_ms},
    {"ModbusTCPMasterCreate", ModbusTCPMasterCreate},
    {"ModbusTCPMasterClose", ModbusTCPMasterClose},
    {"ModbusTCPMasterGetCoils", ModbusTCPMasterGetCoils},
    {"ModbusTCPMasterSetCoils", ModbusTCPMasterSetCoils},
    {"ModbusTCPMasterGetInBits", ModbusTCPMasterGetInBits},
    {"ModbusTCPMasterGetInRegs", ModbusTCPMasterGetInRegs},
    {"ModbusTCPMasterGetHoldRegs", ModbusTCPMasterGetHoldRegs},
    {"ModbusTCPMasterSetHoldRegs", ModbusTCPMasterSetHoldRegs},
    {"GetBitWithIndex", GetBitWithIndex},
    {"PolishingGetCtrlState", PolishingGetCtrlState},
    {"PolishingSetRealtimeState", PolishingSetRealtimeState},
    {"CNCComSet", CNCComSet},
    {"GetCNCStatus", GetCNCStatus},
    {"GetCNCCtrlState", GetCNCCtrlState},
    {"FocasReadPMCaddr", FocasReadPMCaddr},
    {"FocasWritePMCaddr", FocasWritePMCaddr},
    {"CNCCheckDisConnect", CNCCheckDisConnect},
    {"GetOpenLUAStopFlag", GetOpenLUAStopFlag},
    {"SetCNCConfig", SetCNCConfig},
    {"SetLaserSensorCom", SetLaserSensorCom},
    {"GetLaserSensorCtrl", GetLaserSensorCtrl},
    {"GetLaserSensorState", GetLaserSensorState},
    {"SetLaserSensorCtrl", SetLaserSensorCtrl},
    {"WriteLaserSensorRegs", WriteLaserSensorRegs},
    {"ReadLaserSensorRegs", ReadLaserSensorRegs},
    {"ReconnectLaserSensorCom", ReconnectLaserSensorCom},
    {"SetTwoByte", SetTwoByte},
};

}  // namespace

int CtrlOpenLuaErrorCode(const char *text)
{
    if (text == nullptr) return 0;
    // Lua puts file and line before the message, so the last colon counts: "a.lua:12: robot
    // errcode:167" gives 167. An ordinary error such as "a.lua:3: attempt to call a nil value" has
    // no number there and gives 0.
    const char *colon = strrchr(text, ':');
    return atoi(colon != nullptr ? colon + 1 : text);
}

int CtrlOpenLuaNameIsPlain(const char *name)
{
    if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    // A name of exactly this size is refused too, because the terminator needs the last byte.
    if (strlen(name) >= CTRL_OPEN_LUA_NAME_SIZE) return 0;
    for (const char *p = name; *p != '\0'; ++p)
        if (*p == '/' || iscntrl((unsigned char)*p)) return 0;
    // A link must not lead out of the folder.
    std::string path = ScriptPath(name);
    struct stat st;
    // A name that does not exist, or is not a link, passes here; whether there is a file is for
    // CheckedScript to find out.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char dir[PATH_MAX], target[PATH_MAX];
        // Both paths are resolved, so links within the folder's own path do not upset the
        // comparison; a dangling link fails at its realpath and is refused.
        if (realpath(SysPath(CTRL_OPEN_LUA_DIR).c_str(), dir) == nullptr) return 0;
        if (realpath(path.c_str(), target) == nullptr) return 0;
        size_t n = strlen(dir);
        // The target must lie directly in the folder. The slash test after the prefix keeps a
        // neighbour such as "dir2" from matching "dir", and a further slash would mean a
        // subfolder.
        if (strncmp(target, dir, n) != 0 || target[n] != '/' || strchr(target + n + 1, '/') != nullptr) return 0;
    }
    return 1;
}

lua_State *InitOpenLuaEnv(lua_State *)
{
    // The parameter is ignored. The caller owns the new state and must close it; null means it
    // could not be created.
    lua_State *L = luaL_newstate();
    if (L == nullptr) return nullptr;
    luaL_openlibs(L);
    for (const luaL_Reg &f : kDeviceFunctions) lua_register(L, f.name, f.func);
    return L;
}

void *jdevCtrlOPenLUAThread(void *arg)
{
    ThreadArg a = *(ThreadArg *)arg;
    delete (ThreadArg *)arg;
    pthread_detach(pthread_self());
    const int id = a.slot;
    std::string path = ScriptPath(ctrlLuaConfig.luaNames[id]);
    printf("Ctrl open lua thread id %d\n", (int)gettid());
    printf("load lua id is %d\n", id);
    printf("load lua file name is %s\n", path.c_str());
    lua_State *L = InitOpenLuaEnv(nullptr);
    bool current = true;
    if (L != nullptr) {
        // The slot number and the published state must both be in place before the script runs:
        // the first serves SlotStopped, the second lets an unload set its hook.
        lua_pushinteger(L, id);
        lua_setfield(L, LUA_REGISTRYINDEX, kSlotKey);
        pthread_mutex_lock(&g_stateLock);
        g_slotStates[id] = L;
        pthread_mutex_unlock(&g_stateLock);
        ctrlLuaConfig.runState[id] = 1;
        int rc = luaL_loadfile(L, path.c_str());
        // A failed load and a failed run both leave their message on top of the stack, so one
        // lua_tostring further down serves both.
        if (rc == LUA_OK) rc = lua_pcall(L, 0, LUA_MULTRET, 0);
        // After an unload that gave up waiting and a new load, the numbers differ. This thread
        // then reports no error code and leaves the new run's Modbus connection alone.
        current = g_slotRun[id] == a.run;
        if (current) {
            // An error value that is neither text nor number carries no code.
            ctrlLuaConfig.errCode[id] = rc == LUA_OK ? 0 : (uint8_t)CtrlOpenLuaErrorCode(lua_tostring(L, -1));
        }
        pthread_mutex_lock(&g_stateLock);
        if (g_slotStates[id] == L) g_slotStates[id] = nullptr;
        pthread_mutex_unlock(&g_stateLock);
    }
    // Comes before runState falls: once an unloaded slot counts as not running it can be loaded
    // again, and a close after that would hit the new run's connection.
    if (current) jcmModbusTCPMasterClose(id);
    if (L != nullptr) lua_close(L);
    // Compared again, since closing the connection and the state takes time in which the slot may
    // have been given up and reloaded.
    if (current && g_slotRun[id] == a.run) {
        // loadFlag goes last because a load is refused while it is 1. In the opposite order a new
        // load could slip in between, and this thread would then clear that run's runState.
        ctrlLuaConfig.runState[id] = 0;
        ctrlLuaConfig.loadFlag[id] = 0;
    }
    return nullptr;
}

int jdevCtrlOpenLuaInit(void)
{
    std::string dir = SysPath(CTRL_OPEN_LUA_DIR);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        printf("now create ctrl open lua dir\n");
        // Scripts run as the controller: only it may put them there.
        if (mkdir(dir.c_str(), 0755) != 0) printf("create ctrl open lua dir\n");
    }
    for (int id = 0; id < CTRL_OPEN_LUA_SLOTS; ++id) {
        char key[32], value[128];
        int line = 0;
        snprintf(key, sizeof key, "OPEN_LUA_NAME%d", id);
        if (ConfigFindEntry(CTRL_OPEN_LUA_CONFIG, CTRL_OPEN_LUA_SECTION, key, &line, value) == 0) {
            pthread_mutex_lock(&g_slotLock);
            // The stored name is taken over unchecked; the file is checked when the slot is
            // loaded.
            memset(ctrlLuaConfig.luaNames[id], 0, CTRL_OPEN_LUA_NAME_SIZE);
            snprintf(ctrlLuaConfig.luaNames[id], CTRL_OPEN_LUA_NAME_SIZE, "%s", value);
            pthread_mutex_unlock(&g_slotLock);
        }
        snprintf(key, sizeof key, "OPEN_LUA_LOAD%d", id);
        // Called with g_slotLock released, since the load takes that lock itself and it is not
        // recursive. The result is ignored, so one slot that fails does not keep the later ones
        // from starting.
        if (ConfigFindEntry(CTRL_OPEN_LUA_CONFIG, CTRL_OPEN_LUA_SECTION, key, &line, value) == 0 && atoi(value) == 1)
            jdevLoadCtrlOpenLUA(id);
    }
    return 0;
}

int jdevSetCtrlOpenLUAName(int id, const char *name)
{
    if (!SlotValid(id) || name == nullptr) return -1;
    pthread_mutex_lock(&g_slotLock);
    std::string path = ScriptPath(name);
    if (name[0] != '\0') {
        // A refused name returns before the slot is touched, so the old name stays.
        if (CheckedScript(name).empty()) {
            Write_Log(LOG_ERR, "ctrl open lua file %s not a file", path.c_str());
            pthread_mutex_unlock(&g_slotLock);
            return -1;
        }
        Write_Log(LOG_INFO, "ctrl open lua file %d %s", id, path.c_str());
    } else {
        // An empty name also stops the slot's script, through the variant that expects the lock to
        // be held. A new non-empty name leaves a running script alone and counts from the next
        // load.
        UnloadLocked(id);
    }
    memset(ctrlLuaConfig.luaNames[id], 0, CTRL_OPEN_LUA_NAME_SIZE);
    snprintf(ctrlLuaConfig.luaNames[id], CTRL_OPEN_LUA_NAME_SIZE, "%s", name);
    char key[32];
    snprintf(key, sizeof key, "OPEN_LUA_NAME%d", id);
    ConfigWriteString(CTRL_OPEN_LUA_CONFIG, CTRL_OPEN_LUA_SECTION, key, ctrlLuaConfig.luaNames[id]);
    pthread_mutex_unlock(&g_slotLock);
    return 0;
}

int jdevGetCtrlOpenLUAName(int id, char *name)
{
    if (!SlotValid(id)) return -1;
    pthread_mutex_lock(&g_slotLock);
    // The caller's buffer must hold CTRL_OPEN_LUA_NAME_SIZE bytes; the cleared last byte is left
    // out of the copy and ends the text.
    memset(name, 0, CTRL_OPEN_LUA_NAME_SIZE);
    memcpy(name, ctrlLuaConfig.luaNames[id], CTRL_OPEN_LUA_NAME_SIZE - 1);
    pthread_mutex_unlock(&g_slotLock);
    return 0;
}

int jdevLoadCtrlOpenLUA(int id)
{
    if (!SlotValid(id)) return -1;
    pthread_mutex_lock(&g_slotLock);
    if (ctrlLuaConfig.loadFlag[id] == 1) {
        pthread_mutex_unlock(&g_slotLock);
        return -2;
    }
    ctrlLuaConfig.errCode[id] = 0;
    // Written before the file is checked, so a slot whose file is absent now is tried again at the
    // next start.
    WriteLoadMark(id, 1);
    std::string path = ScriptPath(ctrlLuaConfig.luaNames[id]);
    if (CheckedScript(ctrlLuaConfig.luaNames[id]).empty()) {
        Write_Log(LOG_ERR, "load ctrl open lua file %s not a file", path.c_str());
        ctrlLuaConfig.errCode[id] = CTRL_OPEN_LUA_ERR_NO_FILE;
        pthread_mutex_unlock(&g_slotLock);
        return -1;
    }
    Write_Log(LOG_INFO, "load ctrl open lua file %d %s", id, path.c_str());
    ctrlLuaConfig.loadFlag[id] = 1;
    // Running from here on: an unload right away must wait for the script.
    ctrlLuaConfig.runState[id] = 1;
    // Raising the number before the thread starts makes an older thread of this slot outdated from
    // this moment on.
    ThreadArg *arg = new ThreadArg{id, ++g_slotRun[id]};
    if (SysThreadCreate(&ctrlLuaThreads[id], "ctrlOpenLua", 1, 0, 0, jdevCtrlOPenLUAThread, arg) != 0) {
        delete arg;
        ctrlLuaConfig.runState[id] = 0;
        Write_Log(LOG_FATAL, "failed to create RcvCmdThread");
        pthread_mutex_unlock(&g_slotLock);
        return -1;
    }
    pthread_mutex_unlock(&g_slotLock);
    return 0;
}

int jdevUnloadCtrlOpenLUA(int id)
{
    if (!SlotValid(id)) return -1;
    pthread_mutex_lock(&g_slotLock);
    UnloadLocked(id);
    pthread_mutex_unlock(&g_slotLock);
    return 0;
}

int jdevSetCtrlOpenLUAErrCode(int id, uint8_t code)
{
    if (!SlotValid(id)) return -1;
    // Lasts only until the next load, unload or end of the slot's script, each of which stores its
    // own value.
    ctrlLuaConfig.errCode[id] = code;
    return 0;
}

int jdevGetCtrlOpenLUAErrCode(uint8_t *code)
{
    // code needs room for one byte per slot.
    for (int i = 0; i < CTRL_OPEN_LUA_SLOTS; ++i) code[i] = ctrlLuaConfig.errCode[i];
    return 0;
}

int jdevGetCtrlOpenLUARunState(uint8_t *state)
{
    // Bit i stands for slot i: slots 0 and 2 running give 5.
    uint8_t mask = 0;
    for (int i = 0; i < CTRL_OPEN_LUA_SLOTS; ++i)
        if (ctrlLuaConfig.runState[i] == 1) mask |= (uint8_t)(1u << i);
    *state = mask;
    return 0;
}

int GetCNCChuckType(int16_t *type)
{
    *type = chuckType;
    return 0;
}

int SetCNCChuckType(int16_t type)
{
    // The same value that SetCNCConfig stores from a script, so the later of the two writers wins.
    chuckType = type;
    return 0;
}
