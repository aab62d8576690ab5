// An override change while a joint move, a circle or a spiral runs, end to
// end: speed_change.py starts robotctl on a temporary root, sends SetSpeed
// through XML-RPC on 20003 during a blocking MoveJ (5, 10, then 100 %, or 5,
// 1, then 100 % a second later, which must answer at its target soon after),
// and during a Circle and a NewSpiral called from a second client and a
// Circle of a robot program, which take the change and end where they end
// unchanged; each time the change at rest must be taken and the next joint
// move reach its goal.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(SpeedChange, AnOverrideChangedDuringACircleOrASpiralLeavesTheNextMoveFree)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("speed_change.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
