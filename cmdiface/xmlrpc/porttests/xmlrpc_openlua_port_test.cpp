// The open-Lua slot methods on 127.0.0.1:20003 called with Python's own
// XML-RPC client: they answer as their built-ins do.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "peridrv/jdevopenlua.h"
#include "test_root.h"
#include "xmlrpc_python_client.h"

int XmlrpcRMServerThreadCreate(void);
int XmlrpcRMServerThreadRelease(void);

namespace {

const char kLogDir[] = "/usr/local/etc/controller/rblog/";
const char *const kSlots =
    "[CTRL_OPEN_DEVICE]\nOPEN_LUA_NAME0 = \nOPEN_LUA_LOAD0 = 0\nOPEN_LUA_NAME1 = \nOPEN_LUA_LOAD1 = 0\n"
    "OPEN_LUA_NAME2 = \nOPEN_LUA_LOAD2 = 0\nOPEN_LUA_NAME3 = \nOPEN_LUA_LOAD3 = 0\n";

class XmlrpcOpenLuaPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        std::filesystem::create_directories(root.path(kLogDir));
        LogModuleResetForTest(0);
        root.writeFile(CTRL_OPEN_LUA_CONFIG, kSlots);
        std::filesystem::create_directories(root.path("/usr/local/etc/web/file/user/"));
        ASSERT_EQ(0, jdevCtrlOpenLuaInit());
        root.writeFile(std::string(CTRL_OPEN_LUA_DIR) + "dev.lua",
                       "while GetOpenLUAStopFlag(0) == 0 do sleep_ms(10) end");
        root.writeFile("/usr/local/etc/web/file/other/x.lua", "");
    }
    void TearDown() override
    {
        for (int i = 0; i < CTRL_OPEN_LUA_SLOTS; ++i) jdevSetCtrlOpenLUAName(i, "");
        unsetenv(EXHAL_LOOPBACK_ENV);
        LogModuleResetForTest(1);
    }
    TestRoot root;
};

TEST_F(XmlrpcOpenLuaPortTest, SlotMethodsAnswerAsTheirBuiltins)
{
    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_openlua_check.py";
    int status = -1;
    std::string out;
    // The server thread needs a moment to listen.
    for (int attempt = 0; attempt < 50; ++attempt) {
        out = RunCommand("python3 " + script + " 2>&1", &status);
        if (out.find("Connection refused") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("done\n", out);
    const std::string config = root.readFile(CTRL_OPEN_LUA_CONFIG);
    EXPECT_NE(std::string::npos, config.find("OPEN_LUA_NAME0 = dev.lua")) << config;
}

}  // namespace
