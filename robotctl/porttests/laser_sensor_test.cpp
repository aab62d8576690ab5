// laser_sensor.py starts robotctl on a temporary root and runs the laser
// seam sensor built-ins on 8080 and 20003, under the fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(LaserSensorBuiltins, InterfaceAddressAndLaserOnOnTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("laser_sensor.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
