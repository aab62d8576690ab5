// Tractor built-ins: a two-wheeled carriage whose left wheel is external
// axis 1 and right wheel axis 2. Both drives are enabled and homed together;
// a move commands both wheels to new positions at once.

#include <math.h>
#include <stdint.h>

#include <initializer_list>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_cell.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeWaitError = 14;
constexpr int kCodeNotActive = 140;
constexpr uint8_t kWheels = 1 | 2;
constexpr double kHalfTrack = 138;
constexpr unsigned kPollUs = 10 * 1000;

void checkWheelsActive(lua_State *L)
{
    uint8_t active = 0;
    jmcGetExternalAxisNum(&active);
    if ((active & kWheels) != kWheels) luaRaiseCode(L, kCodeNotActive);
}

int moveCode(int result)
{
    switch (result) {
    case -1:
    case -2: return kCodeRange;
    case -3: return 41;
    case -4: return 46;
    case -5: return 52;
    case -6: return 106;
    case -7: return 162;
    default: return 0;
    }
}

bool readyForMove(void)
{
    return !jmcExqIsFull() && jmcCmdQueueIsFree() && (jmcIdelState() || jmcDragState()) && jmcExAxisIdelState();
}

// Waits for the controller, then queues the wheels' move by left and right.
// Leaves without moving in drag or while motion issue is blocked.
int moveWheels(lua_State *L, int line, double left, double right, float ovl)
{
    for (;;) {
        if (luaAppLeaveWithoutAction()) return luaAppSetterDone(L);
        if (readyForMove()) break;
        if (jmcGetAllError() != 0) luaRaiseCode(L, kCodeWaitError);
        luaSleepUs(L, kPollUs);
    }
    jmcStart();
    double pos[4] = {0, 0, 0, 0};
    jmcGetExAxisActualPos(pos);
    pos[0] += left;
    pos[1] += right;
    const int code = moveCode(jmcExternalAxisPTP(0, pos, ovl, line));
    if (code != 0) luaRaiseCode(L, code);
    return luaAppSetterDone(L);
}

bool ovlOutside(float ovl) { return ovl <= 0 || ovl > 100; }

}  // namespace

int TractorEnable(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const uint8_t on = luaAppByte(L, 1);
    checkWheelsActive(L);
    luaIdleWait(L);
    const int left = luaAppExAxisEnableCode(jmcExternalAxisEnableDisable(1, on));
    const int right = luaAppExAxisEnableCode(jmcExternalAxisEnableDisable(2, on));
    // Range refusals first, then the servo's, then the UDP driver's.
    for (int code : {kCodeRange, 49, 116})
        if (left == code || right == code) luaRaiseCode(L, code);
    return luaAppSetterDone(L);
}

// A program stop ends the wait of one wheel; the other is homed next.
int TractorHoming(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    for (uint8_t axis : {(uint8_t)1, (uint8_t)2}) {
        luaIdleWait(L);
        switch (jmcExternalAxisOriginSet(axis, 0, 10, 10)) {
        case -1:
        case -2: luaRaiseCode(L, kCodeRange); break;
        case -3: luaRaiseCode(L, 106); break;
        case -4: luaRaiseCode(L, 116); break;
        default: break;
        }
        luaAppExAxisHomingWait(L, axis, true);
    }
    return luaAppSetterDone(L);
}

int TractorMoveL(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppMoveGates(L, nullptr);
    checkWheelsActive(L);
    luaAppCheckCount(L, 2);
    luamotion::refuseNonFinite(L);
    const float distance = luaAppFloat(L, 1), ovl = luaAppFloat(L, 2);
    if (ovlOutside(ovl)) luaRaiseCode(L, kCodeRange);
    return moveWheels(L, line, distance, distance, ovl);
}

// The arc turns by whole degrees: the fraction of the angle is dropped.
int TractorMoveC(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppMoveGates(L, nullptr);
    checkWheelsActive(L);
    luaAppCheckCount(L, 3);
    luamotion::refuseNonFinite(L);
    const float radius = luaAppFloat(L, 1), angle = luaAppFloat(L, 2), ovl = luaAppFloat(L, 3);
    if (ovlOutside(ovl) || angle < -360 || angle > 360 || !(radius > 0)) luaRaiseCode(L, kCodeRange);
    const double k = (double)(int)fabsf(angle) / 180 * 3.141592653589793;
    double left = 0, right = 0;
    if (angle > 0) {
        left = k * (radius + kHalfTrack);
        right = k * (radius - kHalfTrack);
    } else if (angle < 0) {
        left = k * (radius - kHalfTrack);
        right = k * (radius + kHalfTrack);
    }
    return moveWheels(L, line, left, right, ovl);
}
