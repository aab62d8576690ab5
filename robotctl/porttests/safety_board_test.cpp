// robotctl in safety-stop mode 2 against two simulated safety-board
// controllers on pseudo-terminals (safety_board.py), under the fixed-ports
// lock like every test of this folder.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(SafetyBoardRoad, FramesJointsAndResetThroughRobotctl)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("safety_board.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
