// The function coils of the Modbus slave end to end: function_coils.py
// starts robotctl on a temporary root and writes the coils with pymodbus.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(FunctionCoils, AModbusMasterClearsStartsAndSwitchesTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("function_coils.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
