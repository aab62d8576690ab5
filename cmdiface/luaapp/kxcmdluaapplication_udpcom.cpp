// The auxiliary controller's UDP link: its parameters, kept by the driver and
// saved in the device configuration, loading and unloading the driver, and
// resetting or closing the link.

#include <stdint.h>
#include <stdio.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"

namespace {

// Moves the link's parameters between Lua scripts, the UDP driver and the device configuration,
// and passes driver control calls through. ExtDevSetUDPComParam offers the values to the driver
// first and saves them only once they are accepted, so a refused set does not reach the file.
// ExtDevGetUDPComParam reads back from the driver, not from the file. Load, unload, reset and
// close hand the driver's result to the script as a number.
constexpr int kCodeRange = 4;
// Matches kCodeRange in value only: this is the driver's answer to a refused parameter set, the
// other is the code raised to the script.
constexpr int kDriverRefused = 4;
constexpr const char *kSection = "UDP_CONFIG";

// The fields stand in the order of the driver's parameter lists and of the ten script arguments.
struct UdpParams {
    char ip[32];
    int port;
    int period;
    uint16_t lossPkgTime;
    uint16_t lossPkgNum;
    uint16_t disconnectTime;
    uint8_t reconnectEnable;
    uint16_t reconnectPeriod;
    uint16_t reconnectNum;
    uint8_t selfStartEnable;
};

UdpParams driverParams(void)
{
    UdpParams p = {};
    jexhGetUDPClientComParam(p.ip, &p.port, &p.period, &p.lossPkgTime, &p.lossPkgNum, &p.disconnectTime,
                             &p.reconnectEnable, &p.reconnectPeriod, &p.reconnectNum, &p.selfStartEnable);
    return p;
}

// Takes the address separately because ExtDevSetUDPComParam does not copy the new one into p.ip,
// which holds the driver's former address or nothing. Port and period pass as float, which is
// exact for whole numbers up to 16777216 and so for port 65535.
void saveParams(const char *ip, const UdpParams &p)
{
    const char *file = LUAAPP_DEVICE_CONFIG;
    ConfigWriteEntry(file, kSection, "SELFSTARTENABLE", p.selfStartEnable);
    ConfigWriteString(file, kSection, "UDPIP", ip);
    ConfigWriteEntry(file, kSection, "UDPPORT", (float)p.port);
    ConfigWriteEntry(file, kSection, "UDPPERIOD", (float)p.period);
    ConfigWriteEntry(file, kSection, "LOSSPKGTIME", p.lossPkgTime);
    ConfigWriteEntry(file, kSection, "LOSSPKGNUM", p.lossPkgNum);
    ConfigWriteEntry(file, kSection, "DISCONNECTTIME", p.disconnectTime);
    ConfigWriteEntry(file, kSection, "RECONNECTENABLE", p.reconnectEnable);
    ConfigWriteEntry(file, kSection, "RECONNECTPERIOD", p.reconnectPeriod);
    ConfigWriteEntry(file, kSection, "RECONNECTNUM", p.reconnectNum);
}

// Nothing is raised here, so a script that cares about the outcome has to look at the number
// itself.
int pushResult(lua_State *L, int result)
{
    lua_pushnumber(L, result);
    return 1;
}

}  // namespace

int ExtDevSetUDPComParam(lua_State *L)
{
    const int n = lua_gettop(L);
    // Ten arguments or three are accepted; any other count is bound to fail the check against 10.
    if (n != 10 && n != 3) luaAppCheckCount(L, 10);
    size_t len = 0;
    const char *ip = luaL_checklstring(L, 1, &len);
    // The three-argument form keeps the driver's supervision values.
    UdpParams p = n == 3 ? driverParams() : UdpParams{};
    p.port = luaAppCheckInt(L, 2);
    p.period = luaAppCheckInt(L, 3);
    // With three arguments this block is skipped, and the seven values just read from the driver
    // go back to it and into the file unchanged.
    if (n == 10) {
        p.lossPkgTime = luaAppCheckWord(L, 4);
        p.lossPkgNum = luaAppCheckWord(L, 5);
        p.disconnectTime = luaAppCheckWord(L, 6);
        p.reconnectEnable = luaAppCheckByte(L, 7);
        p.reconnectPeriod = luaAppCheckWord(L, 8);
        p.reconnectNum = luaAppCheckWord(L, 9);
        p.selfStartEnable = luaAppCheckByte(L, 10);
    }
    // A line break in the address would add lines to the file when saved.
    if (luaAppHasControlCharacter(ip, len) ||
        jexhSetUDPClientComParam(ip, p.port, p.period, p.lossPkgTime, p.lossPkgNum, p.disconnectTime,
                                 p.reconnectEnable, p.reconnectPeriod, p.reconnectNum,
                                 p.selfStartEnable) == kDriverRefused)
        luaRaiseCode(L, kCodeRange);
    // Reached only when the driver has not refused the set. ip still points at valid text, since
    // argument 1 stays on the Lua stack.
    lua_pushnumber(L, 1);
    saveParams(ip, p);
    return 1;
}

// Returns the address and nine numbers in the argument order of the ten-argument
// ExtDevSetUDPComParam, so a script can pass the results straight back.
int ExtDevGetUDPComParam(lua_State *L)
{
    const UdpParams p = driverParams();
    luaResultBegin();
    luaResultAppend("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d", p.ip, p.port, p.period, p.lossPkgTime, p.lossPkgNum,
                    p.disconnectTime, p.reconnectEnable, p.reconnectPeriod, p.reconnectNum, p.selfStartEnable);
    // Lua copies the string, so it outlives the local p.
    lua_pushstring(L, p.ip);
    const double values[9] = {(double)p.port,           (double)p.period,          (double)p.lossPkgTime,
                              (double)p.lossPkgNum,     (double)p.disconnectTime,  (double)p.reconnectEnable,
                              (double)p.reconnectPeriod, (double)p.reconnectNum,   (double)p.selfStartEnable};
    for (double v : values) lua_pushnumber(L, v);
    return 10;
}

int ExtDevLoadUDPDriver(lua_State *L)
{
    luaIdleWait(L);
    return pushResult(L, jexhLoadUDPDriver());
}

// Runs under the link's own loss: the unload is how that fault is let go.
int ExtDevUnloadUDPDriver(lua_State *L)
{
    luaIdleWaitButExAxisLink(L);
    return pushResult(L, jexhUnloadUDPDriver());
}

// Reset and close act at once, without the idle wait that loading and unloading make first.
int ExtDevUDPClientComReset(lua_State *L) { return pushResult(L, jexhUDPClientComReset()); }

int ExtDevUDPClientComClose(lua_State *L) { return pushResult(L, jexhUDPClientComClose()); }
