// A joint stream end to end: servo_stream.py starts robotctl on a temporary
// root, streams numbered ServoJ set-points through XML-RPC and reads their
// times and the joints from the data exchange on UDP 20006.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ServoStream, NumberedSetPointsAreTimedOnceAndFollowed)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("servo_stream.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
