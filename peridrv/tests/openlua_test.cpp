// Device scripts in a temporary root: slots, start marks, error codes, the
// stop of a script that never looks at its stop flag, refused names, and the
// CNC functions against a stand-in bridge.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/jdevCNCDrv_testhooks.h"
#include "exthal/tests/cncbridge_sim.h"
#include "peridrv/jdevopenlua.h"
#include "test_root.h"

namespace {

const char *const kDefaultSlots =
    "[CTRL_OPEN_DEVICE]\nOPEN_LUA_NAME0 = \nOPEN_LUA_LOAD0 = 0\nOPEN_LUA_NAME1 = \nOPEN_LUA_LOAD1 = 0\n"
    "OPEN_LUA_NAME2 = \nOPEN_LUA_LOAD2 = 0\nOPEN_LUA_NAME3 = \nOPEN_LUA_LOAD3 = 0\n";

uint8_t RunMask()
{
    uint8_t mask = 0;
    jdevGetCtrlOpenLUARunState(&mask);
    return mask;
}

uint8_t ErrCode(int slot)
{
    uint8_t codes[4];
    jdevGetCtrlOpenLUAErrCode(codes);
    return codes[slot];
}

bool WaitStopped(int slot, int ms = 5000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while ((RunMask() >> slot & 1) != 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class OpenLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        root.writeFile(CTRL_OPEN_LUA_CONFIG, kDefaultSlots);
        std::filesystem::create_directories(root.path("/usr/local/etc/web/file/user/"));
        ASSERT_EQ(0, jdevCtrlOpenLuaInit());
    }
    void TearDown() override
    {
        for (int i = 0; i < CTRL_OPEN_LUA_SLOTS; ++i) jdevSetCtrlOpenLUAName(i, "");
        LogModuleResetForTest(1);
    }
    void Script(const std::string &name, const std::string &body)
    {
        root.writeFile(std::string(CTRL_OPEN_LUA_DIR) + name, body);
    }
    // Runs a script to its end in slot 0; its error code.
    int Run(const std::string &body)
    {
        Script("run.lua", body);
        EXPECT_EQ(0, jdevSetCtrlOpenLUAName(0, "run.lua"));
        EXPECT_EQ(0, jdevLoadCtrlOpenLUA(0));
        EXPECT_TRUE(WaitStopped(0));
        return ErrCode(0);
    }
    std::string Config() { return root.readFile(CTRL_OPEN_LUA_CONFIG); }
    TestRoot root;
};

TEST_F(OpenLuaTest, ScriptEndsGiveTheCodeTheirErrorCarries)
{
    struct Case {
        const char *body;
        int code;
    } cases[] = {
        {"local x = 1", 0},
        {"error(string.format('robot errcode:%d', 165))", 165},
        {"error(165)", 165},
        {"error('no number here')", 0},
        {"error({})", 0},
        {"this is not lua", 0},
        {"error('robot errcode:300')", 300 & 0xFF},
        // Device functions answering as their contract says.
        {"local t = GetCNCStatus(2) local s = 0 for i = 1, 14 do s = s + t[i] end "
         "if #t == 14 and s == 0 then error('robot errcode:201') end",
         201},
        {"error('robot errcode:' .. SetTwoByte(2, {[0] = 1, [1] = 2}) - 57)", 201},
        {"SetTwoByte(21, {})", 4},
        {"FocasReadPMCaddr('X', 0, 0, 6)", 4},
        {"local t = {GetLaserSensorCtrl()} if #t == 16 and t[16] == 0 then error('robot errcode:202') end", 202},
        {"error('robot errcode:' .. (GetOpenLUAStopFlag(0) + 10 * (GetOpenLUAStopFlag(1) + 2)))", 30},
        {"if GetOpenLUAStopFlag(7) == -1 then error('robot errcode:203') end", 203},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.code, Run(c.body)) << c.body;
        // The start mark written by the load stays.
        EXPECT_NE(std::string::npos, Config().find("OPEN_LUA_LOAD0 = 1")) << c.body;
        EXPECT_EQ(0, RunMask() & 1);
    }
    // A failed script can be loaded again at once.
    EXPECT_EQ(0, jdevLoadCtrlOpenLUA(0));
    EXPECT_TRUE(WaitStopped(0));
}

TEST_F(OpenLuaTest, SlotOperationsAndStartUp)
{
    Script("poll.lua", "while GetOpenLUAStopFlag(1) == 0 do sleep_ms(10) end");
    ASSERT_EQ(0, jdevSetCtrlOpenLUAName(1, "poll.lua"));
    std::string config = Config();
    config.replace(config.find("OPEN_LUA_LOAD1 = 0"), 18, "OPEN_LUA_LOAD1 = 1.000000");
    root.writeFile(CTRL_OPEN_LUA_CONFIG, config);
    ASSERT_EQ(0, jdevCtrlOpenLuaInit());
    EXPECT_EQ(2, RunMask());
    EXPECT_EQ(-2, jdevLoadCtrlOpenLUA(1));
    char name[128];
    ASSERT_EQ(0, jdevGetCtrlOpenLUAName(1, name));
    EXPECT_STREQ("poll.lua", name);

    // A polling script ends soon after its unload; the mark goes to 0.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, jdevUnloadCtrlOpenLUA(1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(0, RunMask());
    EXPECT_NE(std::string::npos, Config().find("OPEN_LUA_LOAD1 = 0"));

    // An empty name on a running slot unloads it and empties its entry.
    ASSERT_EQ(0, jdevLoadCtrlOpenLUA(1));
    EXPECT_EQ(0, jdevSetCtrlOpenLUAName(1, ""));
    EXPECT_EQ(0, RunMask());
    EXPECT_NE(std::string::npos, Config().find("OPEN_LUA_NAME1 = \n"));

    // The file went away: 147 and the mark stays 1.
    Script("gone.lua", "");
    ASSERT_EQ(0, jdevSetCtrlOpenLUAName(2, "gone.lua"));
    std::filesystem::remove(root.path(std::string(CTRL_OPEN_LUA_DIR) + "gone.lua"));
    EXPECT_EQ(-1, jdevLoadCtrlOpenLUA(2));
    EXPECT_EQ(147, ErrCode(2));
    EXPECT_NE(std::string::npos, Config().find("OPEN_LUA_LOAD2 = 1"));

    for (int bad : {-1, 4}) {
        EXPECT_EQ(-1, jdevLoadCtrlOpenLUA(bad));
        EXPECT_EQ(-1, jdevUnloadCtrlOpenLUA(bad));
        EXPECT_EQ(-1, jdevSetCtrlOpenLUAName(bad, "poll.lua"));
        EXPECT_EQ(-1, jdevSetCtrlOpenLUAErrCode(bad, 1));
    }
}

TEST_F(OpenLuaTest, OnlyPlainFileNamesOfTheFolderAreTaken)
{
    struct stat st;
    ASSERT_EQ(0, stat(root.path(CTRL_OPEN_LUA_DIR).c_str(), &st));
    // Nobody but the controller may plant scripts there.
    EXPECT_EQ(0u, st.st_mode & 0022);

    Script("ok.lua", "");
    root.writeFile("/etc/outside.lua", "");
    std::string dir = root.path(CTRL_OPEN_LUA_DIR);
    std::filesystem::create_symlink(root.path("/etc/outside.lua"), dir + "out.lua");
    std::filesystem::create_symlink(dir + "ok.lua", dir + "in.lua");
    std::filesystem::create_directories(dir + "sub");
    struct Case {
        const char *name;
        int result;
    } cases[] = {{"ok.lua", 0}, {"in.lua", 0}, {"out.lua", -1}, {"../../../../etc/outside.lua", -1},
                 {"/etc/outside.lua", -1}, {".", -1}, {"..", -1}, {"sub", -1},
                 {"ok.lua\nOPEN_LUA_LOAD3 = 1", -1}, {"missing.lua", -1}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, jdevSetCtrlOpenLUAName(3, c.name)) << c.name;
    }
    EXPECT_NE(std::string::npos, Config().find("OPEN_LUA_LOAD3 = 0"));
    char name[128];
    jdevGetCtrlOpenLUAName(3, name);
    EXPECT_STREQ("in.lua", name);
}

TEST_F(OpenLuaTest, ScriptThatNeverPollsIsStoppedAfterTheGrace)
{
    Script("spin.lua", "while true do end");
    ASSERT_EQ(0, jdevSetCtrlOpenLUAName(0, "spin.lua"));
    ASSERT_EQ(0, jdevLoadCtrlOpenLUA(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, jdevUnloadCtrlOpenLUA(0));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(950));
    // An upper bound only: the stop comes after the grace, not never; a
    // loaded machine runs the thread's end late.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(0, RunMask());
    // Nothing was left locked: the log and a new run still work.
    Write_Log(LOG_WARN, "after the stop");
    EXPECT_EQ(0, Run("local x = 2"));
}

TEST_F(OpenLuaTest, CncConnectionWaitsForTheBridge)
{
    CncBridgeSim bridge;
    ASSERT_TRUE(bridge.ok());
    CncLinkResetForTest();
    // The link as its receive thread leaves it on start: not up. Without this
    // a script that runs before that thread does would read the reset's 0.
    exDeviceIPC_data_start();
    bridge.Start();
    ASSERT_EQ(0, exDeviceIPC_thread_create());
    // The wait starts with the connect request: the bridge comes up 1.5 s
    // after it sees that request, so the script cannot end before.
    std::chrono::steady_clock::time_point asked, up;
    std::thread later([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<FOCAS_CTRL> got = bridge.Received();
            if (!got.empty() && got.back().com_connect == 1) break;
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        asked = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        up = std::chrono::steady_clock::now();
        bridge.comState_ = 0;
    });
    EXPECT_EQ(0, Run("CNCComSet(1, 1, '10.1.2.3', 8193) "
                     "local t = FocasReadPMCaddr('X', 4, 5, 2) if #t ~= 2 then error(9) end"));
    auto ended = std::chrono::steady_clock::now();
    later.join();
    EXPECT_GE(ended, up);
    EXPECT_LT(ended - asked, std::chrono::milliseconds(6000));
    uint8_t flag = 0;
    jcmCNCGetRunFlag(&flag);
    EXPECT_EQ(1, flag);

    // Disconnecting clears the run flag and the disconnect error.
    EXPECT_EQ(0, Run("CNCComSet(1, 1001, '10.1.2.3', 8193) CNCCheckDisConnect()"));
    jcmCNCGetRunFlag(&flag);
    EXPECT_EQ(0, flag);
    exDeviceIPC_thread_join();
    bridge.Stop();
    std::vector<FOCAS_CTRL> got = bridge.Received();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(1, got[0].com_connect);
    EXPECT_EQ('X', got[1].type_a_rd);
    EXPECT_EQ(1001, got.back().com_connect);
}

}  // namespace
