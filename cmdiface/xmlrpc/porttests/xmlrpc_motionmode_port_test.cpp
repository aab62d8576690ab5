// The motion-mode switches and the external-axis move with their real
// built-ins on the simulated arm, called through the server on port 20003
// with Python's own XML-RPC client.

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "platform/ecrt/ecrtsim.h"
#include "xmlrpc_arm_port.h"
#include "xmlrpc_python_client.h"

namespace {

using XmlrpcMotionModePortTest = XmlrpcArmPortTest;

TEST_F(XmlrpcMotionModePortTest, PythonClientSwitchesModesAndExtAxisMoveJAnswersItsCode)
{
    EnableDrives();
    ecrtSimSetInput(0, 0x5012, 0, 0x0002);  // safety-stop input 0 opened
    for (int i = 0; i < 5; ++i) Millisecond();

    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_motionmode_check.py";
    int status = -1;
    const std::string out = RunScriptWhenServing(script, &status);
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("AngularSpeedStart=0\nAngularSpeedEnd=0\nSingularAvoidStart=0\nSingularAvoidEnd=0\nExtAxisMoveJ=99\ndone\n",
              out);
    EXPECT_EQ(0, jmcMqLength());
}

}  // namespace
