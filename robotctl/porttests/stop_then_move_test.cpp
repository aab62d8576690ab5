// A move right after a stop, over XML-RPC: stop_then_move.py starts robotctl
// on a temporary root and asks a MoveJ and a MoveL on each StopMotion's
// answer, row after row (a stop at rest, one that cut a move, one that met
// the task cycle held); each goes to its target and answers success. Then
// each stop (StopMotion, ProgramStop, the STOP frame on 8060) cuts a command
// line in each waiting built-in, a moving line and a waiting program: the
// stopped line has answered "14,1", once, and a MoveJ asked on the stop's
// answer goes to its target and answers success.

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

TEST(StopThenMove, AMoveOnTheAnswerOfEachStopOfALineOrProgramRuns)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_then_move.py", root.dir(), " --case lines"), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
