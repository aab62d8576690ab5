// Modbus TCP against the running robotctl: modbus_road.py puts the slave on
// a test port through the settings database, reads the joints with pymodbus
// and mbpoll and an analog output with pymodbus, and polls a pymodbus device
// through a master added over 8080.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

// pymodbus is installed for the system interpreter only.
void RunUnderSystemPython(const std::string &script)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string command = PortScriptCommand(script, root.dir(), "");
    ASSERT_EQ(0u, command.rfind("python3 ", 0));
    command = "/usr/bin/" + command;
    std::string text;
    EXPECT_EQ(0, RunCapturing(command, &text)) << text;
    printf("%s", text.c_str());
}

TEST(ModbusRoad, SlaveImageAnalogOutputAndPolledDeviceOverTheLivePorts) { RunUnderSystemPython("modbus_road.py"); }

// modbus_functions.py: every function sent to the slave on port 502 is
// answered, one it does not serve with the illegal-function exception.
TEST(ModbusRoad, EveryFunctionIsAnsweredAndUnservedOnesWithIllegalFunction)
{
    RunUnderSystemPython("modbus_functions.py");
}

}  // namespace
