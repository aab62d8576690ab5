// Careless motion input through the server on port 20003 with Python's own
// client, MoveJ with its real built-in on the simulated arm: speeds,
// accelerations and overrides that are NaN or infinite and short joint and
// pose arrays move nothing; so do speeds outside 1e-6..100, which would run
// at the full default; three or no external-axis values run, zero-filled;
// more than four move nothing.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "xmlrpc_arm_port.h"
#include "xmlrpc_python_client.h"

namespace {

using XmlrpcMotionInputPortTest = XmlrpcArmPortTest;

TEST_F(XmlrpcMotionInputPortTest, NonFiniteValuesAndShortArraysMoveNothing)
{
    EnableDrives();
    const JNTS start = Measured();
    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "xmlrpc_motioninput_check.py";
    int status = -1;
    const std::string out = RunScriptWhenServing(script, &status);
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("speed nan=4\nacceleration nan=4\noverride nan=4\n"
              "speed inf=4\nacceleration inf=4\noverride inf=4\n"
              "speed -inf=4\nacceleration -inf=4\noverride -inf=4\n"
              "four joints=4\nfive pose values=4\n"
              "five external axes=4\nsix external axes=4\nfour external axes and a text=4\n"
              "three external axes=0\nat the goal=True\n"
              "speed 1e308 back=4\nspeed 0 back=4\nno external axes back=0\n",
              out.substr(0, out.find("forward of two joints=")));
    EXPECT_NE(std::string::npos, out.find("same as padded=True\ndone\n")) << out;
    EXPECT_LT(Off(start), 0.2) << "the two moves went there and back";
    EXPECT_EQ(0, jmcMqLength());

    const std::string log = LogText();
    for (const char *line : {"MoveJ refused: argument 5 holds NaN", "MoveJ refused: argument 6 holds inf",
                             "MoveJ refused: argument 7 holds -inf",
                             "xmlrpc_MoveJ refused: parameter 1 has 4 of its 6 elements",
                             "xmlrpc_MoveJ refused: parameter 2 has 5 of its 6 elements",
                             "xmlrpc_MoveJ refused: parameter 8 has 5 elements, more than its 4",
                             "xmlrpc_MoveJ refused: parameter 8 has 6 elements, more than its 4",
                             "MoveJ refused: speed inf %, acceleration 100 %, each must lie inside 1e-6 to 100",
                             "MoveJ refused: speed 0 %, acceleration 100 %, each must lie inside 1e-6 to 100"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
}

}  // namespace
