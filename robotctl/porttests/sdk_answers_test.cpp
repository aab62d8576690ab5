// SDK setters whose answer must match what they did, end to end:
// sdk_answers.py starts robotctl on a temporary root and, through XML-RPC on
// 20003 with the 8081 state frames watched, checks that a smooth SetDO
// switches at the end of its move (at once with nothing queued; a smooth
// SetDO or SetToolDO never after a stop cut that move, running or paused),
// that SetSpeed clamps to 0..100 percent, and that a
// refused SetToolCoord or SetWObjCoord answers the error it leaves.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(SdkAnswers, SmoothOutputsSpeedOverridesAndFrameNumbersDoWhatTheirAnswersSay)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("sdk_answers.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
