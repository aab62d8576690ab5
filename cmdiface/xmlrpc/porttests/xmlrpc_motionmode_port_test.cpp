// The motion-mode switches and the external-axis move with their real
// built-ins on the simulated arm, called through the server on port 20003
// with Python's own XML-RPC client.

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "cmdiface/xmlrpc/tests/xmlrpc_stepped_arm.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "platform/ecrt/ecrtsim.h"
#include "xmlrpc_python_client.h"

// The client link owns the server thread's start and release.
int XmlrpcRMServerThreadCreate(void);
int XmlrpcRMServerThreadRelease(void);

namespace {

// The server binds the loopback address only.
class XmlrpcMotionModePortTest : public XmlrpcArmTest {
protected:
    void SetUp() override
    {
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        XmlrpcArmTest::SetUp();
    }
    void TearDown() override
    {
        XmlrpcArmTest::TearDown();
        unsetenv(EXHAL_LOOPBACK_ENV);
    }
};

TEST_F(XmlrpcMotionModePortTest, PythonClientSwitchesModesAndExtAxisMoveJAnswersItsCode)
{
    EnableDrives();
    ecrtSimSetInput(0, 0x5012, 0, 0x0002);  // safety-stop input 0 opened
    for (int i = 0; i < 5; ++i) Millisecond();

    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_motionmode_check.py";
    std::string out;
    int status = -1;
    // The server's thread may still be opening its socket.
    for (int attempt = 0; attempt < 50; ++attempt) {
        out = RunCommand("python3 " + script + " 2>&1", &status);
        if (status == 0 || out.find("Connection refused") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("AngularSpeedStart=0\nAngularSpeedEnd=0\nSingularAvoidStart=0\nSingularAvoidEnd=0\nExtAxisMoveJ=99\ndone\n",
              out);
    EXPECT_EQ(0, jmcMqLength());
}

}  // namespace
