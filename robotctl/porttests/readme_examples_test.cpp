// The README's examples of driving the arm: readme_examples.py starts
// robotctl on a temporary root and runs each marked example of the section
// against it, in order.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ReadmeExamples, EveryExampleRunsAgainstTheController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("readme_examples.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
