// device_links.py starts robotctl on a temporary root and drives the torque
// system and the outgoing XML-RPC call with command lines on 8080, under the
// fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(DeviceLinks, TorqueSystemAndXmlrpcCallOnTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("device_links.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
