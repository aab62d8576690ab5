// force_builtins.py starts robotctl on a temporary root and reads the force
// sensor through 8080 and XML-RPC, under the fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ForceBuiltins, ForceReadingAndPayloadOnTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("force_builtins.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
