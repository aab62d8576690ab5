// A stop followed at once by the reset, end to end: stop_reset.py starts
// robotctl on a temporary root and crosses each stop (StopMotion,
// ProgramStop, the STOP frame) with a crawling move, a crawling blocking
// move, a fast move and the arm at rest, and with gaps of 0 to 20 ms before
// the reset; after each the next blocking move, command line and program
// run and answer; a MoveJ line sent on the reset's answer after an error
// raised on a line or over XML-RPC runs; a servo stream cut by a stop with
// no reset goes on and the arm follows it, and its set-point refused once
// another client's move was taken since the stop leaves that move running
// to its target, the stream over XML-RPC, on command lines or in programs;
// under the held e-stop input the immediate ids answer 31 as the lines that
// run in order do.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(StopReset, EachStopFollowedAtOnceByTheResetLeavesTheControllerReady)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_reset.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

TEST(StopReset, AServoStreamCutByAStopWithNoResetGoesOnAndTheArmFollows)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_reset.py", root.dir(), " --case servo"), &text)) << text;
    printf("%s", text.c_str());
}

TEST(StopReset, AServoSetPointRefusedBesideAnotherClientsMoveLeavesThatMoveRunning)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_reset.py", root.dir(), " --case servo-beside"), &text))
        << text;
    printf("%s", text.c_str());
}

TEST(StopReset, UnderTheHeldEstopTheImmediateIdsAnswer31AsTheOrderedLinesDo)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_reset.py", root.dir(), " --case estop"), &text)) << text;
    printf("%s", text.c_str());
}

TEST(StopReset, AMoveLineSentOnTheResetsAnswerRunsAfterAnErrorOnALineOrOverXmlrpc)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("stop_reset.py", root.dir(), " --case text"), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
