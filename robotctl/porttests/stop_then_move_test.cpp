// A move right after a StopMotion, over XML-RPC: stop_then_move.py starts
// robotctl on a temporary root and asks a MoveJ and a MoveL on each stop's
// answer, row after row (a stop at rest, one that cut a move, one that met
// the task cycle held); each goes to its target and answers success.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(StopThenMove, AMoveOnAStopMotionsAnswerRunsEveryTimeOverXmlrpc)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_then_move.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
