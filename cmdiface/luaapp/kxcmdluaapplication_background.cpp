// Background programs: creating, pausing, resuming and deleting them by name,
// their pause and delete points, the shared user variables, control of the
// main program, a plain sleep, and IO through the background copies of the
// controller's IO buffers.

#include <stdio.h>
#include <string.h>

#include <type_traits>

#include "basetools/progpath.h"
#include "basetools/sharedword.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcbackgroundlua.h"
#include "cmdiface/taskmodules/jtccontroller.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmciooperation.h"

namespace {

constexpr int kCodeRange = 4;
// A pause asked while a jog runs: it would hold no jog.
constexpr int kCodeJogRuns = 14;
constexpr int kCodeBgRunning = 155;
constexpr int kCodeBgNoSlot = 159;
constexpr int kCodeBgNotRunning = 156;
constexpr int kCodeBgNotPaused = 157;
constexpr int kCodeBgUnknown = 158;
constexpr int kCodeIONumber = 75;

constexpr unsigned int kPausePollUs = 100000;
constexpr unsigned int kSleepPieceUs = 1000000000u;  // well inside the sleep's range

bool hasControlCharacter(const char *text, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7f) return true;
    return false;
}

// A background program is a file of the background folder itself.
bool plainProgramName(const char *name, size_t len)
{
    return strlen(name) == len && !hasControlCharacter(name, len) && strchr(name, '/') == nullptr &&
           strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The main program is any program of the program folder, sub-folders too.
bool mainProgramName(const char *name, size_t len)
{
    if (len == 0 || strlen(name) != len || hasControlCharacter(name, len)) return false;
    char path[512];
    const int n = snprintf(path, sizeof path, "%s%s", PROGRAM_FOLDER, name);
    return n > 0 && (size_t)n < sizeof path && ProgramPathLeaf(path) != nullptr;
}

int slotNamed(const char *name)
{
    int found = -1;
    pthread_mutex_lock(&bg_thread_name_mutex);
    for (int i = 0; i < MAX_THREADS && found < 0; ++i)
        if (strncmp(bg_thread_state[i].name, name, sizeof bg_thread_state[i].name) == 0) found = i;
    pthread_mutex_unlock(&bg_thread_name_mutex);
    return found;
}

// ---- IO through the background buffers ----
// The flag is set for the whole call and cleared on every way out. A raise
// jumps past any cleanup, so each check clears it before it raises.

void bgBegin(lua_State *L, int count)
{
    jmcSetBackGroundSemFlag(1);
    if (lua_gettop(L) != count) {
        jmcSetBackGroundSemFlag(0);
        luaRaiseCode(L, 3);
    }
    for (int pos = 1; pos <= count; ++pos) {
        if (lua_isnumber(L, pos)) continue;
        jmcSetBackGroundSemFlag(0);
        luaL_checknumber(L, pos);  // the runtime's argument error
    }
}

void bgRaise(lua_State *L, int code)
{
    jmcSetBackGroundSemFlag(0);
    luaRaiseCode(L, code);
}

// Digital and analog outputs alike: number, value, the background flag.
template <typename Value>
int bgSetOutput(lua_State *L, int (*out)(int, int, Value, int, int))
{
    bgBegin(L, 2);
    const int no = (int)lua_tointeger(L, 1);
    const Value value = std::is_same<Value, float>::value ? (Value)lua_tonumber(L, 2) : (Value)lua_tointeger(L, 2);
    const int rc = out(1, no, value, 0, 0);
    if (rc == -1) bgRaise(L, kCodeIONumber);
    if (rc == -2) bgRaise(L, kCodeRange);
    lua_pushnumber(L, 1);
    jmcSetBackGroundSemFlag(0);
    return 1;
}

int bgGetDigital(lua_State *L, int (*in)(int, int, uint8_t *, int))
{
    bgBegin(L, 1);
    uint8_t value = 0;
    if (in(1, (int)lua_tointeger(L, 1), &value, 0) == -1) bgRaise(L, kCodeIONumber);
    luaResultBegin();
    luaResultAppend("%d", value);
    lua_pushnumber(L, value);
    jmcSetBackGroundSemFlag(0);
    return 1;
}

// Raw 0..4095 as a percentage.
int bgGetAnalog(lua_State *L, int (*in)(int, int, uint16_t *, int))
{
    bgBegin(L, 1);
    uint16_t raw = 0;
    if (in(1, (int)lua_tointeger(L, 1), &raw, 0) == -1) bgRaise(L, kCodeIONumber);
    const float percent = (float)raw * 100.0f / 4095.0f;
    luaResultBegin();
    luaResultAppend("%f", percent);
    lua_pushnumber(L, percent);
    jmcSetBackGroundSemFlag(0);
    return 1;
}

}  // namespace

int BackgroundLuaOp(lua_State *L)
{
    luaAppCheckCount(L, 2);
    size_t len = 0;
    const char *name = luaL_checklstring(L, 1, &len);
    const int8_t op = (int8_t)luaL_checkinteger(L, 2);
    // The name becomes paths of the background folder, also of a file removed
    // on delete: it may not lead out of the folder.
    if (!plainProgramName(name, len)) luaRaiseCode(L, kCodeRange);
    int rc = 0;
    switch (op) {
    case 1:
        rc = jtcBgLuaCreat(name);
        if (rc == -1) luaRaiseCode(L, kCodeBgRunning);
        if (rc == -2) luaRaiseCode(L, kCodeBgNoSlot);
        break;
    case 2:
        if (jtcBgLuaPause(name) < 0) luaRaiseCode(L, kCodeBgNotRunning);
        break;
    case 3:
        if (jtcBgLuaResume(name) < 0) luaRaiseCode(L, kCodeBgNotPaused);
        break;
    case 4:
        if (jtcBgLuaDelete(name) < 0) luaRaiseCode(L, kCodeBgUnknown);
        break;
    default:
        break;
    }
    return luaAppSetterDone(L);
}

int GetBackgroundThreadState(lua_State *L)
{
    char names[MAX_THREADS][sizeof bg_thread_state[0].name];
    uint8_t states[MAX_THREADS];
    pthread_mutex_lock(&bg_thread_name_mutex);
    for (int i = 0; i < MAX_THREADS; ++i) {
        memset(names[i], 0, sizeof names[i]);
        strncpy(names[i], bg_thread_state[i].name, sizeof names[i] - 1);
        states[i] = (uint8_t)SharedLoad(bg_thread_state[i].state);
    }
    pthread_mutex_unlock(&bg_thread_name_mutex);
    luaResultBegin();
    for (int i = 0; i < MAX_THREADS; ++i) {
        luaResultAppend(i == 0 ? "%s,%d" : ",%s,%d", names[i], states[i]);
        lua_pushstring(L, names[i]);
        lua_pushnumber(L, states[i]);
    }
    return 2 * MAX_THREADS;
}

// The table holds 128 values: an index past it is refused, not wrapped.
int GetUserVal(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const uint32_t index = luaAppCheckUnsigned(L, 1);
    if (index >= USER_VAR_SIZE) luaRaiseCode(L, kCodeRange);
    const float value = jtcReadUserVar((int)index);
    luaResultBegin();
    luaResultAppend("%f", value);
    lua_pushnumber(L, value);
    return 1;
}

int SetUserVal(lua_State *L)
{
    luaAppCheckCount(L, 2);
    const uint32_t index = luaAppCheckUnsigned(L, 1);
    const float value = (float)luaL_checknumber(L, 2);
    if (index >= USER_VAR_SIZE || jtcWriteUserVar((int)index, value) != 0) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int MainLuaOP(lua_State *L)
{
    const int count = lua_gettop(L);
    if (count != 1 && count != 2) luaRaiseCode(L, 3);
    const int op = luaAppCheckInt(L, 1);
    switch (op) {
    case 1: {
        size_t len = 0;
        const char *name = luaL_checklstring(L, 2, &len);
        // Running a program of the folder is the job, leaving it is not.
        if (!mainProgramName(name, len) || jtcProgramRun(name) != 0) luaRaiseCode(L, kCodeRange);
        break;
    }
    case 2:
        // Left standing beside a jog, the pause would hold the next move.
        if (jmcClientPause() != 0) luaRaiseCode(L, kCodeJogRuns);
        jtcStopDeviceMotion(0);
        break;
    case 3:
        jmcResume();
        jtcResumeDeviceMotion();
        break;
    case 4:
        jtcQueueInstCommand(INST_CMD_STOP, "STOP");
        break;
    default:
        break;
    }
    return luaAppSetterDone(L);
}

// Whole milliseconds on the monotonic clock; a negative time sleeps 0.
int DelayMS(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const lua_Integer ms = luaL_checkinteger(L, 1);
    unsigned long long us = ms > 0 ? (unsigned long long)ms * 1000ull : 0;
    while (us > 0) {
        const unsigned int piece = us > kSleepPieceUs ? kSleepPieceUs : (unsigned int)us;
        luaSleepUs(L, piece);
        us -= piece;
    }
    return luaAppSetterDone(L);
}

// Pause point of a background program: returns once its slot is not paused.
int BackgroundLuaPause(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const int slot = slotNamed(luaL_checkstring(L, 1));
    while (slot >= 0 && SharedLoad(bg_thread_state[slot].state) == PAUSED) luaSleepUs(L, kPausePollUs);
    return luaAppSetterDone(L);
}

// Delete point: 1 once deletion was asked for (the slot then is free), else 0.
int BackgroundLuaDelete(lua_State *L)
{
    luaAppCheckCount(L, 1);
    const char *name = luaL_checkstring(L, 1);
    int freed = 0;
    pthread_mutex_lock(&bg_thread_name_mutex);
    for (int i = 0; i < MAX_THREADS && !freed; ++i) {
        BACKGROUND_THREAD_STATE &slot = bg_thread_state[i];
        if (SharedLoad(slot.state) != STOPPED || strncmp(slot.name, name, sizeof slot.name) != 0) continue;
        memset(slot.name, 0, sizeof slot.name);
        freed = 1;
    }
    pthread_mutex_unlock(&bg_thread_name_mutex);
    lua_pushnumber(L, freed);
    return 1;
}

int BGSetDO(lua_State *L) { return bgSetOutput<uint8_t>(L, jmcDout); }

int BGSetToolDO(lua_State *L) { return bgSetOutput<uint8_t>(L, jmcAxleDout); }

int BGGetDI(lua_State *L) { return bgGetDigital(L, jmcDin); }

int BGGetToolDI(lua_State *L) { return bgGetDigital(L, jmcAxleDin); }

int BGSetAO(lua_State *L) { return bgSetOutput<float>(L, jmcAout); }

int BGSetToolAO(lua_State *L) { return bgSetOutput<float>(L, jmcAxleAout); }

int BGGetAI(lua_State *L) { return bgGetAnalog(L, jmcAin); }

int BGGetToolAI(lua_State *L) { return bgGetAnalog(L, jmcAxleAin); }
