// Every built-in the built-in list marks as moving anything, asked over
// XML-RPC or as a command line under the held e-stop, with the drives off,
// with an error standing, during a jog, with values out of their ranges and
// on a cell with no external axis: gated_moves.py starts robotctl on a
// temporary root and checks each answer is the refusal's code, nothing is
// queued, nothing moves once the condition is gone, and no marked built-in
// lacks a row.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(GatedMoves, EveryMotionBuiltinIsRefusedUnderEachGate)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("gated_moves.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
