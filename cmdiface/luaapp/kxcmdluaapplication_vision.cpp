// Vision sensor built-ins: the camera's address, loading and unloading the
// vision driver thread, trigger texts to the camera, approach and retreat
// poses above a pick pose, and object positions handed to conveyor tracking.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_cell.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "peridrv/jdevvisionsensor.h"

// Gives scripts control of the vision driver thread and turns their numbers into poses.
// vs_driver_load_flag ties loading to unloading: it becomes 1 only after the thread has started
// and a connection is reported, a load is refused while it is 1, and an unload is refused unless
// it is. VisionSensorIPConfig writes the address and port to the configuration and does not touch
// a running driver. The two pick functions share pickPose, which returns the computed pose to the
// script, while GetVisionObjPos passes its pose on to conveyor tracking.
uint8_t vs_driver_load_flag = 0;

namespace {

constexpr int kCodeRange = 4;
// Raised for a protocol other than 1 as well as for a driver that is already loaded.
constexpr int kCodeLoaded = 16;
constexpr int kCodeNotLoaded = 17;
constexpr int kCodeNoConnection = 19;
constexpr unsigned kConnectWaitUs = 1000 * 1000;
// At one poll per millisecond this allows 2000 looks at the thread.
constexpr unsigned kThreadEndWaitUs = 2000 * 1000;
constexpr unsigned kPollUs = 1000;
constexpr size_t kTriggerMax = 29;
const char kSection[] = "VisionSensor";

// The address goes into a line of the configuration file: only printable
// text, so that no later load reads lines it did not write.
bool addressIsText(const char *text, size_t len)
{
    // A Lua string may contain zero bytes; strlen then stops short of len and the text is refused.
    if (text == nullptr || strlen(text) != len) return false;
    for (size_t i = 0; i < len; i++) {
        // Unsigned, because with a signed char the bytes from 0x80 up, as in UTF-8 text, would be
        // negative and fall below 0x20. Such bytes pass, and so does an empty text.
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// x, y, z, a, b, c from argument `first` on.
ROBCARTPOS poseArgs(lua_State *L, int first, bool strict)
{
    ROBCARTPOS p;
    memset(&p, 0, sizeof p);
    // The pointer table fixes the argument order: with first = 2, x comes from argument 2 and c
    // from argument 7.
    float *fields[6] = {&p.x, &p.y, &p.z, &p.a, &p.b, &p.c};
    for (int i = 0; i < 6; i++)
        *fields[i] = (float)(strict ? luaL_checknumber(L, first + i) : luaAppNumber(L, first + i));
    return p;
}

// Arguments 1 to 6 are the pick pose, 7 a length and 8 an angle. They are read before the wait, so
// a strict call refuses a value that is not a number without waiting. compute delivers its pose
// through the last pointer.
int pickPose(lua_State *L, bool strict, int (*compute)(ROBCARTPOS, double, double, int, ROBCARTPOS *))
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 8);
    const ROBCARTPOS pick = poseArgs(L, 1, strict);
    const double zlength = strict ? luaL_checknumber(L, 7) : luaAppNumber(L, 7);
    const double zangle = strict ? luaL_checknumber(L, 8) : luaAppNumber(L, 8);
    luaIdleWait(L);
    ROBCARTPOS out;
    // Gives the pushed pose defined values even in fields that compute leaves unwritten.
    memset(&out, 0, sizeof out);
    compute(pick, zlength, zangle, line, &out);
    return luaAppPushPose(L, out.x, out.y, out.z, out.a, out.b, out.c);
}

}  // namespace

int VisionSensorIPConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    size_t len = 0;
    const char *address = lua_tolstring(L, 1, &len);
    const uint16_t port = (uint16_t)luaAppInt(L, 2);
    // Checked before the first write, so a refused address leaves both saved entries as they were.
    // This also catches the null that lua_tolstring gives for a value that is neither string nor
    // number.
    if (!addressIsText(address, len)) luaRaiseCode(L, kCodeRange);
    char portText[16];
    snprintf(portText, sizeof portText, "%d", port);
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, "VS_IP", address);
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, "VS_PORT", portText);
    return luaAppSetterDone(L);
}

int LoadVisionSensorDriver(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const uint8_t protocol = (uint8_t)luaAppInt(L, 1);
    char idText[8];
    snprintf(idText, sizeof idText, "%d", protocol);
    // Saved ahead of the checks below, so the id is written even when the load is then refused.
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, "VS_PROTOCOL_ID", idText);
    if (vs_driver_load_flag == 1 || protocol != 1) luaRaiseCode(L, kCodeLoaded);
    if (VisionSensorDriverStart() != 0) {
        printf("create vs driver thread error\n");
        luaRaiseCode(L, kCodeNoConnection);
    }
    // The new thread gets one second to connect; after that the state is read once, not polled.
    luaSleepUs(L, kConnectWaitUs);
    uint8_t state = 0;
    jexhGetVSConnectionState(&state);
    if (state != 1) luaRaiseCode(L, kCodeNoConnection);
    vs_driver_load_flag = 1;
    return luaAppSetterDone(L);
}

// Closing the connection ends the driver thread's receive; the unload waits
// (at most 2 s) until the thread has left.
int UnloadVisionSensorDriver(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    // One argument is required, though its value is not read.
    luaAppCheckCount(L, 1);
    if (vs_driver_load_flag != 1) luaRaiseCode(L, kCodeNotLoaded);
    jexhCloseVSConSocket();
    jexhSetVSConnectionState(0);
    for (unsigned waited = 0; VisionSensorDriverRunning() && waited < kThreadEndWaitUs; waited += kPollUs)
        luaSleepUs(L, kPollUs);
    vs_driver_load_flag = 0;
    return luaAppSetterDone(L);
}

int CameraTrigger(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const uint8_t mode = (uint8_t)luaAppInt(L, 1);
    size_t len = 0;
    const char *text = lua_tolstring(L, 2, &len);
    // 29 bytes fit and 30 are refused, which keeps the last byte of trigger as its terminator. A
    // value that is neither string nor number is not refused but leaves the trigger empty.
    if (text != nullptr && len > kTriggerMax) luaRaiseCode(L, kCodeRange);
    char trigger[kTriggerMax + 1];
    memset(trigger, 0, sizeof trigger);
    if (text != nullptr) memcpy(trigger, text, len);
    jexhvsCameraTrigger(mode, trigger);
    return luaAppSetterDone(L);
}

int ComputePrePick(lua_State *L) { return pickPose(L, true, jmcComputePrepickPoint); }

// Reads its numbers through luaAppNumber, where ComputePrePick uses luaL_checknumber.
int ComputePostPick(lua_State *L) { return pickPose(L, false, jmcComputePostpickPoint); }

// Argument 1 is the type, 2 to 7 the pose. Only the answer -1 is raised as an error.
int GetVisionObjPos(lua_State *L)
{
    const int line = luaAppLine(L, LUAAPP_LINE_HANDED_ON);
    luaAppCheckCount(L, 7);
    const uint8_t type = (uint8_t)luaAppInt(L, 1);
    const ROBCARTPOS pose = poseArgs(L, 2, false);
    luaIdleWait(L);
    if (jmcGetVisionObjPos(type, pose, line) == -1) luaRaiseCode(L, kCodeRange);
    return luaAppSetterDone(L);
}
