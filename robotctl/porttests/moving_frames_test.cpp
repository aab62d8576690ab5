// The state frames of a moving arm, end to end: moving_frames.py starts
// robotctl on a temporary root, runs a long joint move at a constant speed
// and reads the frames of 8081 and the real-time packets of 20004 meanwhile;
// the TCP pose of every frame must be that of the frame's own joints.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(MovingFrames, EveryFrameOfALongMoveHoldsThePoseOfItsOwnJoints)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("moving_frames.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
