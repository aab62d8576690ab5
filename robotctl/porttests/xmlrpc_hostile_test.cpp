// xmlrpc_hostile.py starts robotctl on a temporary root and sends its XML-RPC
// port deep and entity-laden bodies and idle and slow connections, under the
// fixed-ports lock like every test of this folder.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "basetools/checkedbuild.h"
#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(XmlrpcHostile, DeepEntityAndIdlePeersLeaveTheControllerServing)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
#if defined(__SANITIZE_ADDRESS__) || defined(ROBOT_THREAD_CHECKED)
    const std::string extra = " --sanitized";  // freed memory stays resident in the checker's keeping
#else
    const std::string extra;
#endif
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("xmlrpc_hostile.py", root.dir(), extra), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
