// Laser seam sensor driver and configuration: the sensor connection in the
// device configuration, driver load and unload, sample period and frame, the
// raw seam point, and the address of the real-time network interface.

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_laser.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/welding/jmcweldsensor.h"
#include "peridrv/jdevlaserdriver.h"

// Gives Lua programs the built-ins that configure, start, stop and read a laser seam sensor, plus
// one that sets the address of interface rt0. Settings live in the [PosSensor] section of the
// device configuration: setters write them there, and LoadPosSensorDriver reads them back, hands
// them to the motion and device layers and starts the driver if needed. The load flag and the link
// state together decide in luaAppLaserSensorReady whether the sensor may be used. Refusals go
// through luaRaiseCode, and the lines after such a call count on it not returning.
extern char **environ;

// LoadPosSensorDriver sets this to 1 once it has started the driver and seen the link up;
// UnloadPosSensorDriver sets it back to 0. It stays 0 when the link was already up at load time,
// and the ready test then passes on the link state alone.
uint8_t ps_driver_load_flag = 0;
uint8_t s_lasersensor_coord = 0;

namespace {

constexpr int kCodeStart = 0;
constexpr int kCodeRange = 4;
constexpr int kCodeNotReady = 17;
constexpr int kCodeNoLink = 19;
constexpr int kCodeNoSeam = 23;
constexpr int kCodeMissingKey = 86;

const char kSection[] = "PosSensor";
// Longest address the sensor record holds.
constexpr size_t kSensorIpMax = sizeof(((LASERSENSOR_INFO *)nullptr)->ip) - 1;
// Room for a value read from the configuration.
constexpr int kValueRoom = 128;

// Starts the program with its output discarded and waits for it.
int spawnAndWait(const char *const *argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; error output still goes where this process sends its
    // own.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno. A nonzero result
    // means there is no child, so the function must leave before waitpid.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // The exit status is not passed on: 0 says that the program ran, not that it succeeded.
    return 0;
}

LuaAppCommandRunner s_runner = nullptr;
LuaAppLaserDriverStart s_driverStart = nullptr;

int runCommand(const char *const *argv)
{
    // The pointer is loaded once, so the test and the call use the same runner even if another
    // thread replaces it in between.
    LuaAppCommandRunner runner = __atomic_load_n(&s_runner, __ATOMIC_ACQUIRE);
    return runner != nullptr ? runner(argv) : spawnAndWait(argv);
}

int startDriver(void)
{
    LuaAppLaserDriverStart start = __atomic_load_n(&s_driverStart, __ATOMIC_ACQUIRE);
    return start != nullptr ? start() : jexhTcpIpDriverCreate();
}

uint8_t linkState(uint8_t preset)
{
    // The preset is the answer when the query leaves the variable untouched. Callers choose it to
    // fit their test: 255 is neither down (0) nor up (1), while 0 counts as down.
    uint8_t state = preset;
    jexhGetLTSConnectionState(&state);
    return state;
}

// Value of a [PosSensor] key: true when the key stands in the file.
bool readKey(const char *key, char *value)
{
    int line = 0;
    // Emptied first, so the caller has a terminated string even when the key is missing. The
    // buffer must have kValueRoom bytes.
    value[0] = '\0';
    return ConfigFindEntry(LUAAPP_DEVICE_CONFIG, kSection, key, &line, value) == 0;
}

void writeNumber(const char *key, int value)
{
    // Holds any 32-bit int: the longest, -2147483648, takes 11 characters and the closing zero.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, key, text);
}

// True for a text the sensor record holds and a configuration line keeps.
bool isSensorAddress(const char *text, size_t len)
{
    // Lua strings may contain zero bytes. strlen stops at the first one, so a length that differs
    // from len reveals it.
    if (text == nullptr || len > kSensorIpMax || strlen(text) != len) return false;
    // The cast to unsigned char keeps bytes from 0x80 up from turning negative and being refused
    // as control characters.
    for (size_t i = 0; i < len; i++)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7F) return false;
    return true;
}

// One seam point as six results; 23 when the sensor sees no seam.
int pushSeamPoint(lua_State *L, const WELD_POS &point)
{
    // Tested before the result text is begun, so a refusal leaves no half-written point.
    if (point.idenify != 1) luaRaiseCode(L, kCodeNoSeam);
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", point.x, point.y, point.z, point.a, point.b, point.c);
    const float values[6] = {point.x, point.y, point.z, point.a, point.b, point.c};
    for (float v : values) lua_pushnumber(L, v);
    return 6;
}

}  // namespace

void luaAppSetCommandRunner(LuaAppCommandRunner runner) { __atomic_store_n(&s_runner, runner, __ATOMIC_RELEASE); }

void luaAppSetLaserDriverStart(LuaAppLaserDriverStart start)
{
    // The release store pairs with the acquire load in startDriver.
    __atomic_store_n(&s_driverStart, start, __ATOMIC_RELEASE);
}

void luaAppLaserSensorReady(lua_State *L, LaserReadyForm form, int code)
{
    // With the preset 255 still in place, the strict test does not see a link that is down, but an
    // unloaded driver is refused because 255 is not 1.
    const uint8_t state = linkState(255);
    if (form == LASER_READY_STRICT && state == 0) luaRaiseCode(L, code);
    if (ps_driver_load_flag != 1 && state != 1) luaRaiseCode(L, code);
}

bool luaAppIsDottedIPv4(const char *text)
{
    // Four parts of three digits and three points make 15 characters, which also fits the 16-byte
    // copy in RobotIPConfig.
    if (text == nullptr || strlen(text) > 15) return false;
    const char *p = text;
    // Each round takes one part and, from the second on, the point before it. At most four digits
    // are read, so value cannot overflow: 256 fails the range test and 1000 the digit count.
    for (int part = 0; part < 4; part++) {
        if (part > 0 && *p++ != '.') return false;
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) value = value * 10 + (*p++ - '0'), digits++;
        if (digits == 0 || digits > 3 || value > 255) return false;
        // p stands just behind the part, so p[-digits] is its first digit: a lone 0 passes, 07 is
        // refused.
        if (digits > 1 && p[-digits] == '0') return false;  // would read as octal
    }
    return *p == '\0';
}

int RobotIPConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    size_t len = 0;
    const char *address = lua_tolstring(L, 1, &len);
    if (address == nullptr || strlen(address) != len || !luaAppIsDottedIPv4(address)) luaRaiseCode(L, kCodeRange);
    char accepted[16];
    snprintf(accepted, sizeof accepted, "%s", address);
    // The address is a single argument of its own and no shell parses it.
    const char *const argv[] = {"ifconfig", "rt0", accepted, nullptr};
    if (runCommand(argv) != 0) luaRaiseCode(L, kCodeStart);
    return luaAppSetterDone(L);
}

int LaserTrackingSensorIPConfig(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    size_t len = 0;
    const char *address = lua_tolstring(L, 1, &len);
    if (!isSensorAddress(address, len)) luaRaiseCode(L, kCodeRange);
    const uint16_t port = (uint16_t)luaAppInt(L, 2);
    // Only the configuration file changes here; the device layer gets the new address and port at
    // the next LoadPosSensorDriver.
    ConfigWriteString(LUAAPP_DEVICE_CONFIG, kSection, "PS_IP", address);
    writeNumber("PS_PORT", port);
    return luaAppSetterDone(L);
}

int LoadPosSensorDriver(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const uint8_t protocol = (uint8_t)luaAppInt(L, 1);
    // Must be written before the keys are read below, because the sensor record takes its protocol
    // from the file.
    writeNumber("PS_PROTOCOL_ID", protocol);

    char value[kValueRoom];
    if (readKey("PS_COORD", value)) s_lasersensor_coord = (uint8_t)atoi(value);
    LASERSENSOR_INFO info;
    // Keys missing from the file leave their fields at zero and the address empty.
    memset(&info, 0, sizeof info);
    if (readKey("PS_PERIOD", value)) info.period_ms = atoi(value);
    if (readKey("PS_PROTOCOL_ID", value)) info.protocol_id = atoi(value);
    if (readKey("PS_COORD", value)) info.ref_coordsys = (uint8_t)atoi(value);
    if (readKey("PS_IP", value)) snprintf(info.ip, sizeof info.ip, "%s", value);
    if (readKey("PS_PORT", value)) info.port = atoi(value);
    jmcSetLaserSensorPeriod(info.period_ms);
    jmcSetLaserSensorCoord(info.ref_coordsys);
    kxexhalSetLaserSensorInfo(info);

    luaIdleWait(L);
    // A driver already loaded, or a link already up, is not started a second time; such a call
    // only refreshes the settings above.
    if (ps_driver_load_flag == 0 && linkState(255) != 1) {
        // A driver that cannot start is refused as one that does not connect.
        if (startDriver() != 0) {
            printf("create tcpipdriver thread error\n");
            luaRaiseCode(L, kCodeNoLink);
        }
        luaSleepUs(L, 1000000);
        // After the one-second pause an unanswered query must count as no link, hence the preset
        // 0.
        if (linkState(0) != 1) luaRaiseCode(L, kCodeNoLink);
        ps_driver_load_flag = 1;
    }
    return luaAppSetterDone(L);
}

int UnloadPosSensorDriver(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    luaIdleWait(L);
    // Refuses with 17 when there is neither a loaded driver nor a link, before anything is closed.
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);
    jexhCloseTcpIpSocket();
    if (jexhTcpIpDriverDelete() != 0) printf("tcpipdriver thread cancel failed\n");
    // Cleared even when the thread could not be cancelled, which is only printed.
    ps_driver_load_flag = 0;
    return luaAppSetterDone(L);
}

int SetLTSensorSamplePeriod(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const uint8_t period = (uint8_t)luaAppInt(L, 1);
    jmcSetLaserSensorPeriod(period);
    writeNumber("PS_PERIOD", period);
    return luaAppSetterDone(L);
}

int SetLaserSensorCoord(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    const uint8_t frame = (uint8_t)luaAppInt(L, 1);
    // The frame is kept in three places: this variable for LaserRecordPoint, the motion layer, and
    // the file for the next load.
    s_lasersensor_coord = frame;
    jmcSetLaserSensorCoord(frame);
    writeNumber("PS_COORD", frame);
    return luaAppSetterDone(L);
}

int GetLaserSensorConfigInfo(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 0);
    static const char *const keys[5] = {"PS_IP", "PS_PORT", "PS_PERIOD", "PS_PROTOCOL_ID", "PS_COORD"};
    char values[5][kValueRoom];
    // All five keys must be present; one missing key refuses the whole query with 86.
    for (int i = 0; i < 5; i++)
        if (!readKey(keys[i], values[i])) luaRaiseCode(L, kCodeMissingKey);
    luaResultBegin();
    luaResultAppend("%s,%s,%s,%s,%s", values[0], values[1], values[2], values[3], values[4]);
    return luaAppSetterDone(L);
}

int GetPosSensorRawData(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    // A nonzero single argument skips the idle wait, so the point can be read while the robot
    // moves. With any other argument count the call waits.
    const uint8_t noBlock = lua_gettop(L) == 1 ? luaAppCheckByte(L, 1) : 0;
    if (noBlock == 0) luaIdleWait(L);
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);
    WELD_POS point;
    memset(&point, 0, sizeof point);
    jexhGetWeldPos(0, &point);
    const int count = pushSeamPoint(L, point);
    // Holds a program that polls without the idle wait to one reading per 10 ms at most.
    if (noBlock != 0) luaSleepUs(L, 10000);
    return count;
}

int GetPosSensorIdentifyState(lua_State *L)
{
    // Neither waits for idle nor refuses a missing seam: the state itself is the result.
    luaAppLaserSensorReady(L, LASER_READY_LOOSE, kCodeNotReady);
    WELD_POS point;
    memset(&point, 0, sizeof point);
    jexhGetWeldPos(0, &point);
    luaSleepUs(L, 10000);
    luaResultBegin();
    luaResultAppend("%d", point.idenify);
    lua_pushnumber(L, point.idenify);
    return 1;
}
