// Wire search: switching it on and off, waiting for each touch and keeping
// the touched point under its name, and the work-piece offsets computed from
// reference and result points. A result point RESn touched with the offset
// wanted shifts the next linear moves by RESn - REFn.

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldsearch.h"

uint8_t s_WireSearchRefPos = 0;

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeMethodFailed = 25;
constexpr unsigned kPollUs = 10000;
constexpr int kPoints = 6;
// Each point name of an offset computation fits a field of 10 characters.
constexpr size_t kLongestName = 9;
constexpr char kEmptyEntry[] = "#";

enum SearchDone : uint8_t { SEARCH_RUNNING = 0, SEARCH_TOUCHED = 1, SEARCH_FAILED = 2 };

void setOffsetState(uint8_t offsetFlag, uint8_t refPos)
{
    s_WireSearchOffsetFlag = offsetFlag;
    s_WireSearchRefPos = refPos;
    for (double &v : s_WireSearchOffset) v = 0;
}

WIRESEARCH_PARA readParams(lua_State *L, bool strict)
{
    WIRESEARCH_PARA p;
    memset(&p, 0, sizeof p);
    if (strict) {
        p.searchVelocity = (float)luaL_checknumber(L, 2);
        p.searchDistance = luaAppCheckInt(L, 3);
        p.autoBackFlag = luaAppCheckByte(L, 4);
        p.autoBackVelocity = (float)luaL_checknumber(L, 5);
        p.autoBackDistance = luaAppCheckInt(L, 6);
    } else {
        p.searchVelocity = (float)luaAppNumber(L, 2);
        p.searchDistance = luaAppInt(L, 3);
        p.autoBackFlag = (uint8_t)luaAppInt(L, 4);
        p.autoBackVelocity = (float)luaAppNumber(L, 5);
        p.autoBackDistance = luaAppInt(L, 6);
    }
    return p;
}

bool armIdle(void) { return jmcCmdQueueIsFree() && (jmcIdelState() || jmcDragState()) && jmcExAxisIdelState(); }

// The reference point of a result point RESn is REFn; any other name has
// the empty reference name.
void referenceName(const char *name, char *ref, size_t size)
{
    ref[0] = '\0';
    char candidate[16];
    for (int n = 0; n < 100; ++n) {
        snprintf(candidate, sizeof candidate, "RES%d", n);
        if (strcmp(name, candidate) == 0) {
            snprintf(ref, size, "REF%d", n);
            return;
        }
    }
}

// Waits for the touch. Returns the touched pose (true), or false when the
// wait ends quietly (a program stop since it began, unknown search error);
// raises otherwise. The search's own stop of the arm at the touch is no
// program stop: it does not end the wait.
bool waitForTouch(lua_State *L, ROBCARTPOS *touched)
{
    const uint32_t stops = jciLuaStopCount();
    for (;;) {
        uint8_t done = 0, error = 0;
        jciGetWireSearchState(&done, &error, touched);
        if (done == SEARCH_RUNNING) {
            if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
            luaSleepUs(L, kPollUs);
            if (jciLuaStopSince(stops)) return false;
        } else if (done == SEARCH_TOUCHED) {
            luaSleepUs(L, kPollUs);
            if (armIdle()) return true;
            if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
            luaSleepUs(L, kPollUs);
        } else if (done == SEARCH_FAILED) {
            if (error == 1) luaRaiseCode(L, 32);
            if (error == 2) luaRaiseCode(L, 38);
            if (error == 3) luaRaiseCode(L, 96);
            return false;
        }
    }
}

enum PointLookup { LOOKUP_REFERENCE, LOOKUP_RESULT };

// Fills point from the last row of name, each name in a database session
// of its own. 0, or -1 with the error text in message.
int lookUpPoint(const char *name, PointLookup kind, ROBCARTPOS *point, char *message, size_t size)
{
    sqlite3 *db = luaAppPointDbOpen(kind == LOOKUP_REFERENCE, message, size);
    if (db == nullptr) return -1;
    Write_Log(LOG_INFO, kind == LOOKUP_REFERENCE ? "sqlite3 ref varName %s" : "sqlite3 res varName %s", name);
    double v[6] = {0, 0, 0, 0, 0, 0};
    const int rc = luaAppPointDbFind(db, name, v, message, size);
    sqlite3_close(db);
    if (rc != 0) return -1;
    point->x = (float)v[0];
    point->y = (float)v[1];
    point->z = (float)v[2];
    point->a = (float)v[3];
    point->b = (float)v[4];
    point->c = (float)v[5];
    return 0;
}

}  // namespace

int WireSearchStart(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 7);
    const uint8_t refPos = luaAppCheckByte(L, 1);
    const WIRESEARCH_PARA p = readParams(L, true);
    const uint8_t offsetFlag = luaAppCheckByte(L, 7);
    luaIdleWait(L);
    const int rc = jmcWireSearchStartEnd(1, refPos, offsetFlag, p, line);
    // Armed whatever the controller answered.
    setOffsetState(offsetFlag, refPos);
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int WireSearchEnd(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 7);
    const uint8_t refPos = (uint8_t)luaAppInt(L, 1);
    const WIRESEARCH_PARA p = readParams(L, false);
    const uint8_t offsetFlag = (uint8_t)luaAppInt(L, 7);
    luaIdleWait(L);
    const int rc = jmcWireSearchStartEnd(0, refPos, offsetFlag, p, line);
    setOffsetState(0, 0);
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}

int WireSearchWait(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    ROBCARTPOS touched;
    memset(&touched, 0, sizeof touched);
    if (!waitForTouch(L, &touched)) return luaAppSetterDone(L);

    const int line = CurrentLine(L);
    Write_Log(LOG_INFO, "wswait line=%d", line);
    jmcSetLineNumber(line);

    char message[300];
    sqlite3 *db = luaAppPointDbOpen(true, message, sizeof message);
    if (db == nullptr) return luaL_error(L, "%s", message);
    const double v[6] = {touched.x, touched.y, touched.z, touched.a, touched.b, touched.c};
    Write_Log(LOG_INFO, "%s,%lf,%lf,%lf,%lf,%lf,%lf", name, v[0], v[1], v[2], v[3], v[4], v[5]);
    if (luaAppPointDbInsert(db, name, v, message, sizeof message) != 0) {
        sqlite3_close(db);
        return luaL_error(L, "%s", message);
    }
    if (s_WireSearchRefPos == 0 && s_WireSearchOffsetFlag == 1) {
        char ref[16];
        referenceName(name, ref, sizeof ref);
        Write_Log(LOG_INFO, "sqlite3 ref varName %s", ref);
        double r[6] = {0, 0, 0, 0, 0, 0};
        if (luaAppPointDbFind(db, ref, r, message, sizeof message) != 0) {
            sqlite3_close(db);
            return luaL_error(L, "%s", message);
        }
        for (int k = 0; k < 6; ++k) s_WireSearchOffset[k] = v[k] - r[k];
        Write_Log(LOG_INFO, "wsoffset:%lf,%lf,%lf,%lf,%lf,%lf", v[0], v[1], v[2], r[0], r[1], r[2]);
    }
    sqlite3_close(db);
    return luaAppSetterDone(L);
}

int GetWireSearchOffset(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 14);
    Write_Log(LOG_INFO, "ws 1");
    const uint8_t type = (uint8_t)luaAppCheckInt(L, 1), method = (uint8_t)luaAppCheckInt(L, 2);
    const char *names[2 * kPoints];
    for (int i = 0; i < 2 * kPoints; ++i) names[i] = luaL_checkstring(L, 3 + i);
    // A longer name would be cut to another point's name: refused instead.
    for (const char *n : names)
        if (strlen(n) > kLongestName) luaRaiseCode(L, kCodeRange);
    luaIdleWait(L);
    Write_Log(LOG_INFO, "ws 2");

    ROBCARTPOS points[2 * kPoints];
    memset(points, 0, sizeof points);
    char message[300];
    for (int i = 0; i < 2 * kPoints; ++i) {
        const bool reference = i < kPoints;
        Write_Log(LOG_INFO, reference ? "varName_ref:%s" : "varName_res:%s", names[i]);
        if (strcmp(names[i], kEmptyEntry) == 0) continue;
        if (lookUpPoint(names[i], reference ? LOOKUP_REFERENCE : LOOKUP_RESULT, &points[i], message,
                        sizeof message) != 0)
            return luaL_error(L, "%s", message);
    }
    uint8_t offsetFlag = 0;
    ROBCARTPOS offset;
    memset(&offset, 0, sizeof offset);
    const int rc = jmcGetWireSearchOffset(type, method, points, points + kPoints, &offsetFlag, &offset, line);
    if (rc == -1) luaRaiseCode(L, kCodeRange);
    if (rc == -2) luaRaiseCode(L, kCodeMethodFailed);
    luaResultBegin();
    luaResultAppend("%d,%f,%f,%f,%f,%f,%f", offsetFlag, offset.x, offset.y, offset.z, offset.a, offset.b, offset.c);
    const double values[7] = {(double)offsetFlag, offset.x, offset.y, offset.z, offset.a, offset.b, offset.c};
    for (double value : values) lua_pushnumber(L, value);
    return 7;
}
