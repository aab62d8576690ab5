// Every move built-in asked over XML-RPC under the held e-stop, with the
// drives off, with an error standing, during a jog and with values out of
// their ranges: gated_moves.py starts robotctl on a temporary root and
// checks each answer is the refusal's code, nothing is queued, and nothing
// moves once the condition is gone.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(GatedMoves, EveryMoveBuiltinIsRefusedUnderEachGateOverXmlrpc)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("gated_moves.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
