// shutdown_os.py starts robotctl on a temporary root with the default
// configuration and asks ShutDownRobotOS through Python's XML-RPC client:
// robotctl ends itself with exit 0 and the host is left alone, under the
// fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ShutDownOS, TheDefaultCellEndsRobotctlInOrderAndLeavesTheHostAlone)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("shutdown_os.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
