// aux_link_unload.py starts robotctl on a temporary root, loads the auxiliary
// UDP driver with no peer, unloads it under the link's own error, resets and
// moves the arm through Python's XML-RPC client, under the fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(AuxLinkUnload, UnloadRunsUnderTheLinksOwnErrorAndTheResetClearsIt)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("aux_link_unload.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
