// line_answers.py starts robotctl on a plain root and on one whose safety
// plane alarm stops the arm every cycle: a line that fails by its own error
// answers that error on both, a line a stop cuts answers 14 and its line;
// then a MoveJ refused with the drives off while a cabinet input blocks
// command processing gets one answer, and the next line its own; each wait
// cut by each stop answers 14 and its line.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunPart(const char *args)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("line_answers.py", root.dir(), args), &text)) << text;
    printf("%s", text.c_str());
}

TEST(LineAnswers, EachLineGetsOneAnswerThatSaysWhatEndedIt) { RunPart(""); }

// Each waiting built-in cut by StopMotion, a drive leaving the bus and the
// emergency-stop input answers 14 and its line.
TEST(LineAnswers, EachWaitCutByEachStopAnswersStopped) { RunPart(" --part waits"); }

// The pause, stop and e-stop inputs and ProgramResume raise requests of the
// controller's own: no client of 8080, 8060 or 8065 reads an answer it did
// not ask for.
TEST(LineAnswers, TheControllersOwnRequestsAnswerNoClient) { RunPart(" --part unasked"); }

}  // namespace
