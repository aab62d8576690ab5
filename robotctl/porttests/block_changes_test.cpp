// A path block changed while it runs, end to end: block_changes.py starts
// robotctl on a temporary root and sends a joint spline, a B-spline and a
// line-circle block over XML-RPC; a speed change half way slows the rest of
// the block, and a pause half way brakes the arm within each joint's
// acceleration limit before the resumed block ends at its last point.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunBlockChangeCase(const std::string &name)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("block_changes.py", root.dir(), " --case " + name), &text)) << text;
    printf("%s", text.c_str());
}

TEST(BlockChanges, ASpeedChangeHalfWaySlowsTheRestOfEachPathBlock) { RunBlockChangeCase("speed"); }

TEST(BlockChanges, APauseHalfWayBrakesEachPathBlockWithinTheJointLimit) { RunBlockChangeCase("pause"); }

}  // namespace
