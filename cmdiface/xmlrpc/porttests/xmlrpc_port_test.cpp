// The server on 127.0.0.1:20003, started and released as the client link
// does, called with Python's own XML-RPC client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "test_root.h"
#include "xmlrpc_python_client.h"

int XmlrpcRMServerThreadCreate(void);
int XmlrpcRMServerThreadRelease(void);

namespace {

constexpr int kPort = 20003;
const char kLogDir[] = "/usr/local/etc/controller/rblog/";

int QuietBuiltin(lua_State *) { return 0; }

sockaddr_in Loopback()
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

bool PortAnswers()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback();
    const bool ok = connect(fd, (sockaddr *)&addr, sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string ScriptPath()
{
    return std::filesystem::path(__FILE__).parent_path() / "xmlrpc_client_check.py";
}

}  // namespace

class XmlrpcPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        std::filesystem::create_directories(root.path(kLogDir));
        LogModuleResetForTest(0);
        // The registry is under test here, not the built-ins: none may wait.
        for (const LuaBuiltinEntry &e : g_luaBuiltinTable) XmlrpcLuaBindingOverride(e.luaName, QuietBuiltin);
    }
    void TearDown() override
    {
        for (const LuaBuiltinEntry &e : g_luaBuiltinTable) XmlrpcLuaBindingOverride(e.luaName, nullptr);
        unsetenv(EXHAL_LOOPBACK_ENV);
        LogModuleResetForTest(1);
    }

    std::string logText()
    {
        LogWriterCycle();
        std::string all;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(root.path(kLogDir), ec)) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    // xmlrpc_files_check.py with its arguments against a server started for
    // it; the server is released afterwards.
    void runFilesCheck(const std::string &arguments)
    {
        ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
        ASSERT_TRUE(waitForPort());
        const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_files_check.py";
        int status = -1;
        const std::string out = RunCommand("python3 " + script + arguments + " 2>&1", &status);
        EXPECT_EQ(0, status) << out;
        EXPECT_NE(std::string::npos, out.find("done")) << out;
        EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    }

    bool waitForPort()
    {
        for (int k = 0; k < 500; ++k) {
            if (PortAnswers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TestRoot root;
};

TEST_F(XmlrpcPortTest, EveryNameAnswersThroughPythonClientAndReleaseJoins)
{
    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    ASSERT_TRUE(waitForPort());

    const std::string namesFile = root.dir() + "/names.txt";
    {
        std::ofstream out(namesFile);
        for (int k = 0; k < kXmlrpcMethodCount; ++k) out << XmlrpcMethodName(k) << "\n";
    }
    int status = -1;
    const std::string out = RunCommand("python3 " + ScriptPath() + " " + namesFile + " 2>&1", &status);
    EXPECT_EQ(0, status) << out;
    EXPECT_NE(std::string::npos, out.find("checked 392 names\ndone")) << out;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(PortAnswers());
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("XmlrpcRMServerThread thread id is")) << log;
    EXPECT_NE(std::string::npos, log.find("Running XML-RPC server...")) << log;
}

TEST_F(XmlrpcPortTest, PortTakenEndsTheThreadWithTheFailureLineNamingThePort)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in addr = Loopback();
    ASSERT_EQ(0, bind(holder, (sockaddr *)&addr, sizeof addr)) << "port 20003 in use";
    ASSERT_EQ(0, listen(holder, 1));

    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());  // the thread has ended by itself
    close(holder);

    const std::string log = logText();
    const size_t running = log.find("Running XML-RPC server...");
    ASSERT_NE(std::string::npos, running) << log;
    // The failure names the port it could not have.
    EXPECT_NE(std::string::npos, log.find("xmlrpc_server_abyss() failed.  cannot listen on TCP port 20003: ", running))
        << log;
}

// Process and setting methods through Python's client: the conveyor
// detection waits for a trigger sent on a second connection; installation,
// default program, recording and DH run their real functions.
TEST_F(XmlrpcPortTest, ProcessMethodsThroughPythonClient)
{
    static std::atomic<bool> triggered{false};
    triggered = false;
    XmlrpcLuaBindingOverride("ConveyorComDetect", [](lua_State *L) {
        for (int k = 0; k < 2500 && !triggered; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!triggered) return luaL_error(L, "robot errcode:76");
        lua_pushnumber(L, 1);
        return 1;
    });
    XmlrpcLuaBindingOverride("ConveyorComDetectTrigger", [](lua_State *L) {
        triggered = true;
        lua_pushnumber(L, 1);
        return 1;
    });
    for (const char *real : {"SetRobotInstallAngle", "GetRobotInstallAngle", "LoadDefaultProgConfig", "SetTPDParam",
                             "SetTPDDelete", "GetDHCompensation"})
        XmlrpcLuaBindingOverride(real, nullptr);
    const std::string userConfig = "/usr/local/etc/controller/user.config";
    root.writeFile(userConfig, "[USER_PARAM]\nINSTALL_POS = 0\n");
    root.writeFile("/usr/local/etc/controller/ex_device.config", "[TM_INIT]\nTM_AUTO_LOAD_PROG_FLAG = 0\nTM_AUTO_LOAD_PROG_NAME = \n");

    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    ASSERT_TRUE(waitForPort());
    int status = -1;
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_process_check.py";
    const std::string out = RunCommand("python3 " + script + " 2>&1", &status);
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("done\n", out);
    const std::string user = root.readFile(userConfig);
    EXPECT_NE(std::string::npos, user.find("INSTALL_POS = 1")) << user;  // 90, 0; 45, 0 left it
    const std::string exDevice = root.readFile("/usr/local/etc/controller/ex_device.config");
    EXPECT_NE(std::string::npos, exDevice.find("/usr/local/etc/controller/lua/a.lua"))
        << exDevice;
}

// A client at 127.0.0.2 moves a file through the file ports it asked for
// into a root without the user folder (the controller makes it), and loads
// the uploaded file and a program of the program folder.
TEST_F(XmlrpcPortTest, FileTransfersServeTheCallerAndProgramLoadTakesTheUpload)
{
    ASSERT_FALSE(std::filesystem::exists(root.path("/usr/local/etc/web/file/user/")));
    runFilesCheck("");
    std::ifstream stored(root.path("/usr/local/etc/web/file/user/demo.lua"));
    EXPECT_EQ("-- demo program\nWaitMs(10)\n",
              std::string(std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>()));
}

// A plain file where the user folder belongs: the upload is closed without
// an answer and both failures reach the log.
TEST_F(XmlrpcPortTest, AnUploadFolderThatCannotBeMadeIsLogged)
{
    root.writeFile("/usr/local/etc/web/file", "not a folder");
    runFilesCheck(" blocked");
    std::string log;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.find("fopen file failed") == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = logText();
    }
    EXPECT_NE(std::string::npos, log.find("file upload mkdir failed path is /usr/local/etc/web/file/user/")) << log;
    EXPECT_NE(std::string::npos, log.find("file upload fopen file failed path is /usr/local/etc/web/file/user/demo.lua"))
        << log;
}
