// A stop that the task cycle takes too late, end to end: late_stop.py holds
// the 10 ms cycle of robotctl on a temporary root while it sends StopMotion
// and ProgramStop over XML-RPC, and checks that a stop answered -1 cuts no
// line or program started after it, and that one served in time answers 0
// and ends what runs.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(LateStop, AStopAnsweredNotMadeCutsNoLaterWork)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("late_stop.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
