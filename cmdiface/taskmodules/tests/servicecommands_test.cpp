// Maintenance and remote-control commands run as one-line programs over the
// simulated bus.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <lua5.2/lua.hpp>

#include "basetools/tools_config.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdwebdb.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "command_helpers.h"
#include "cmdiface/taskmodules/kxcmdluamaintain.h"
#include "ecathal/tests/bus_fixture.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

std::string sqlite(const std::string &db, const std::string &sql)
{
    return capture("sqlite3 '" + db + "' \"" + sql + "\"");
}

struct timespec g_clockSet;
int g_clockCalls = 0;
int recordClock(const struct timespec *when)
{
    g_clockSet = *when;
    g_clockCalls++;
    return 0;
}

class ServiceCommandsTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        ASSERT_EQ(0, jecatActiveMaster());
        root.writeFile("/usr/local/etc/controller/ex_device.config",
                       "[ROBOT_CTRL]\nROBOT_CTRL_MODE = 0\nREMOTE_CTRL_INF_TYPE = 0\nREMOTE_CTRL_INF_UDP_PORT = 0\n"
                       "REMOTE_CTRL_INF_PF_PERIOD = 0\nREMOTE_CTRL_INF_PF_MANUF = 0\n"
                       "[HAL_CONFIG]\nKX_ECAT_CONFIG_TYPE = 0\n");
        root.writeFile("/usr/local/etc/robot/robot.config", "[eth1]\nOTHER = 1\n");
        std::filesystem::create_directories(root.path("/usr/local/etc/controller"));
        sqlite(root.path("/usr/local/etc/controller/kx_controller_data.db"),
               "CREATE TABLE task_manager_param(name TEXT, value INTEGER);"
               "INSERT INTO task_manager_param VALUES('open_state_period', 20);");
        jcmSetRobotFCIMode(0);
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        LuaClose(L);
        kxMaintainSetClockFunction(nullptr);
        BusTest::TearDown();
    }

    std::string run(const std::string &chunk) { return runChunk(L, chunk); }

    static std::string text() { return answerText(); }

    std::string globalText(const char *name)
    {
        lua_getglobal(L, name);
        const char *s = lua_tostring(L, -1);
        std::string value = s ? s : "<nil>";
        lua_pop(L, 1);
        return value;
    }

    lua_State *L = nullptr;
};

TEST_F(ServiceCommandsTest, ArityCodesAndTexts)
{
    ecrtSimPinObject(0, 0x2007, 0, 1, 2);  // the e-stop IO state of the cabinet board
    struct Case {
        const char *chunk;
        const char *error;  // "" runs; else the end of the error text
        const char *text;   // result text, nullptr: not looked at
    };
    const Case cases[] = {
        {"SetCtrlLogLevel(2) GetCtrlLogLevel()", "", "12"},
        {"GetEStopCtrlIOState()", "", "11"},
        {"SetRobotSingleJointZero(0)", "robot errcode:4", nullptr},
        {"SetRobotSingleJointZero(7)", "robot errcode:4", nullptr},
        {"SetRobotSingleJointZero()", "robot errcode:3", nullptr},
        {"SetRobotType()", "robot errcode:3", nullptr},
        {"SetPowerOnEnable(1, 2)", "robot errcode:3", nullptr},
        {"SetRobotStateSamplePeriod(8) GetRobotStateSamplePeriod()", "", "8"},
        {"SetRobotStateSamplePeriod(0)", "robot errcode:4", nullptr},
        {"SetRobotStateSamplePeriod(7)", "robot errcode:4", nullptr},
        {"SetRobotStateSamplePeriod(201)", "robot errcode:4", nullptr},
        {"GetRobotStateSamplePeriod()", "", "8"},  // the refusals left the period alone
        {"SetRobotStateSamplePeriod(200) GetRobotStateSamplePeriod()", "", "200"},
        {"SetRobotRealtimeStateSamplePeriod(264)", "robot errcode:4", nullptr},
        {"SetRobotRealtimeStateSamplePeriod(8) GetRobotRealtimeStateSamplePeriod()", "", "8"},
        {"SlaveConfigInfoRead(99)", "", "99,0,0,0"},
        {"SlaveGetChipType(99)", "", "99,0"},
        {"GetControlBoxNetMacAddr(0)", "", ""},
        {"SetQNXSystemTime('2026-01-02')", "robot errcode:3", nullptr},
        {"SetQNXSystemTime('2026-02-30', '10:00:00')", "robot errcode:4", nullptr},
        {"SetQNXSystemTime('2026-01-02', '24:00:00')", "robot errcode:4", nullptr},
        {"SetQNXSystemTime('2026-01-02;x', '10:00:00')", "robot errcode:4", nullptr},
        {"SetQNXSystemTime('2026-+1-02', '10:00:00')", "robot errcode:4", nullptr},
        {"RCISetComParam(3, 1, 2)", "robot errcode:4", nullptr},
        {"RCIGetComParam()", "", "0,0,0"},  // type 3 was not stored
        {"RCISetComParam(1, 20050, 7) RCIGetComParam()", "", "1,20050,0"},
        {"RCISetComParam(2, 4, 9) RCIGetComParam()", "", "2,4,9"},
        {"RCISetComParam(2, 4)", "robot errcode:3", nullptr},
        {"RCIWriteFrameInfo(1, 0, 0, 0, 0, 0)", "robot errcode:3", nullptr},
        {"RCIWriteToolInfo(1)", "robot errcode:3", nullptr},
        {"RCISetBoardDeviceState(1, 300)", "", nullptr},
        {"RCISetToolFrameNoForPos(1)", "robot errcode:3", nullptr},
        {"SetBtnBoxRobotModeChangePassward(1, 11, {1,2,3,4,5,6,7,8,9,10,11}, 5)", "robot errcode:4", nullptr},
        {"SetBtnBoxRobotModeChangePassward(1, 0, {}, 5)", "robot errcode:4", nullptr},
        {"SetBtnBoxRobotModeChangePassward(1, 2, {1, 0}, 5) GetBtnBoxRobotModeChangePassward()", "", "1,2,0,0,5"},
        {"SetEndDragBtnConfig(1, 2, 3, 400) GetEndDragBtnConfig()", "", "1,2,3,400"},
        {"GetEndDragBtnConfig(1)", "robot errcode:3", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string error = run(c.chunk);
        if (c.error[0] == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_TRUE(endsWith(error, c.error)) << error;
        }
        if (c.text) { EXPECT_EQ(text(), c.text); }
    }
    int line = 0;
    char value[256] = "";
    ConfigFindEntry("/usr/local/etc/controller/ex_device.config", "ROBOT_CTRL", "REMOTE_CTRL_INF_PF_MANUF", &line,
                    value);
    EXPECT_EQ(atoi(value), 9);
}

TEST_F(ServiceCommandsTest, ServoParametersAnswerAll372Values)
{
    ASSERT_EQ(run("GetJointServoPara(0, 0x2040)"), "");
    const std::string answer = text();
    EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), 371) << answer;
    EXPECT_TRUE(endsWith(run("GetJointServoPara(9, 0x2040)"), "robot errcode:14"));
}

TEST_F(ServiceCommandsTest, ControllerAddressFromTheNetworkFile)
{
    ASSERT_EQ(run("ip = GetControllerIP()"), "");
    EXPECT_EQ(globalText("ip"), "failed");
    EXPECT_EQ(text(), "<none>");
    root.writeFile("/usr/local/etc/robot/robot.config", "[eth1]\neth1_IP = 192.168.58.2\n");
    ASSERT_EQ(run("ip = GetControllerIP()"), "");
    EXPECT_EQ(globalText("ip"), "192.168.58.2");
    EXPECT_EQ(text(), "192.168.58.2");
}

TEST_F(ServiceCommandsTest, SlaveFilesOnlyPlainFilesOfTmp)
{
    root.writeFile("/tmp/fw.bin", "image");
    root.writeFile("/secret.bin", "secret");
    symlink(root.path("/secret.bin").c_str(), root.path("/tmp/link.bin").c_str());
    struct Case {
        const char *name;
        const char *answer;
    };
    const Case cases[] = {
        {"fw.bin", "3,1"}, {"/tmp/fw.bin", "3,1"}, {"../x", "3,0"},       {"../secret.bin", "3,0"},
        {"link.bin", "3,0"}, {"/tmp/link.bin", "3,0"}, {"/secret.bin", "3,0"}, {"missing.bin", "3,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(std::string("SlaveFileWrite(1, 3, '") + c.name + "')"), "");
        EXPECT_EQ(text(), c.answer);
    }
    EXPECT_EQ(run("SlaveFileWrite(3, 3, 'fw.bin')"), "");
    EXPECT_EQ(text(), "3,0");  // no such transfer type

    // Reading never writes through a link.
    const std::string readBack = root.path("/tmp/read.bin");
    ecrtSimSetFoeFile(7, readBack.c_str(), (const uint8_t *)"tool log", 8);
    ASSERT_EQ(run("SlaveFileRead(7, 'read.bin')"), "");
    EXPECT_EQ(text(), "7,1");
    EXPECT_EQ(root.readFile("/tmp/read.bin"), "tool log");
    ASSERT_EQ(run("SlaveFileRead(7, 'link.bin')"), "");
    EXPECT_EQ(text(), "7,0");
    EXPECT_EQ(root.readFile("/secret.bin"), "secret");
}

TEST_F(ServiceCommandsTest, SystemTimeThroughTheClockThenTheHardwareClockTool)
{
    // A fake hardware-clock tool first on PATH records its arguments.
    const std::string bin = root.path("/fakebin");
    std::filesystem::create_directories(bin);
    root.writeFile("/fakebin/hwclock", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " +
                                           root.path("/hwclock.args") + "\n");
    chmod((bin + "/hwclock").c_str(), 0755);
    const std::string oldPath = getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    kxMaintainSetClockFunction(recordClock);
    g_clockCalls = 0;

    EXPECT_EQ(run("SetQNXSystemTime('2026-03-04', '05:06:07')"), "");
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(g_clockCalls, 1);
    struct tm tm;
    const time_t t = g_clockSet.tv_sec;
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2026);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 4);
    EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 5 * 3600 + 6 * 60 + 7);
    EXPECT_EQ(root.readFile("/hwclock.args"), "--systohc\n-f\n/dev/rtc1\n");
}

TEST_F(ServiceCommandsTest, RemoteFramesReachTheDatabasesOnlyInRemoteMode)
{
    const std::string db = root.path(WEB_WOBJ_DB);
    std::filesystem::create_directories(std::filesystem::path(db).parent_path());
    sqlite(db, "CREATE TABLE wobj_coordinate_system(id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL, "
               "ry REAL, rz REAL, reference INTEGER);"
               "INSERT INTO wobj_coordinate_system VALUES(3, 'w3', 0, 0, 0, 0, 0, 0, 0);");
    TOOL ref = {100, 0, 0, 0, 0, 0};
    jmcSetWorkPieceList(2, ref, 0);

    // Outside remote mode the motion controller gets the frame, the database not.
    ASSERT_EQ(run("RCIWriteFrameInfo(3, 10, 20, 30, 0, 0, 0, 0)"), "");
    EXPECT_DOUBLE_EQ(mpb.WPList[3].p.x, 10);
    EXPECT_EQ(sqlite(db, "select x, reference from wobj_coordinate_system where id = 3"), "0.0|0\n");
    ASSERT_EQ(run("RCIWriteLoadInfo(1, 2.5, 0, 0, 10)"), "");  // nothing to write outside remote mode

    // In remote mode reference 2 converts for the motion controller only.
    ASSERT_EQ(run("SetRobotFCIMode(1)"), "");
    ASSERT_EQ(run("RCIWriteFrameInfo(3, 10, 20, 30, 0, 0, 0, 2)"), "");
    EXPECT_DOUBLE_EQ(mpb.WPList[3].p.x, 110);
    EXPECT_DOUBLE_EQ(mpb.WPList[3].p.y, 20);
    EXPECT_EQ(sqlite(db, "select x, y, reference from wobj_coordinate_system where id = 3"), "10.0|20.0|2\n");
    // No payload database: the write fails with 4.
    EXPECT_TRUE(endsWith(run("RCIWriteLoadInfo(1, 2.5, 0, 0, 10)"), "robot errcode:4"));
    run("SetRobotFCIMode(0)");
}

}  // namespace
