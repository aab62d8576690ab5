// robotctl on the default configuration publishes the holding torques of
// the arm as its target joint torques, and a joint move completes without a
// current-command error, also in the rigid-body mode with the dual-encoder
// detector on: torque_feedforward.py drives it through its ports.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

namespace {

void RunScript(const char *extra)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    const std::string source = ROBOT_SOURCE_DIR;
    const std::string command = "python3 '" + source + "/forcectl/torque/porttests/torque_feedforward.py' --program '" +
                                RobotctlPath() + "' --source '" + source + "' --root '" + root.dir() + "' " + extra +
                                " 2>&1";
    std::string text;
    EXPECT_EQ(0, RunCapturing(command, &text)) << text;
    printf("%s", text.c_str());
}

TEST(TorqueFeedForward, TargetTorquesAreTheHoldingTorquesAndMoveJCompletes) { RunScript(""); }

// The rigid-body model at rest gives the same holding torques, and a move
// completes with the dual-encoder detector watching it.
TEST(TorqueFeedForward, DynamicsModeGivesTheHoldingTorquesAndMoveJCompletes) { RunScript("--dynamics"); }

}  // namespace
