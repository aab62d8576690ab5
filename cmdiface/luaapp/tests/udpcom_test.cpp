// The auxiliary controller's UDP link built-ins against the driver and its
// simulated controller on loopback, with the saved settings.

#include <fstream>
#include <memory>
#include <string>

#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"
#include "peridrv/tests/udppeer_sim.h"
#include "basetools/tests/test_paths.h"

namespace {

const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";

class LuaUdpComTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        jdevUDPDriverReset();
        std::ifstream in(std::string(SourcePath("/config/root")) + kDeviceConfig, std::ios::binary);
        root.writeFile(kDeviceConfig, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    void TearDown() override
    {
        jdevUnloadUDPDriver();
        jdevUDPDriverReset();
        LuaRuntimeTest::TearDown();
    }
    std::string config() { return root.readFile(kDeviceConfig); }
    // The parameters as ExtDevGetUDPComParam gives them, in its text.
    std::string params()
    {
        EXPECT_EQ("", run("ip, port = ExtDevGetUDPComParam()"));
        return std::string(resultRecord().msgcontent);
    }
    // The saved section from its first key to the next section.
    std::string section()
    {
        const std::string text = config();
        const size_t at = text.find("[UDP_CONFIG]\n");
        return text.substr(at, text.find("\n[", at + 1) - at);
    }
};

TEST_F(LuaUdpComTest, ParametersGoToTheDriverAndTheFile)
{
    ASSERT_EQ("", run("r = ExtDevSetUDPComParam('127.0.0.1', 5000, 5, 100, 3, 200, 1, 10, 7, 1)"));
    EXPECT_EQ(1, global("r"));
    EXPECT_EQ("127.0.0.1,5000,5,100,3,200,1,10,7,1", params());
    lua_getglobal(L, "ip");
    EXPECT_EQ(LUA_TSTRING, lua_type(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(5000, global("port"));
    const std::string saved =
        "[UDP_CONFIG]\nSELFSTARTENABLE = 1.000000\nUDPIP = 127.0.0.1\nUDPPORT = 5000.000000\n"
        "UDPPERIOD = 5.000000\nLOSSPKGTIME = 100.000000\nLOSSPKGNUM = 3.000000\nDISCONNECTTIME = 200.000000\n"
        "RECONNECTENABLE = 1.000000\nRECONNECTPERIOD = 10.000000\nRECONNECTNUM = 7.000000";
    EXPECT_EQ(saved, section());

    // Three arguments: the seven supervision values stay and are saved again.
    ASSERT_EQ("", run("ExtDevSetUDPComParam('127.0.0.2', 6000, 4)"));
    EXPECT_EQ("127.0.0.2,6000,4,100,3,200,1,10,7,1", params());
    std::string again = saved;
    again.replace(again.find("127.0.0.1"), 9, "127.0.0.2");
    again.replace(again.find("5000.000000"), 4, "6000");
    again.replace(again.find("UDPPERIOD = 5"), 13, "UDPPERIOD = 4");
    EXPECT_EQ(again, section());
}

TEST_F(LuaUdpComTest, RefusedParametersChangeNothing)
{
    ASSERT_EQ("", run("ExtDevSetUDPComParam('127.0.0.1', 5000, 5, 100, 3, 200, 1, 10, 7, 0)"));
    const std::string file = config(), before = params();
    const struct {
        const char *call;
        const char *error;
    } cases[] = {
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 5, 100, 0, 200, 1, 10, 7, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 5, 100, 21, 200, 1, 10, 7, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 0, 100, 3, 200, 1, 10, 7, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 5, 1001, 3, 200, 1, 10, 7, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 5, 100, 3, 200, 2, 10, 7, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 5, 100, 3, 200, 1, 10, 51, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('1.2.3.4\\n[X]', 1, 5)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('1.2.3.4\\0', 1, 5)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 0)", "robot errcode:4"},
        {"ExtDevSetUDPComParam('127.0.0.1', 1, 5, 100)", "robot errcode:3"},
        {"ExtDevSetUDPComParam({}, 1, 5)", "string expected, got table)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        const std::string error = run(c.call);
        EXPECT_TRUE(endsWith(error, c.error)) << error;
        EXPECT_EQ(file, config());
        EXPECT_EQ(before, params());
    }
}

TEST_F(LuaUdpComTest, DriverLoadUnloadResetAndClose)
{
    udpsim::Peer peer;
    // Patient supervision (a second without frames, then 50 retries 100 ms
    // apart): a test program starved of the CPU between two calls must not
    // see the link fail there, which unloads the driver, so that a second
    // load succeeds and the unload finds nothing. The defaults gave up after
    // about 120 ms.
    ASSERT_EQ("", run("ExtDevSetUDPComParam('127.0.0.1', " + std::to_string(peer.port()) +
                      ", 2, 1000, 20, 1000, 1, 100, 50, 0)"));
    ASSERT_EQ("", run("a = ExtDevLoadUDPDriver() b = ExtDevLoadUDPDriver()"));
    EXPECT_EQ(0, global("a"));
    EXPECT_EQ(-1, global("b"));
    ASSERT_EQ("", run("c = ExtDevUDPClientComReset() d = ExtDevUDPClientComClose()"));
    EXPECT_EQ(0, global("c"));
    EXPECT_EQ(0, global("d"));
    ASSERT_EQ("", run("e = ExtDevUnloadUDPDriver() f = ExtDevUnloadUDPDriver()"));
    EXPECT_EQ(0, global("e"));
    EXPECT_EQ(-1, global("f"));
}

TEST_F(LuaUdpComTest, UnloadRunsUnderTheLinksOwnLossOnly)
{
    // The link's loss stays set while the link is down: the unload that lets
    // the link go runs under it (the close never waits), the load still waits
    // for a clear arm, and any other fault holds the unload as before.
    const struct {
        uint32_t cmdPoint;
        uint32_t io;
        const char *unload;
    } cases[] = {
        {kxCtlExAxisComError, kxCtlIOOK, ""},
        {kxCtlExAxisComLossError, kxCtlIOOK, ""},
        {kxCtlExAxisComError, kxCtlIONOError, "robot errcode:14"},
        {kxCtlCmdPointOK, kxCtlIONOError, "robot errcode:14"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmdPoint);
        SharedStore(mcb.cmdPointError, c.cmdPoint);
        SharedStore(mcb.ioError, c.io);
        const std::string error = run("r = ExtDevUnloadUDPDriver()");
        if (*c.unload == '\0') {
            EXPECT_EQ("", error);
            EXPECT_EQ(-1, global("r"));  // nothing was loaded
        } else {
            EXPECT_TRUE(endsWith(error, c.unload)) << error;
        }
        EXPECT_TRUE(endsWith(run("ExtDevLoadUDPDriver()"), "robot errcode:14"));
        EXPECT_EQ("", run("ExtDevUDPClientComClose()"));  // never waits
    }
    SharedStore(mcb.cmdPointError, kxCtlCmdPointOK);
    SharedStore(mcb.ioError, kxCtlIOOK);
}

}  // namespace
