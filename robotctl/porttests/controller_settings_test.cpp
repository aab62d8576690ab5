// Controller settings through robotctl's command port: controller_settings.py
// starts a background program by name, is refused an open-Lua name outside
// its folder and an emergency-stop mode out of range, and saves a good one.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ControllerSettings, BackgroundProgramOpenLuaNameAndEmergencyStopOnTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("controller_settings.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
