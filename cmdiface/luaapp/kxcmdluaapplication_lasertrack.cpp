// Laser seam tracking: the sensor's laser, the seam search, tracking and
// recording, posture adjustment, the tracking settings and the replay of a
// recorded seam. The arc controller forwards the requests to the driver.

#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_laser.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldsensor.h"
#include "motionctl/welding/jmcweldtrackcmd.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeNoLink = 19;
constexpr int kCodeTrackExAxis = 35;
constexpr int kCodeSearchStart = 83;
constexpr int kCodeSearchFailed = 84;
constexpr int kCodeSearchEnd = 85;
constexpr int kCodeReplayQueue = 64;
constexpr int kCodeReplayNoSeam = 97;
constexpr int kCodeReplayLimits = 32;

constexpr unsigned char kSearchFound = 1;
constexpr unsigned char kSearchFailed = 2;

// Raises the code mapped to a refusal of the arc controller (-1, -2, -3).
void raiseMapped(lua_State *L, int result, int minus1, int minus2 = kCodeRange, int minus3 = kCodeRange)
{
    if (result == -1) luaRaiseCode(L, minus1);
    if (result == -2) luaRaiseCode(L, minus2);
    if (result == -3) luaRaiseCode(L, minus3);
}

int laserSwitch(lua_State *L, uint8_t weld, unsigned char on, int line)
{
    luaIdleWait(L);
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNoLink);
    const int result = jmcWeldTrackingLaserOnOff(weld, on, line);
    luaSleepUs(L, 25000);
    raiseMapped(L, result, kCodeRange);
    return luaAppSetterDone(L);
}

VECT vectorAt(lua_State *L, int pos)
{
    return VECT{luaAppNumber(L, pos), luaAppNumber(L, pos + 1), luaAppNumber(L, pos + 2)};
}

}  // namespace

int LaserTrackingLaserOn(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    return laserSwitch(L, (uint8_t)luaAppInt(L, 1), 1, line);
}

int LaserTrackingLaserOff(lua_State *L) { return laserSwitch(L, 0, 0, luaAppLine(L, LUAAPP_LINE_HANDED_ON)); }

int LaserTrackingTrackOn(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    luaAppLaserSensorReady(L, LASER_READY_STRICT, kCodeNoLink);
    const int frame = luaAppInt(L, 1);
    luaIdleWait(L);
    raiseMapped(L, jmcWeldTrackingTrackOnOff(1, frame, line), kCodeRange, kCodeTrackExAxis);
    return luaAppSetterDone(L);
}

int LaserTrackingTrackOff(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaIdleWait(L);
    raiseMapped(L, jmcWeldTrackingTrackOnOff(0, 0, line), kCodeRange, kCodeTrackExAxis);
    return luaAppSetterDone(L);
}

int LaserTrackingSearchStart(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 8);
    luaAppLaserSensorReady(L, LASER_READY_STRICT, kCodeNoLink);
    SEARCH_PARA search;
    memset(&search, 0, sizeof search);
    search.direction = luaAppCheckByte(L, 1);
    search.directPoint.x = luaL_checknumber(L, 2);
    search.directPoint.y = luaL_checknumber(L, 3);
    search.directPoint.z = luaL_checknumber(L, 4);
    search.velocity = luaAppCheckUnsigned(L, 5);
    search.distance = luaAppCheckInt(L, 6);
    search.maxTime = luaAppCheckInt(L, 7);
    const int frame = luaAppCheckInt(L, 8);
    luaIdleWait(L);
    raiseMapped(L, jmcWeldTrackingSearchStartEnd(1, search, frame, line), kCodeRange, kCodeSearchStart);
    return luaAppSetterDone(L);
}

// Waits for the seam search's result and switches the search off. With no
// search under way there is nothing to wait for: the search is switched off
// at once. No time-out: a running search ends by its own time limit in the
// arc controller, or by a stop of the arm requested while this waits, which
// switches the search off and raises 14. The search stops the arm itself
// when it finds the seam, after it stored the result: the stop count is read
// before the status, so that this stop is never taken for an outside one.
int LaserTrackingSearchStop(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    const uint32_t begin = luaWaitBegin();
    bool stopped = false;
    for (;;) {
        const bool stopSeen = luaStopSince(begin);
        const unsigned char status = jmcWeldTrackingSearchStatus();
        if (status == kSearchFound) break;
        if (stopSeen) {
            stopped = true;
            break;
        }
        if (status == kSearchFailed) luaRaiseCode(L, kCodeSearchFailed);
        if (!jmcWeldTrackingSearchStarted()) break;
        if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
        luaSleepUs(L, 10000);
    }
    SEARCH_PARA none;
    memset(&none, 0, sizeof none);
    raiseMapped(L, jmcWeldTrackingSearchStartEnd(0, none, 0, line), kCodeRange, kCodeSearchEnd);
    if (stopped) luaRaiseStopped(L);
    return luaAppSetterDone(L);
}

int LaserTrackMaxDiffSet(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    raiseMapped(L, jmcSetWeldTrackMaxPosDiff(luaAppNumber(L, 1)), kCodeRange);
    return luaAppSetterDone(L);
}

int SeamTrackingSetSensitivity(lua_State *L)
{
    luaAppCheckCount(L, 3);
    const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2), z = luaL_checknumber(L, 3);
    raiseMapped(L, jmcSetWeldTrackSensitivity(x, y, z), kCodeRange);
    return 0;
}

int PostureAdjustOn(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 17);
    const VECT posture1 = vectorAt(L, 2), posture2 = vectorAt(L, 5), posture3 = vectorAt(L, 8);
    const int time = luaAppInt(L, 11);
    POSTURE_ADJUST_DISTANCE distance;
    memset(&distance, 0, sizeof distance);
    distance.startToP1 = luaAppNumber(L, 12);
    distance.p1Type = (uint8_t)luaAppInt(L, 13);
    distance.p1ToP2 = luaAppNumber(L, 14);
    distance.p2ToP3 = luaAppNumber(L, 15);
    distance.p3ToP4 = luaAppNumber(L, 16);
    distance.p4ToP1 = luaAppNumber(L, 17);
    luaIdleWait(L);
    raiseMapped(L, jmcPostureAdjustOnOff(1, posture1, posture2, posture3, time, distance, line), kCodeRange);
    return luaAppSetterDone(L);
}

int PostureAdjustOff(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 1);
    luaIdleWait(L);
    const VECT zero = {0, 0, 0};
    POSTURE_ADJUST_DISTANCE distance;
    memset(&distance, 0, sizeof distance);
    raiseMapped(L, jmcPostureAdjustOnOff(0, zero, zero, zero, 1000, distance, line), kCodeRange);
    return luaAppSetterDone(L);
}

int LaserSensorRecord(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 7);
    const uint8_t status = luaAppCheckByte(L, 1);
    POS_SENSOR_DELAYPARA delay;
    memset(&delay, 0, sizeof delay);
    delay.delayMode = luaAppCheckByte(L, 2);
    delay.delayTime = luaAppCheckInt(L, 3);
    delay.delayDisExAxisNum = luaAppCheckByte(L, 4);
    delay.delayDis = (float)luaL_checknumber(L, 5);
    delay.sensitivePara = (float)luaL_checknumber(L, 6);
    const double speed = luaL_checknumber(L, 7);
    luaAppLaserSensorReady(L, LASER_READY_STRICT, kCodeNoLink);
    luaIdleWait(L);
    raiseMapped(L, jmcLaserSensorRecordOnOff(status, delay, speed, line), kCodeRange);
    return luaAppSetterDone(L);
}

int SetLaserSensorUsage(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    raiseMapped(L, jmcSetLaserSensorUsage((uint8_t)luaAppInt(L, 1)), kCodeRange);
    return luaAppSetterDone(L);
}

int MoveLTR(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppMoveGates(L, nullptr);
    luaAppCheckCount(L, 0);
    luaAppLaserSensorReady(L, LASER_READY_STRICT, kCodeNoLink);
    luaIdleWait(L);
    const int result = jmcMoveLTR(line);
    luaSleepUs(L, 1000);
    raiseMapped(L, result, kCodeReplayQueue, kCodeReplayNoSeam, kCodeReplayLimits);
    return luaAppSetterDone(L);
}
