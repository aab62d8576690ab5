// CNC machine-tool built-ins: setters change one field of the control frame
// the device HAL keeps and sends to the CNC bridge; getters read the HAL's
// copy of the bridge's last state frame; two waits poll that copy.

#include <stdint.h>
#include <string.h>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/jdevCNCDrv.h"

namespace {

constexpr int kCodeRange = 4;
constexpr int kCodeNotConnected = 165;
constexpr int kCodeWaitTimeout = 166;
constexpr unsigned kWaitStepUs = 500 * 1000;
constexpr int kWaitStepMs = 500;

FOCAS_SYS_STATE readState(int16_t manufacturer)
{
    FOCAS_SYS_STATE s;
    memset(&s, 0, sizeof s);
    jcmGetCNCStatus(manufacturer, &s);
    return s;
}

// Setters look at the link with manufacturer 1 whatever the frame holds.
int cncSetter(lua_State *L, int (*set)(int16_t, int16_t), int16_t value)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    if (readState(1).com_state != 0) luaRaiseCode(L, kCodeNotConnected);
    set(jcmCNCGetmanufacturer(), value);
    return luaAppSetterDone(L);
}

int cncGetter(lua_State *L, int16_t FOCAS_SYS_STATE::*field)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    const FOCAS_SYS_STATE s = readState(jcmCNCGetmanufacturer());
    if (s.com_state != 0) luaRaiseCode(L, kCodeNotConnected);
    lua_pushnumber(L, s.*field);
    return 1;
}

// Waits until the watched field equals the state asked for. Ends also when
// the program is stopped: by the stop state (stops from outside, reduced
// mode) or by the program's stop flag (the pendant's stop).
int cncWait(lua_State *L, int16_t FOCAS_SYS_STATE::*field)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 3);
    const uint8_t state = luaAppCheckByte(L, 1);
    const int32_t timeout = (int32_t)luaAppCheckInt(L, 2);
    const uint8_t strategy = luaAppCheckByte(L, 3);
    if (state > 1 || timeout == 0 || timeout < -1 || strategy > 1) luaRaiseCode(L, kCodeRange);
    const int32_t allowed = timeout / kWaitStepMs;
    const int16_t manufacturer = jcmCNCGetmanufacturer();
    int32_t cycles = 0;
    const uint32_t stops = jciLuaStopCount();
    for (;;) {
        if (readState(manufacturer).*field == state) break;
        luaSleepUs(L, kWaitStepUs);
        ++cycles;
        if (timeout != -1 && cycles > allowed) {
            if (strategy == 1) break;
            luaRaiseCode(L, kCodeWaitTimeout);
        }
        uint8_t stopState = 0;
        jciGetStopState(&stopState);
        if (stopState == 1 || jciLuaStopSince(stops)) break;
    }
    lua_pushnumber(L, 1);
    return 1;
}

}  // namespace

int CNCWorkStart(lua_State *L) { return cncSetter(L, jcmCNCSetOpt, 1); }
int CNCWorkStop(lua_State *L) { return cncSetter(L, jcmCNCSetOpt, 0); }
int CNCDoorOpen(lua_State *L) { return cncSetter(L, jcmCNCSetDoor, 1); }
int CNCDoorClose(lua_State *L) { return cncSetter(L, jcmCNCSetDoor, 0); }
int CNCChuckFastening(lua_State *L) { return cncSetter(L, jcmCNCSetChuck, 1); }
int CNCChuckOpen(lua_State *L) { return cncSetter(L, jcmCNCSetChuck, 0); }
int CNCSetEmergencyOn(lua_State *L) { return cncSetter(L, jcmCNCSetEmerg, 0); }
int CNCSetEmergencyOff(lua_State *L) { return cncSetter(L, jcmCNCSetEmerg, 1); }

int CNCGetRunningState(lua_State *L) { return cncGetter(L, &FOCAS_SYS_STATE::run_state); }
int CNCGetEmergencyState(lua_State *L) { return cncGetter(L, &FOCAS_SYS_STATE::emergency_state); }
int CNCGetWarningState(lua_State *L) { return cncGetter(L, &FOCAS_SYS_STATE::alarm_state); }
int CNCGetDoorState(lua_State *L) { return cncGetter(L, &FOCAS_SYS_STATE::door_state); }
int CNCGetChuckState(lua_State *L) { return cncGetter(L, &FOCAS_SYS_STATE::axis4_state); }

int CNCGetStatus(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    const FOCAS_SYS_STATE s = readState(jcmCNCGetmanufacturer());
    const int values[9] = {s.device_manucfactor, s.com_state, s.CNC_type[0], s.CNC_type[1], s.run_state,
                           s.emergency_state,    s.alarm_state, s.door_state, s.axis4_state};
    for (int v : values) lua_pushnumber(L, (uint8_t)v);
    return 9;
}

int CNCWaitRunningState(lua_State *L) { return cncWait(L, &FOCAS_SYS_STATE::run_state); }
int CNCWaitChuckState(lua_State *L) { return cncWait(L, &FOCAS_SYS_STATE::axis4_state); }
