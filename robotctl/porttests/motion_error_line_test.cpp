// motion_error_line.py starts robotctl on a temporary root whose safety
// plane holds the motion error from the start: motion lines on 8080 are
// refused with 14, each under its own number, and a line that asks nothing
// of the arm runs.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(MotionErrorLine, AMotionLineUnderTheMotionErrorIsRefusedWith14)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("motion_error_line.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
