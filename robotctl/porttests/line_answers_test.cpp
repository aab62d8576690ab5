// line_answers.py starts robotctl on a plain root and on one whose safety
// plane alarm stops the arm every cycle: a line that fails by its own error
// answers that error on both, a line a stop cuts answers 14 and its line;
// then a MoveJ refused with the drives off while a cabinet input blocks
// command processing gets one answer, and the next line its own.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(LineAnswers, EachLineGetsOneAnswerThatSaysWhatEndedIt)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("line_answers.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
