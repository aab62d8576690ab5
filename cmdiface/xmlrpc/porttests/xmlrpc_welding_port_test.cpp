// Welding methods on 127.0.0.1:20003 through Python's own XML-RPC client:
// each runs its real built-in over the idle arm and answers its result.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "motionctl/iofault/tests/iofault_fixture.h"
#include "trajplan/trajectory/kxmcarctrace.h"
#include "xmlrpc_python_client.h"
#include "basetools/tests/test_paths.h"

namespace {

// Starts the XML-RPC server inside the test process, waits until its port accepts a connection,
// then has a separate python3 process call it. The fixture fills a root directory with a log
// folder and the user configuration before the server starts. The server is released before the
// checks on the script's result, and the last checks read what the calls left in saved values and
// shared state.
constexpr int kPort = 20003;

bool portAnswers()
{
    // A loopback connect fails at once while nothing listens, so this works as a cheap poll. The
    // descriptor is closed on both outcomes because the caller may poll hundreds of times.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, (sockaddr *)&addr, sizeof addr) == 0;
    close(fd);
    return ok;
}

class XmlrpcWeldingPortTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        // The environment belongs to the whole process, so TearDown has to unset this again or
        // later tests would inherit it.
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        std::ifstream in(SourcePath("/config/root/usr/local/etc/controller/user.config"), std::ios::binary);
        root.writeFile(userConfig, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        mpb.toolNum = 1;
    }
    void TearDown() override
    {
        unsetenv(EXHAL_LOOPBACK_ENV);
        LogModuleResetForTest(1);
    }
};

TEST_F(XmlrpcWeldingPortTest, ArcWeaveAndTrackingAnswerAsTheirBuiltins)
{
    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    bool up = false;
    // Waits at most 500 times 10 ms, about 5 seconds; the assignment inside the condition ends the
    // loop on the first accepted connection.
    for (int k = 0; k < 500 && !(up = portAnswers()); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(up);
    int status = -1;
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_welding_check.py";
    // Folding stderr into the output means a Python traceback or warning also breaks the exact
    // comparison with "done".
    const std::string out = RunCommand("python3 " + script + " 2>&1", &status);
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("done\n", out);
    // What the calls left behind: the weave set without its side dwells,
    // the tracking set with its start moved past the sample count.
    EXPECT_EQ(0, atof(savedValue("WEAVE2_LTIME").c_str()));
    EXPECT_EQ(2, atof(savedValue("WEAVE2_TYPE").c_str()));
    EXPECT_EQ(6, fpb.arctrace.tstartlr);
}

}  // namespace
