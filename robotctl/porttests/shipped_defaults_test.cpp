// The simulated cell as a new user meets it: shipped_defaults.py starts
// robotctl on a temporary root with the default configuration and checks
// the inputs at rest and a pause input, the auxiliary servos on the shipped
// accelerations, and moves sent without external-axis values.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunStep(const char *step)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("shipped_defaults.py", root.dir(), std::string(" --step ") + step),
                              &text))
        << text;
    printf("%s", text.c_str());
}

TEST(ShippedDefaults, InputsRestInactiveAndAPauseInputFiresOnlyWhenDriven) { RunStep("inputs"); }

TEST(ShippedDefaults, AuxiliaryServosMoveOnTheShippedAccelerations) { RunStep("servos"); }

TEST(ShippedDefaults, MovesWithoutExternalAxisValuesMoveTheArm) { RunStep("axes"); }

}  // namespace
