// xmlrpc_devices.py starts robotctl on a temporary root and switches its
// motion modes through Python's XML-RPC client, under the fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(XmlrpcDevices, MotionModesSwitchOnTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("xmlrpc_devices.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
