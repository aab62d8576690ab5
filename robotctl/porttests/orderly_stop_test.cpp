// An orderly stop is no fault, a bus loss still is: orderly_stop.py ends
// robotctl by each termination signal with the arm enabled, and loses a drive
// while it runs, then stops it during the recording, or brings it back and
// moves the arm after the reset. The stop also lets the
// settings writes of SDK clients finish without leaving a temporary file.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunCase(const std::string &args)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("orderly_stop.py", root.dir(), args), &text)) << text;
    printf("%s", text.c_str());
}

TEST(OrderlyStop, EachTerminationSignalEndsWithoutFaultOrRecording)
{
    for (const char *sig : {"SIGTERM", "SIGINT", "SIGHUP"}) {
        SCOPED_TRACE(sig);
        RunCase(std::string(" --case stop --signal ") + sig);
    }
}

TEST(OrderlyStop, BusLossRaisesError11AndTheStopCutsItsRecordingToItsRows)
{
    RunCase(" --case loss");
}

TEST(OrderlyStop, DriveThatComesBackLetsTheResetClearError11AndTheArmMove)
{
    RunCase(" --case back");
}

// Each run stops at another point of the writes.
TEST(OrderlyStop, StopWhileClientsWriteSettingsLeavesNoTemporaryFile)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        RunCase(" --case settings");
    }
}

}  // namespace
