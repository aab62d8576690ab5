// Path moves end to end: path_moves.py starts robotctl on a temporary root,
// sends a spline block as command lines on 8080 and calls the spline
// methods, MoveCart, NewSpiral and the jog through XML-RPC on 20003.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(PathMoves, SplineBlocksCartesianSpiralAndJogMoveTheArm)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("path_moves.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
