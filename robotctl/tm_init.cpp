// Task-manager data and the start-up initialisation of every controller module.

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "basetools/publicfunc.h"
#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

// Builds the state the controller starts with: it clears the shared task block, reads settings
// from the configuration files and passes them to the motion, welding, gripper and program
// modules. TaskManagerInit is the entry point and runs the steps in a fixed order, and several of
// them write their results into the block cleared near the start. A setting missing from its file
// mostly leaves the zero from that clearing, and start-up carries on.
TASK_MANAGER_BLOCK tmb;
uint8_t ts_on_off;

// External-device protocol flag of the motion controller.

namespace {

// The system-variable and program paths go through SysPath before use here, while the two other
// configuration paths are handed to ConfigFindEntry as they stand.
const char kExDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";
const char kRobotConfig[] = "/usr/local/etc/robot/robot.config";
const char kSysVarConfig[] = "/usr/local/etc/controller/sysvar.config";
const char kProgramDir[] = "/usr/local/etc/controller/lua/";

// Reads one key; false when it is missing. The buffer holds any value line.
bool readKey(const char *file, const char *section, const char *key, char (&value)[256])
{
    int line = 0;
    // Callers reuse one buffer for several keys, so it is emptied before each lookup.
    value[0] = '\0';
    return ConfigFindEntry(file, section, key, &line, value) == 0;
}

// Leaves *out untouched when the key is missing, so callers test the result before using the
// number. Text that is not a number still counts as present and reads as 0, because atoi reports
// no error.
bool readInt(const char *file, const char *section, const char *key, int *out)
{
    char value[256];
    if (!readKey(file, section, key, value)) return false;
    *out = atoi(value);
    return true;
}

// Cuts text that is too long and still terminates it: a size of 8 keeps 7 characters. The fixed
// "%s" keeps a percent sign in a configured name from being taken as a format.
void copyText(char *dst, size_t size, const char *src)
{
    snprintf(dst, size, "%s", src);
}

// Runs the system-variable file in a state without the standard libraries:
// the file is a single table assignment, and nothing in it may reach the
// system. Any failure gives twenty zeros.
void loadSystemVariables(void)
{
    float values[20] = {0};
    lua_State *L = luaL_newstate();
    if (L == nullptr) {
        SysVarsValueInit(values);
        return;
    }
    std::string path = SysPath(kSysVarConfig);
    // Mode "t" accepts source text only, so a precompiled chunk is refused. The chunk runs only if
    // it loaded, and either failure leaves its error value on the stack.
    if (luaL_loadfilex(L, path.c_str(), "t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        // An error value that is neither string nor number converts to null, hence the fallback
        // text.
        fprintf(stderr, "%s\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "sysvar.config: error");
        lua_settop(L, 0);
    }
    // The table reader raises outside a protected call on a missing entry, so
    // every entry is checked first.
    bool complete = true;
    lua_getglobal(L, "system_var");
    for (int i = 1; i <= 20 && complete; ++i) {
        if (!lua_istable(L, -1)) {
            complete = false;
            break;
        }
        lua_rawgeti(L, -1, i);
        // Testing the type itself refuses a numeric string such as "5", which a conversion would
        // accept.
        complete = lua_type(L, -1) == LUA_TNUMBER;
        lua_pop(L, 1);
    }
    // Drops the global fetched above, whichever way the loop ended.
    lua_settop(L, 0);
    for (int i = 1; i <= 20; ++i) {
        // Lua entries count from 1 and the array from 0, so entry 20 lands in values[19]. One
        // failed read also discards the entries already taken: a failure at 7 zeroes 1 to 6 too.
        if (!complete || ReadNumberFromTable(L, "system_var", i, &values[i - 1]) != 0) {
            memset(values, 0, sizeof values);
            break;
        }
    }
    SysVarsValueInit(values);
    lua_close(L);
}

}  // namespace

int TaskDataBlockInit(void)
{
    memset(&tmb, 0, sizeof tmb);
    tmb.IsWithTeachPendant = 1;
    jmcGetExDevProtocol(&tmb.ExDevProtocol);
    return 0;
}

int SystemConfigInit(void)
{
    FILEINFO info;
    // Fields whose keys are missing reach set_luafile_info as zero or empty text, since the record
    // is handed over in either case.
    memset(&info, 0, sizeof info);
    char value[256];
    int number = 0;
    if (readInt(kExDeviceConfig, "TM_INIT", "TM_AUTO_LOAD_PROG_FLAG", &number)) info.autoload_flag = (uint8_t)number;
    if (readKey(kExDeviceConfig, "TM_INIT", "TM_AUTO_LOAD_PROG_NAME", value))
        copyText(info.default_prog_name, sizeof info.default_prog_name, value);
    if (readKey(kExDeviceConfig, "TM_INIT", "TM_LAST_PROG_NAME", value)) {
        copyText(info.filename, sizeof info.filename, value);
        info.enbled = 3;
        UpdateCurLuaFileName(info.filename);
    }
    set_luafile_info(&info);

    if (readInt(kExDeviceConfig, "TorqueSys", "TS_ON_OFF", &number)) ts_on_off = (uint8_t)number;

    if (readInt(kExDeviceConfig, "GRIPPERS", "GRIPPER_POS_THRESHOLD", &number)) {
        // Both calls receive the same low byte: a configured 300 arrives as 44 in each.
        appSetGripperPosThreshold((uint8_t)(number & 0xff));
        kxHalSetGripperTargetPosDetectionThreshold((uint8_t)number);
    }

    loadSystemVariables();

    std::string dir = SysPath(kProgramDir);
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        // mkdir creates the last folder only, so a missing parent makes it fail. That is logged
        // and start-up continues.
        if (mkdir(dir.c_str(), 0755) != 0) Write_Log(LOG_WARN, "mkdir /kxuser failed");
    } else {
        closedir(d);
    }
    return 0;
}

int ExceptionsParamInit(void)
{
    ROBOT_EXCEPTIONS_PARAM &p = tmb.exceptions_param;
    int number = 0;
    char value[256];
    bool enable = readInt(kExDeviceConfig, "EXCEPTIONS", "EXCEPTIONS_IS_ENABLE", &number);
    if (enable) p.is_enable = (uint8_t)number;
    bool id = readInt(kExDeviceConfig, "EXCEPTIONS", "EXCEPTIONS_ID", &number);
    if (id) p.exceptions_id = (uint16_t)number;
    bool name = readKey(kExDeviceConfig, "EXCEPTIONS", "EXCEPTIONS_LUA_PROGRAM_NAME", value);
    if (name) copyText(p.lua_program_name, sizeof p.lua_program_name, value);
    // These flags say that the keys were found, not what they hold: a configured enable of 0 still
    // completes the set. With one key missing, the values found stay stored but the module is not
    // told.
    if (enable && id && name) {
        p.is_param_init = 1;
        jciSetExceptionsParam(p.exceptions_id, p.lua_program_name);
        Write_Log(LOG_INFO, "exceptions param init success");
    } else {
        p.is_param_init = 0;
    }
    return 0;
}

int CustSpeedMTAInit(void)
{
    char value[256];
    int number = 0;
    if (readInt(kRobotConfig, "CUSTSPEED_MTA", "CSMTA_ONOFF", &number)) tmb.CustSpeedMTAOnOff = (uint8_t)number;
    if (readKey(kRobotConfig, "CUSTSPEED_MTA", "CSMTA_SPEED", value)) tmb.CustSpeedMTA = (float)atof(value);
    return 0;
}

int WeldingParamInit(void)
{
    int number = 0;
    if (readInt(kExDeviceConfig, "WELDING", "WELDING_NOARC_IS_DETECT", &number))
        tmb.welding_param.is_NoArcDetect = (uint8_t)number;
    if (readInt(kExDeviceConfig, "WELDING", "WELDING_NOARC_DETECT_TIME", &number))
        tmb.welding_param.NoArcDetectTime = number;
    Write_Log(LOG_INFO, "no arc param:%u, %d", tmb.welding_param.is_NoArcDetect, tmb.welding_param.NoArcDetectTime);
    return 0;
}

int RobotComParamInit(void)
{
    int period = 0;
    if (jtcGetRobotOpenStatePeriod(&period) != 0) {
        tmb.robot_state_com_period = 100;
    } else {
        // Keeps the period within 8 to 200: 5 becomes 8, 500 becomes 200 and 50 stays. A failed
        // read gives 100 instead.
        tmb.robot_state_com_period = period < 8 ? 8 : (period > 200 ? 200 : period);
    }
    return 0;
}

int RobotConfigInit(void)
{
    for (int i = 0; i < 20; ++i) {
        ROBOT_TOOLCOORDSYS tool;
        memset(&tool, 0, sizeof tool);
        TOOL frame = {0, 0, 0, 0, 0, 0};
        if (GetWebToolCoordSys(i, &tool) == 0) {
            frame = {(float)tool.tool_cart[0], (float)tool.tool_cart[1], (float)tool.tool_cart[2],
                     (float)tool.tool_cart[3], (float)tool.tool_cart[4], (float)tool.tool_cart[5]};
        } else {
            // A failed read may have filled part of the record, so the load number is reset to go
            // with the zero frame. The slot is still written, leaving all 20 defined.
            tool.loadNo = 0;
        }
        jmcSetToolList(i, frame, (uint8_t)tool.loadNo, 0);
    }
    for (int i = 0; i < 20; ++i) {
        ROBOT_WOBJCOORDSYS wobj;
        memset(&wobj, 0, sizeof wobj);
        TOOL frame = {0, 0, 0, 0, 0, 0};
        if (GetWebWobjCoordSys(i, &wobj) == 0) {
            frame = {(float)wobj.wobj_cart[0], (float)wobj.wobj_cart[1], (float)wobj.wobj_cart[2],
                     (float)wobj.wobj_cart[3], (float)wobj.wobj_cart[4], (float)wobj.wobj_cart[5]};
        }
        jmcSetWorkPieceList(i, frame, 0);
    }
    return 0;
}

int TaskManagerInit(void)
{
    SetupSignal();
    // Must come before the exception, speed, welding and period steps, because its memset would
    // wipe the values they store in tmb.
    TaskDataBlockInit();
    jciCmdPublicFuncInit();
    SystemConfigInit();
    jcmModbusSlaveInit();
    jcmModbusMasterInit();
    ExceptionsParamInit();
    CustSpeedMTAInit();
    WeldingParamInit();
    jexhAuxServoModuleInit();
    jtcWeldingReWeldModuleInit();
    RobotComParamInit();
    jtcWeldingParamInit();
    jtcStatisticsTimeModuleInit();
    jtcSmartToolModuleInit();
    jcmModbusTCPInit();
    jtcControllerParamInit();
    RobotConfigInit();
    jtmTPDRecordReset();
    jtcBackgroundLuaInit();
    // The results of the steps are not checked, so a caller cannot learn from this 0 that one of
    // them failed.
    return 0;
}
