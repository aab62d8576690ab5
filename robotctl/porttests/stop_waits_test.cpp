// Waits of XML-RPC calls ended by a second client's stop while nothing
// runs, end to end: stop_waits.py starts robotctl on a temporary root.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(StopWaits, AStopFromASecondClientEndsTheWaitOfAnotherCall)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_waits.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
