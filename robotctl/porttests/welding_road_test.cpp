// Welding and service commands through robotctl's command port: see
// welding_road.py.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(WeldingRoad, CurrentRelationReachesTheAnalogOutputAndServiceCommandsAnswer)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("welding_road.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
