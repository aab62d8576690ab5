/*
 * Gives Lua bindings their shared steps: reading arguments from the Lua stack, running checks
 * before a move, waiting on motion state and returning a result. Argument readers either convert
 * leniently or raise a Lua error. The waits poll the motion side, sleeping between tests, and
 * raise code 14 if an error is present while they are still waiting.
 */
#include "cmdiface/luaapp/kxcmdluaapplication.h"

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

constexpr int kCodeCount = 3;
constexpr int kCodeWaitError = 14;

}  // namespace

int luaAppLine(lua_State *L, LuaAppLineForm form)
{
    const int line = CurrentLine(L);
    if (form == LUAAPP_LINE_SET_FIRST) jmcSetLineNumber(line);
    return line;
}

void luaAppCheckCount(lua_State *L, int expected)
{
    if (lua_gettop(L) != expected) luaRaiseCode(L, kCodeCount);
}

// With a null flag pointer, a value that cannot convert reads as 0 and raises nothing.
lua_Number luaAppNumber(lua_State *L, int pos) { return lua_tonumberx(L, pos, nullptr); }

int luaAppInt(lua_State *L, int pos) { return luaNumberToInt(luaAppNumber(L, pos)); }

int luaAppCheckInt(lua_State *L, int pos) { return (int)luaL_checkinteger(L, pos); }

// The cast keeps the low 8 bits, so 300 arrives as 44; range checks belong to the caller.
uint8_t luaAppCheckByte(lua_State *L, int pos) { return (uint8_t)luaL_checkunsigned(L, pos); }

uint16_t luaAppCheckWord(lua_State *L, int pos) { return (uint16_t)luaL_checkunsigned(L, pos); }

uint32_t luaAppCheckUnsigned(lua_State *L, int pos) { return (uint32_t)luaL_checkunsigned(L, pos); }

lua_Number luaAppTableNumber(lua_State *L, int pos, int k)
{
    // Fixed before the key is pushed, since a relative index such as -1 would then point at the
    // key.
    const int table = lua_absindex(L, pos);
    lua_pushnumber(L, k);
    lua_gettable(L, table);
    const lua_Number value = luaL_checknumber(L, -1);
    lua_pop(L, 1);
    return value;
}

bool luaAppJogCycleGuard(lua_State *L)
{
    if (!jmcJogCycleRuns()) return false;
    luamotion::jogCycleResult(L);
    return true;
}

void luaAppMoveGates(lua_State *L, const char *entryText)
{
    luamotion::gates(L, entryText, false);
    luamotion::motionIssueGate(L);
    luaAppJogCycleGuard(L);
}

// Both conditions must hold in the same pass. If they already do, errors are not looked at.
void luaAppQueueWait(lua_State *L)
{
    while (!(jmcCmdQueueIsFree() && jmcNextMotionIsFree())) {
        if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
        luaSleepUs(L, 1000);
    }
}

bool luaAppLeaveWithoutAction(void) { return jmcDragState() || GetLuaState() != 0; }

void luaAppCompletionWait(lua_State *L, bool (*done)(void), bool endOnStop)
{
    // Taken before the first test, so only stops after entry can end the wait.
    const uint32_t stops = jciLuaStopCount();
    for (;;) {
        // Tested first, so completion wins over a stop or an error seen in the same pass.
        if (done()) return;
        if (endOnStop && jciLuaStopSince(stops)) return;
        if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
        luaSleepUs(L, 10000);
    }
}

int luaAppSetterDone(lua_State *L)
{
    lua_pushnumber(L, 1);
    return 1;
}

bool luaAppHasControlCharacter(const char *text, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7f) return true;
    return false;
}
