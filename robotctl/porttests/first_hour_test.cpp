// The first start on a fresh root: first_hour.py starts robotctl on a root
// laid out by the install script and checks its boot, its ready line and the
// file-backed getters with Python's XML-RPC client, then a start with 8080
// taken and one on a root that cannot be written.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunStep(const char *step)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("first_hour.py", root.dir(), std::string(" --step ") + step), &text))
        << text;
    printf("%s", text.c_str());
}

TEST(FirstHour, FreshRootBootsCleanAndAnswersEveryFileGetter) { RunStep("fresh"); }

TEST(FirstHour, APortTakenBeforehandIsNamed) { RunStep("taken"); }

TEST(FirstHour, ARootThatCannotBeWrittenIsSaidAtStart)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run robotctl as another user";
    RunStep("readonly");
}

}  // namespace
