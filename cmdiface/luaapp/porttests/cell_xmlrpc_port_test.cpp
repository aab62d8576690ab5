// Cell device methods of the XML-RPC server on 127.0.0.1:20003, called with
// Python's own client: the external-axis status, a tractor move queued on
// the external-axis layer and the parameters of one auxiliary servo.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "cmdiface/xmlrpc/porttests/xmlrpc_python_client.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "peridrv/jdev485axisdriver.h"
#include "peridrv/jdev485axisdriver_testhooks.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

// Starts the XML-RPC server inside the test process and lets a Python script call it, then
// compares the script's printed lines with the state prepared beforehand. The controller globals,
// the external-axis setup and servo 2 are filled in first and published with jmcPublishCycleState,
// because the status method is expected to show them. After the server is released, the head of
// the external-axis queue shows what the tractor call left behind. The globals belong to the whole
// process, so the test clears them at the start and undoes its settings at the end.
int XmlrpcRMServerThreadCreate(void);
int XmlrpcRMServerThreadRelease(void);

namespace {

bool portAnswers()
{
    // The server comes up on its own thread, so the port is tried up to 500 times with 10 ms
    // between tries, about five seconds in all.
    for (int k = 0; k < 500; ++k) {
        // Each try takes a new socket, since one whose connect failed cannot portably be used for
        // another attempt.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(20003);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, (sockaddr *)&addr, sizeof addr) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(CellXmlrpcPortTest, StatusTractorAndServoThroughPythonClient)
{
    TestRoot root;
    setenv(EXHAL_LOOPBACK_ENV, "1", 1);
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
    LogModuleResetForTest(0);
    {
        // The default device configuration is copied from the source tree into the test's own
        // root, so nothing the test writes reaches the original.
        std::ifstream in(SourcePath("/config/root/usr/local/etc/controller/ex_device.config"));
        root.writeFile("/usr/local/etc/controller/ex_device.config",
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    memset(&how, 0, sizeof how);
    jmcmcbinit(&mcb);
    jmcMqClear();
    jmcExqClear();
    mpb.state = TGEN_IDLE;
    mpb.sysJntsNo = 6;
    // The move gates open: both safety-stop inputs closed, the drives on.
    howInputBuf.toolBoxInput[0] = 0x3;
    mcb.enabled = 1;
    for (int &g : mpb.gripperState) g = GRIPPER_IDLE;
    mcb.exAxisComType = 1;
    ASSERT_EQ(0, jmcSetExternalAxisNum(3, 0, 0, TOOL{}));
    for (int k = 0; k < 2; k++) {
        mpb.externalAxisStatus[k].exAxisRDY = 1;
        mcb.exAxisControl.exAxisHomeState[k] = 1;
    }
    // These two values come back in the first expected line as 12.5 and 7.
    mpb.externalAxisStatus[0].exAxisPosBack = 12.5;
    mpb.externalAxisStatus[0].exAxisErrorCode = 7;
    how.auxAng[0] = how.auxAngSet[0] = 10;  // axis 1 at rest at 10
    readStatus();
    jmcPublishCycleState();  // the state records as one motion cycle leaves them
    jdevAuxServoModuleReset();
    // The ratio 10.5 is exact in a float, so Python prints it without rounding digits.
    AUXSERVO_PARAM servo = {2, 1, 7, 3, 131072, 10.5f};
    ASSERT_EQ(0, jexhAuxServoSetParam(servo));

    ASSERT_EQ(0, XmlrpcRMServerThreadCreate());
    ASSERT_TRUE(portAnswers());
    int status = -1;
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "cell_xmlrpc_check.py";
    // Standard error is merged into the output, so a Python traceback appears in the message of a
    // failed check.
    const std::string out = RunCommand("python3 " + script + " 2>&1", &status);
    // The server is stopped before the output is judged, and the checks on it are EXPECT, so a
    // mismatch still lets the cleanup below run.
    EXPECT_EQ(0, XmlrpcRMServerThreadRelease());
    EXPECT_EQ(0, status) << out;
    EXPECT_NE(std::string::npos, out.find("ExtAxisGetStatus(0) [0, 12.5, 0.0, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0]\n")) << out;
    // Axis 4 is refused: the first value is the code 4 and the rest are zeros.
    EXPECT_NE(std::string::npos, out.find("ExtAxisGetStatus(4) [4, 0.0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n")) << out;
    EXPECT_NE(std::string::npos, out.find("TractorMoveL(25, 50) 0\n")) << out;
    EXPECT_NE(std::string::npos, out.find("TractorMoveL(25, 0) 4\n")) << out;
    EXPECT_NE(std::string::npos, out.find("AuxServoGetParam(2) [0, 1, 7, 3, 131072, 10.5]\n")) << out;
    // Id 16 lies just past the fifteen servos and gives 124.
    EXPECT_NE(std::string::npos, out.find("AuxServoGetParam(16) [124, 0, 0, 0, 0, 0.0]\n")) << out;
    EXAXIS_REQUEST r;
    ASSERT_EQ(0, jmcExqGetAtHead(&r));
    // A move of 25 is added to where each axis stands: 10 + 25 = 35 for the first, 0 + 25 = 25 for
    // the second. The call with speed 0 returned 4.
    EXPECT_DOUBLE_EQ(35, r.exAxisTargetPos[0]);
    EXPECT_DOUBLE_EQ(25, r.exAxisTargetPos[1]);
    jdevAuxServoModuleReset();
    howInputBuf.toolBoxInput[0] = 0;
    mcb.enabled = 0;
    unsetenv(EXHAL_LOOPBACK_ENV);
    LogModuleResetForTest(1);
}

}  // namespace
