// The device-link built-ins on the controller's fixed ports: their XML-RPC
// methods on 20003 called with Python's own client, and a text message to the
// data-exchange peer on 20006.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"
#include "basetools/tests/test_paths.h"

namespace {

// Runs the device links over real loopback sockets. One test sets the UDP parameters directly and
// expects a Python client to read the same values through the XML-RPC server. The other makes a
// local datagram socket the peer of the data exchange and takes apart the frame that a Lua call
// sends to it. The fixture sets the loopback environment variable and the log module for both, and
// each test starts and releases the server thread it needs.
sockaddr_in loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

bool portAnswers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port);
    const bool ok = connect(fd, (sockaddr *)&addr, sizeof addr) == 0;
    close(fd);
    return ok;
}

// One datagram within ms, or "" when none comes.
std::string receiveWithin(int fd, int ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    // A timeout gives 0 and an error gives -1; both end as "". An empty datagram also reads as "",
    // so the two cannot be told apart.
    if (poll(&p, 1, ms) != 1) return "";
    char buf[2048];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, (size_t)n) : "";
}

class DeviceLinksPortTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        // The base class goes first because root is used right below; TearDown runs in the
        // opposite order.
        LuaRuntimeTest::SetUp();
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
    }
    void TearDown() override
    {
        unsetenv(EXHAL_LOOPBACK_ENV);
        LogModuleResetForTest(1);
        LuaRuntimeTest::TearDown();
    }
};

TEST_F(DeviceLinksPortTest, MethodsAnswerAsTheirFunctionsThroughPythonClient)
{
    jdevUDPDriverReset();
    // The script must print these ten values again in the same order, behind a leading 0 for
    // success.
    ASSERT_EQ(0, jexhSetUDPClientComParam("127.0.0.9", 7001, 3, 100, 4, 200, 1, 10, 6, 0));
    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    bool up = false;
    // The thread may not be listening yet, so the port is polled for up to about five seconds.
    for (int k = 0; k < 500 && !up; ++k) {
        up = portAnswers(20003);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(up);
    std::string out;
    FILE *p = popen((std::string("python3 ") + SourcePath("/cmdiface/luaapp/porttests/devicelinks_check.py 2>&1")).c_str(), "r");
    ASSERT_NE(nullptr, p);
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    jdevUDPDriverReset();
    EXPECT_EQ("udp [0, '127.0.0.9', 7001, 3, 100, 4, 200, 1, 10, 6, 0]\nread 0\nread13 4\ndone\n", out);
}

TEST_F(DeviceLinksPortTest, MessageGoesToThePeerOfTheDataExchange)
{
    cndeReset();
    ASSERT_EQ(0, RcvCNDECmdThreadCreate());
    // Without a peer nothing can be sent.
    EXPECT_TRUE(endsWith(run("SendCNDEMsg(5, 'hi')"), "robot errcode:14"));
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the system choose a free port, so the peer cannot collide with the controller's
    // own.
    sockaddr_in local = loopback(0);
    ASSERT_EQ(0, bind(peer, (sockaddr *)&local, sizeof local));
    sockaddr_in controller = loopback(CNDE_UDP_PORT);
    // One input packet (too short to be a frame) makes this socket the peer;
    // the controller answers it.
    ASSERT_EQ(1, sendto(peer, "x", 1, 0, (sockaddr *)&controller, sizeof controller));
    // Taking the answer out of the socket here matters: otherwise the next receive would return it
    // in place of the message.
    EXPECT_NE("", receiveWithin(peer, 2000));
    ASSERT_EQ("", run("r = SendCNDEMsg(5, 'hi')"));
    EXPECT_EQ(1, global("r"));
    const std::string frame = receiveWithin(peer, 2000);
    // Six bytes stand before the content, the three content bytes follow, and two more close the
    // frame: 6 + 3 + 2 = 11. The last two are not compared.
    ASSERT_EQ(11u, frame.size());
    EXPECT_EQ(6, frame[3]);
    // The content length is sent low byte first; the casts keep a byte above 0x7f from turning
    // negative.
    EXPECT_EQ(3, (uint8_t)frame[4] | (uint8_t)frame[5] << 8);
    // The content is the number 5 as one byte followed by the text. The escape ends before "h"
    // because that is no hexadecimal digit.
    EXPECT_EQ(std::string("\x05hi", 3), frame.substr(6, 3));
    EXPECT_EQ("", receiveWithin(peer, 100));  // one frame only
    close(peer);
    RcvCNDECmdThreadRelease();
    cndeReset();
}

}  // namespace
