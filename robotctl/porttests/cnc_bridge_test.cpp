// cnc_bridge.py runs the simulated CNC, the CNC bridge and robotctl as
// processes on the bridge's fixed queues, under the fixed-ports lock.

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

// Frames a run before left on the queues would read as a talking bridge.
void RemoveQueue(key_t key)
{
    int id = msgget(key, 0);
    if (id >= 0) msgctl(id, IPC_RMID, nullptr);
}

// How the link ends after the cycle ran: the bridge killed, or the CNC
// dropping the link.
class CncBridgeRoad : public ::testing::TestWithParam<const char *> {};

TEST_P(CncBridgeRoad, SlotScriptLinksTheCncAndCommandLinesDriveIt)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    ASSERT_TRUE(std::filesystem::exists(CNCBRIDGE_PATH));
    ASSERT_TRUE(std::filesystem::exists(FOCASSIM_PATH));
    RemoveQueue(TO_EXDEVICE_MSG_ID);
    RemoveQueue(FROM_EXDEVICE_MSG_ID);
    TestRoot root;
    std::string text;
    int rc = RunCapturing(PortScriptCommand("cnc_bridge.py", root.dir(),
                                            std::string(" --bridge '") + CNCBRIDGE_PATH + "' --sim '" +
                                                FOCASSIM_PATH + "' --end " + GetParam()),
                          &text);
    RemoveQueue(TO_EXDEVICE_MSG_ID);
    RemoveQueue(FROM_EXDEVICE_MSG_ID);
    EXPECT_EQ(0, rc) << text;
    printf("%s", text.c_str());
}

INSTANTIATE_TEST_SUITE_P(LinkEnds, CncBridgeRoad, ::testing::Values("kill", "drop"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
