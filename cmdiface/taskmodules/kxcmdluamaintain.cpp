// Lua maintenance commands: drive, bus, motion-controller and controller
// settings and diagnostics.

#include "cmdiface/taskmodules/kxcmdluamaintain.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <lua5.2/lua.hpp>

#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcfiletransfer.h"
#include "cmdiface/taskmodules/jtcpointtable.h"
#include "ecathal/jhalintf.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/online/jmconlinespeed.h"

using namespace luaargs;

namespace {

const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";
const char kRobotConfig[] = "/usr/local/etc/robot/robot.config";
const char kControllerDb[] = "/usr/local/etc/controller/kx_controller_data.db";
const int kSystemCmdId = 500;
const int kServoRows = 6;
const int kServoSetColumns = 60;
const int kServoGetColumns = 62;

int plainClockSet(const struct timespec *when) { return clock_settime(CLOCK_REALTIME, when); }
SystemClockSetter s_setClock = plainClockSet;

// A setter whose refusal is -1 (or any nonzero result): pushes 1 or raises 4.
int pushOrRefuse(lua_State *L, int result)
{
    raiseIf(L, result != 0, kParamValue);
    return pushOne(L);
}

void systemErrorRecord(int line, int flag, int code)
{
    LuaCAPIErrorClear();
    lua_c_err_info.parse_line = line;
    lua_c_err_info.cmd_id = kSystemCmdId;
    lua_c_err_info.flag = (uint8_t)flag;
    lua_c_err_info.error_code = code;
}

// The slave-file commands answer "%d,%u": slave id and 1 or 0.
void slaveAnswer(int slave, bool ok)
{
    luaResultBegin();
    luaResultAppend("%d,%u", slave, ok ? 1u : 0u);
}

// Runs a HAL file transfer on a plain file of /tmp/ that is no link: the
// name is checked by opening it without following a link (a file to read
// into is created that way), then handed to the HAL, which sends the name
// on to the slave.
bool slaveTransfer(int (*transfer)(int, const char *), int slave, const char *name, bool reading)
{
    std::string path;
    if (!kxMaintainSlaveFilePath(name, &path)) return false;
    const int flags = reading ? O_WRONLY | O_CREAT : O_RDONLY;
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular && transfer(slave, path.c_str()) == 0;
}

// Setters of one argument whose refusal is a nonzero result.
int byteSetter(lua_State *L, int (*set)(uint8_t))
{
    needArgs(L, 1);
    return pushOrRefuse(L, set(typedByte(L, 1)));
}

int intSetter(lua_State *L, int (*set)(int))
{
    needArgs(L, 1);
    return pushOrRefuse(L, set(typedInt(L, 1)));
}

int periodArg(lua_State *L)
{
    const int period = typedInt(L, 1);
    raiseIf(L, period < 8 || period > 200, kParamValue);
    return period;
}

}  // namespace

void kxMaintainSetClockFunction(SystemClockSetter fn) { s_setClock = fn ? fn : plainClockSet; }

// Digits at the given positions of text, as a number.
static int digitsAt(const char *text, int from, int count, bool *ok)
{
    int value = 0;
    for (int i = from; i < from + count; i++) {
        if (text[i] < '0' || text[i] > '9') *ok = false;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool kxMaintainParseDateTime(const char *date, const char *time, struct timespec *out)
{
    if (strlen(date) != 10 || strlen(time) != 8) return false;
    if (date[4] != '-' || date[7] != '-' || time[2] != ':' || time[5] != ':') return false;
    bool ok = true;
    const int y = digitsAt(date, 0, 4, &ok), mo = digitsAt(date, 5, 2, &ok), d = digitsAt(date, 8, 2, &ok);
    const int h = digitsAt(time, 0, 2, &ok), mi = digitsAt(time, 3, 2, &ok), s = digitsAt(time, 6, 2, &ok);
    if (!ok || y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    // mktime moves 31 April to 1 May: such a day does not exist.
    if (t == (time_t)-1 || tm.tm_mday != d || tm.tm_mon != mo - 1) return false;
    out->tv_sec = t;
    out->tv_nsec = 0;
    return true;
}

bool kxMaintainSlaveFilePath(const char *name, std::string *out)
{
    const char *base = strncmp(name, "/tmp/", 5) == 0 ? name + 5 : name;
    if (!jtcPlainFileName(base)) return false;
    *out = SysPath((std::string("/tmp/") + base).c_str());
    return true;
}

int GetCtrlBoxNetMacAddress(uint8_t, char *) { return 0; }

int SetJointServoPara(lua_State *L)
{
    needArgs(L, 4);
    const uint8_t slave = typedByte(L, 1);
    const int32_t index = typedInt(L, 2);
    const uint8_t command = typedByte(L, 3);
    static thread_local int32_t data[kServoRows][kServoSetColumns];
    double values[kServoRows * kServoSetColumns];
    tableNumbers(L, 4, values, kServoRows * kServoSetColumns);
    for (int i = 0; i < kServoRows; i++)
        for (int j = 0; j < kServoSetColumns; j++) data[i][j] = luaNumberToInt(values[i * kServoSetColumns + j]);
    raiseIf(L, kxHalSetServoPara(slave, index, command, data) != 0, kCmdFailure);
    return 0;
}

int GetJointServoPara(lua_State *L)
{
    needArgs(L, 2);
    static thread_local int32_t data[kServoRows][kServoGetColumns];
    memset(data, 0, sizeof data);
    raiseIf(L, kxHalGetServoPara(typedByte(L, 1), typedInt(L, 2), data) != 0, kCmdFailure);
    luaResultBegin();
    for (int i = 0; i < kServoRows; i++)
        for (int j = 0; j < kServoGetColumns; j++) luaResultAppend(i + j == 0 ? "%d" : ",%d", data[i][j]);
    return 0;
}

int SetRobotType(lua_State *L) { return intSetter(L, jmcSetRobotType); }

int SetJointStiffnessType(lua_State *L) { return intSetter(L, jmcSetJointStiffnessType); }

int SetQNXSystemTime(lua_State *L)
{
    const int line = CurrentLine(L);
    if (lua_gettop(L) != 2) {
        systemErrorRecord(line, 1, kNumParam);
        return luaRaiseCode(L, kNumParam);
    }
    const char *date = luaL_checkstring(L, 1);
    const char *time = luaL_checkstring(L, 2);
    Write_Log(LOG_INFO, "SYS CMD1:date %s %s,SYS CMD3:hwclock --systohc -f /dev/rtc1", date, time);
    struct timespec when;
    if (!kxMaintainParseDateTime(date, time, &when)) {
        systemErrorRecord(line, 1, kParamValue);
        return luaRaiseCode(L, kParamValue);
    }
    if (s_setClock(&when) != 0) {
        systemErrorRecord(line, 1, 0);
        return luaRaiseCode(L, kCmdFailure);
    }
    char tool[] = "hwclock", option[] = "--systohc", file[] = "-f", device[] = "/dev/rtc1";
    char *argv[] = {tool, option, file, device, nullptr};
    if (jtcRunTool(argv, nullptr) < 0) {
        systemErrorRecord(0, 0, 0);
        return luaRaiseCode(L, kCmdFailure);
    }
    return pushOne(L);
}

int SetCtrlLogLevel(lua_State *L)
{
    SetLogLevel((severity_e)typedByte(L, 1));
    return 0;
}

int GetCtrlLogLevel(lua_State *)
{
    luaResultBegin();
    luaResultAppend("%u", (unsigned)GetLogLevel() + 10u);
    return 0;
}

int SetSysServoBootMode(lua_State *L)
{
    kxHalSetSysServoBootMode();
    return pushOne(L);
}

int SetGravityTeachVersionOnOff(lua_State *L)
{
    raiseIf(L, jmcgravityTeachVersionOnOff(typedByte(L, 1)) != 0, kParamValue);
    return 0;
}

int SetRobotStateSamplePeriod(lua_State *L)
{
    // A period of 0 would make the open-state writer spin.
    jtcSetRobotOpenStatePeriod(periodArg(L));
    return 0;
}

int GetRobotStateSamplePeriod(lua_State *L)
{
    char path[512];
    SysPath(kControllerDb, path, sizeof path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        Write_Log(LOG_INFO, "splite3 open failed");
        return luaL_error(L, "splite3 open failed");
    }
    const char name[] = "open_state_period";
    Write_Log(1, "sqlite3 ref varName %s", name);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select * from task_manager_param where name = ?", -1, &stmt, nullptr) != SQLITE_OK) {
        char message[300];
        snprintf(message, sizeof message, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        sqlite3_close(db);
        Write_Log(LOG_INFO, "%s", message);
        return luaL_error(L, "%s", message);
    }
    sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
    bool found = false;
    int period = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        found = true;
        period = sqlite3_column_int(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (!found) {
        Write_Log(LOG_INFO, "sqlite3 %s is not exsit", name);
        return luaL_error(L, "sqlite3 %s is not exsit", name);
    }
    luaResultBegin();
    luaResultAppend("%d", period);
    return 0;
}

int SetRobotRealtimeStateSamplePeriod(lua_State *L)
{
    jtcSetRealtimeStatePeriod(periodArg(L));
    return pushOne(L);
}

int GetRobotRealtimeStateSamplePeriod(lua_State *L)
{
    int period = 0;
    jtcGetRealtimeStatePeriod(&period);
    luaResultBegin();
    luaResultAppend("%d", period);
    lua_pushinteger(L, period);
    return 1;
}

int SlavePortErrCounterClear(lua_State *L)
{
    raiseIf(L, kxHalSetSlavePortErrCounterZero(typedInt(L, 1)) != 0, kCmdFailure);
    return 0;
}

int GetSlavePortErrCounter(lua_State *)
{
    uint8_t in[8][4] = {}, out[8][4] = {};
    kxHalGetSlavePortErrCounter(in, out);
    luaResultBegin();
    for (int k = 0; k < 64; k++) {
        const uint8_t v = k < 32 ? in[k / 4][k % 4] : out[(k - 32) / 4][k % 4];
        luaResultAppend(k == 0 ? "%u" : ",%u", (unsigned)v);
    }
    return 0;
}

int SetTeachPendantType(lua_State *L)
{
    needArgs(L, 1);
    raiseIf(L, kxHalSetTeachPendantType((uint16_t)typedInt(L, 1)) != 0, kCmdFailure);
    return 0;
}

int GetTeachPendantType(lua_State *L)
{
    uint16_t type = 0;
    raiseIf(L, kxHalGetTeachPendantType(&type) != 0, kCmdFailure);
    luaResultBegin();
    luaResultAppend("%u,%u", 0u, (unsigned)type);
    return 0;
}

int SetEStopCtrlIOState(lua_State *L)
{
    needArgs(L, 1);
    raiseIf(L, kxHalSetEStopCtrlIOState((uint16_t)typedInt(L, 1)) != 0, kCmdFailure);
    return 0;
}

int GetEStopCtrlIOState(lua_State *L)
{
    uint16_t state = 0;
    raiseIf(L, kxHalGetEStopCtrlIOState(&state) != 0, kCmdFailure);
    luaResultBegin();
    luaResultAppend("%u", (unsigned)state + 10u);
    return 0;
}

int SetRobotSingleJointZero(lua_State *L)
{
    needArgs(L, 1);
    const int joint = typedInt(L, 1);
    raiseIf(L, joint < 1 || joint > 6, kParamValue);
    return pushOrRefuse(L, jmcSetRobotSingleZero(joint));
}

int SetPoseSyncStrategy(lua_State *L) { return byteSetter(L, jmcSetPositionPosturePlan); }

int SetArcCirclePoseStrategy(lua_State *L) { return byteSetter(L, jmcSetArcCirclePosturePlan); }

int SetPowerOnEnable(lua_State *L) { return byteSetter(L, jmcSetPowerOnEnable); }

int SetPowerOffDisable(lua_State *L) { return byteSetter(L, jmcSetPowerOffDisable); }

int SetRobotJointMaxAccValue(lua_State *L) { return intSetter(L, jmcSetMaxAccValue); }

static int velAccAnswer(lua_State *L, int (*get)(double *, double *))
{
    double vel = 0, acc = 0;
    get(&vel, &acc);
    luaResultBegin();
    luaResultAppend("%lf,%lf", vel, acc);
    lua_pushnumber(L, vel);
    lua_pushnumber(L, acc);
    return 2;
}

int GetJointMaxVelAcc(lua_State *L) { return velAccAnswer(L, jmcGetJointMaxVelAcc); }
int GetCartMaxVelAcc(lua_State *L) { return velAccAnswer(L, jmcGetCartMaxVelAcc); }

int MotionDoneAbnormalPrint(lua_State *L)
{
    jmcMotionDoneAbnormal();
    return pushOne(L);
}

int SetEcatConfigType(lua_State *L)
{
    needArgs(L, 1);
    ConfigWriteEntry(kDeviceConfig, "HAL_CONFIG", "KX_ECAT_CONFIG_TYPE", (float)typedByte(L, 1));
    return pushOne(L);
}

int GetControllerIP(lua_State *L)
{
    int line = 0;
    char address[256] = "";
    if (ConfigFindEntry(kRobotConfig, "eth1", "eth1_IP", &line, address) != 0) {
        lua_pushstring(L, "failed");
        return 1;
    }
    luaResultBegin();
    luaResultAppend("%s", address);
    lua_pushstring(L, address);
    return 1;
}

int SlaveFileWrite(lua_State *L)
{
    needArgs(L, 3);
    const int type = typedInt(L, 1);
    const int slave = typedInt(L, 2);
    const char *name = luaL_checkstring(L, 3);
    bool ok = false;
    if (type == 1) ok = slaveTransfer(kxHalFOEWrite, slave, name, false);
    if (type == 2) ok = slaveTransfer(kxHalWriteEEPROM, slave, name, false);
    slaveAnswer(slave, ok);
    return 0;
}

int SlaveFileRead(lua_State *L)
{
    needArgs(L, 2);
    const int slave = typedInt(L, 1);
    slaveAnswer(slave, slaveTransfer(kxHalFOERead, slave, luaL_checkstring(L, 2), true));
    return 0;
}

int SlaveConfigInfoRead(lua_State *L)
{
    needArgs(L, 1);
    const int slave = typedInt(L, 1);
    uint32_t vendor = 0, product = 0, revision = 0;
    if (kxHalGetSlaveConfig(slave, &vendor, &product, &revision) != 0) vendor = product = revision = 0;
    luaResultBegin();
    luaResultAppend("%d,%u,%u,%u", slave, vendor, product, revision);
    return 0;
}

int SlaveGetChipType(lua_State *L)
{
    needArgs(L, 1);
    const int slave = typedInt(L, 1);
    int type = 0;
    if (kxHalGetSlaveChipType(slave, &type) != 0) type = 0;
    luaResultBegin();
    luaResultAppend("%d,%d", slave, type);
    return 0;
}

int GetControlBoxNetMacAddr(lua_State *L)
{
    needArgs(L, 1);
    char address[32] = "";
    GetCtrlBoxNetMacAddress(typedByte(L, 1), address);
    luaResultBegin();
    return pushOne(L);
}

int SetBtnBoxRobotModeChangePassward(lua_State *L)
{
    needArgs(L, 4);
    const int enable = typedInt(L, 1);
    const int num = typedInt(L, 2);
    raiseIf(L, num < 1 || num > 10, kParamValue);
    double values[10];
    tableNumbers(L, 3, values, num);
    uint8_t steps[10];
    for (int i = 0; i < num; i++) steps[i] = (uint8_t)luaNumberToInt(values[i]);
    jtcSetBtnBoxRobotModeChangePassword((uint8_t)enable, (uint8_t)num, steps, typedByte(L, 4));
    return pushOne(L);
}

int GetBtnBoxRobotModeChangePassward(lua_State *L)
{
    uint8_t enable = 0, num = 0, timeout = 0;
    uint8_t steps[256] = {};
    jtcGetBtnBoxRobotModeChangePassword(&enable, &num, steps, &timeout);
    if (num > 10) num = 10;
    luaResultBegin();
    luaResultAppend("%d,%d,", enable, num);
    if (num == 0) luaResultAppend("0");
    for (int i = 0; i < num; i++) luaResultAppend(i == 0 ? "%d" : ",%d", steps[i]);
    luaResultAppend(",%d", timeout);
    lua_pushinteger(L, enable);
    lua_pushinteger(L, num);
    for (int i = 0; i < num; i++) lua_pushinteger(L, steps[i]);
    lua_pushinteger(L, timeout);
    return num + 3;
}

int SetEndDragBtnConfig(lua_State *L)
{
    needArgs(L, 4);
    jtcSetEndDragBtnConfig(typedByte(L, 1), typedByte(L, 2), typedByte(L, 3), (uint16_t)typedInt(L, 4));
    return pushOne(L);
}

int GetEndDragBtnConfig(lua_State *L)
{
    needArgs(L, 0);
    uint8_t type = 0, triggerTimeout = 0, triggerTimes = 0;
    uint16_t dragTimeout = 0;
    jtcGetEndDragBtnConfig(&type, &triggerTimeout, &triggerTimes, &dragTimeout);
    luaResultBegin();
    luaResultAppend("%u,%u,%u,%u", (unsigned)type, (unsigned)triggerTimeout, (unsigned)triggerTimes,
                    (unsigned)dragTimeout);
    lua_pushinteger(L, type);
    lua_pushinteger(L, triggerTimeout);
    lua_pushinteger(L, triggerTimes);
    lua_pushinteger(L, dragTimeout);
    return 4;
}
