// Start-up initialisation on a temporary root.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalDrvapp.h"
#include "taskmanager_fixture.h"

namespace {

// Each case first lays configuration files under the fixture's temporary root, then runs an init
// function and reads the globals it filled. The order matters: a file written after the init call
// would not be seen by it.
class InitTest : public TaskManagerTest {
protected:
    // Takes the path as the controller knows it and maps it below root_. Missing parent folders
    // are made first, since ofstream creates none. An existing file is truncated, so a case can
    // write the same path repeatedly.
    void write(const char *sysPath, const std::string &text)
    {
        std::string path = root_.path(sysPath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }

    static std::vector<float> sysVars()
    {
        float v[20];
        GetSysVarsValue(v);
        return std::vector<float>(v, v + 20);
    }
};

const char kExDevice[] = "/usr/local/etc/controller/ex_device.config";
const char kSysVar[] = "/usr/local/etc/controller/sysvar.config";

TEST_F(InitTest, ReadsItsKeys)
{
    write(kExDevice,
          "[TM_INIT]\nTM_AUTO_LOAD_PROG_FLAG = 1\nTM_AUTO_LOAD_PROG_NAME = auto.lua\nTM_LAST_PROG_NAME = last.lua\n"
          "[TorqueSys]\nTS_ON_OFF = 0\n"
          "[EXCEPTIONS]\nEXCEPTIONS_IS_ENABLE = 1\nEXCEPTIONS_ID = 4\nEXCEPTIONS_LUA_PROGRAM_NAME = exc.lua\n"
          "[WELDING]\nWELDING_NOARC_IS_DETECT = 1\nWELDING_NOARC_DETECT_TIME = 300\n");
    write("/usr/local/etc/robot/robot.config", "[CUSTSPEED_MTA]\nCSMTA_ONOFF = 1\nCSMTA_SPEED = 42.5\n");
    ASSERT_EQ(0, TaskManagerInit());
    EXPECT_EQ(3, g_FileInfo.enbled);
    EXPECT_STREQ("last.lua", g_FileInfo.filename);
    EXPECT_EQ(1, g_FileInfo.autoload_flag);
    EXPECT_STREQ("auto.lua", g_FileInfo.default_prog_name);
    // No key written above names this field, so the 1 is expected without any configured value.
    EXPECT_EQ(1, tmb.IsWithTeachPendant);
    EXPECT_EQ(1, tmb.exceptions_param.is_param_init);
    EXPECT_EQ(4, tmb.exceptions_param.exceptions_id);
    EXPECT_EQ(1, tmb.welding_param.is_NoArcDetect);
    EXPECT_EQ(300, tmb.welding_param.NoArcDetectTime);
    EXPECT_EQ(1, tmb.CustSpeedMTAOnOff);
    EXPECT_FLOAT_EQ(42.5f, tmb.CustSpeedMTA);
    // The open-state period cannot be read yet: the default holds.
    EXPECT_EQ(100, tmb.robot_state_com_period);
}

TEST_F(InitTest, GripperThresholdReachesItsGetter)
{
    write(kExDevice, "[GRIPPERS]\nGRIPPER_POS_THRESHOLD = 5.000000\n");
    ASSERT_EQ(0, TaskManagerInit());
    lua_State *L = InitLuaEnv(nullptr);
    // The chunk returns nothing to Lua; the getter's result is picked up from the error-info
    // record below, where 5.000000 reads back as 5 after the leading "1,".
    ASSERT_EQ(LUA_OK, luaL_dostring(L, "GetGripperPosThreshold()"));
    LUA_C_ERR_INFO info;
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ("1,5", info.msgcontent);
    LuaClose(L);
}

TEST_F(InitTest, MissingKeysLeaveZeros)
{
    // The section is deliberately incomplete: enable and id are present but the program name is
    // not, and is_param_init must then stay 0.
    write(kExDevice, "[EXCEPTIONS]\nEXCEPTIONS_IS_ENABLE = 1\nEXCEPTIONS_ID = 4\n");
    ASSERT_EQ(0, TaskManagerInit());
    EXPECT_EQ(0, g_FileInfo.enbled);
    EXPECT_EQ(0, tmb.exceptions_param.is_param_init);
    EXPECT_EQ(0, tmb.CustSpeedMTAOnOff);
    EXPECT_EQ(0, tmb.welding_param.NoArcDetectTime);
    EXPECT_EQ(0, ts_on_off);
}

TEST_F(InitTest, SystemVariables)
{
    std::string twenty = "system_var = {", nineteen = "system_var = {";
    // The last element takes the closing brace instead of a comma, giving {1,2,...,20}.
    for (int i = 1; i <= 20; ++i) twenty += std::to_string(i) + (i < 20 ? "," : "}");
    for (int i = 1; i <= 19; ++i) nineteen += std::to_string(i) + (i < 19 ? "," : "}");
    // This file appears only if a statement inside the configuration text really ran.
    std::string marker = root_.dir() + "/ran";
    struct Case {
        std::string text;
        bool values;
    } cases[] = {
        {twenty, true},
        {nineteen, false},
        {"os.execute('touch " + marker + "')\n" + twenty, false},
        {"io.open('" + marker + "', 'w')\n" + twenty, false},
        {"system_var = {", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        write(kSysVar, c.text);
        ASSERT_EQ(0, SystemConfigInit());
        std::vector<float> v = sysVars();
        // A rejected text must zero all twenty values, with no partial result: the
        // nineteen-element table may not leave 1 to 19 behind. The first case loads 1 to 20, so
        // the zeros also show that old values are dropped.
        for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(c.values ? (float)(i + 1) : 0.0f, v[i]);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST_F(InitTest, ProgramFolderIsCreatedWithoutWorldWrite)
{
    std::filesystem::create_directories(root_.path("/usr/local/etc/controller"));
    ASSERT_EQ(0, SystemConfigInit());
    struct stat st;
    ASSERT_EQ(0, stat(root_.path("/usr/local/etc/controller/lua/").c_str(), &st));
    // The mask covers group write as well as world write: 0755 passes, 0775 leaves 0020 and fails.
    EXPECT_EQ(0u, st.st_mode & 0022);
}

TEST_F(InitTest, TorqueSystemUnreachableClearsTheSwitch)
{
    write(kExDevice, "[TorqueSys]\nTS_ON_OFF = 1\nTS_IP = 127.0.0.1\nTS_CMD_PORT = 1\n");
    ASSERT_EQ(0, SystemConfigInit());
    // Proves the switch was read as on, so the 0 below can only come from the failed connection.
    ASSERT_EQ(1, ts_on_off);
    ASSERT_EQ(0, ComTaskThreadCreate());
    EXPECT_EQ(1, tmb.torquesys_tm_cmd_com_error);
    EXPECT_EQ(0, ts_on_off);
    // The state thread ends at the refused connect; it is joined here.
    jexhTorqueSysStateThreadCancel();
}

}  // namespace
