// whole_system.py runs the cell (robotctl, plcbridge on the simulated card,
// cncbridge with the simulated CNC) on one temporary root and checks every
// outside interface through its port with a real client.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <filesystem>
#include <string>

#include "exthal/msg_queue_ops.h"
#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

namespace {

// Frames a run before left on the bridge queues would read as a talking bridge.
void RemoveQueue(key_t key)
{
    int id = msgget(key, 0);
    if (id >= 0) msgctl(id, IPC_RMID, nullptr);
}

TEST(WholeSystem, EveryInterfaceOfTheCellThroughItsPort)
{
    for (const char *path : {CNCBRIDGE_PATH, FOCASSIM_PATH, PLCBRIDGE_PATH, PLC_CELL_PATH})
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    RemoveQueue(TO_EXDEVICE_MSG_ID);
    RemoveQueue(FROM_EXDEVICE_MSG_ID);
    TestRoot root;
    // pymodbus is installed for the system interpreter only.
    std::string command = PortScriptCommand("whole_system.py", root.dir(),
                                            std::string(" --plcbridge '") + PLCBRIDGE_PATH + "' --plc-cell '" +
                                                PLC_CELL_PATH + "' --cncbridge '" + CNCBRIDGE_PATH +
                                                "' --focassim '" + FOCASSIM_PATH + "'");
    ASSERT_EQ(0u, command.rfind("python3 ", 0));
    std::string text;
    int rc = RunCapturing("/usr/bin/" + command, &text);
    RemoveQueue(TO_EXDEVICE_MSG_ID);
    RemoveQueue(FROM_EXDEVICE_MSG_ID);
    EXPECT_EQ(0, rc) << text;
    printf("%s", text.c_str());
}

}  // namespace
