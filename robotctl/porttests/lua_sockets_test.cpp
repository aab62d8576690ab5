// lua_sockets.py starts robotctl on a temporary root and drives the robot
// programs' sockets and Modbus slave with command lines on 8080, under the
// fixed-ports lock.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(LuaSockets, SocketAndModbusSlaveOnTheRunningController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("lua_sockets.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
