// The first start on a fresh root: first_hour.py starts robotctl on a root
// laid out by the install script and checks its boot and the file-backed
// getters with Python's XML-RPC client.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(FirstHour, FreshRootBootsCleanAndAnswersEveryFileGetter)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("first_hour.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
