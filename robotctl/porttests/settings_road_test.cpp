// Setting built-ins through robotctl's command port: settings_road.py sets a
// system variable, and two XML-RPC clients a variable each at once, restarts
// robotctl on the same root and reads them back, and checks a refused soft
// limit.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(SettingsRoad, SystemVariableSurvivesARestartAndALimitIsRefused)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("settings_road.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
