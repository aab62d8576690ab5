// Careless motion input end to end: careless_moves.py starts robotctl on a
// temporary root and sends MoveJ command lines on 8080 with NaN and infinite
// speeds, accelerations and overrides, and with speeds outside 1e-6..100:
// each is refused with 4 and moves nothing.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(CarelessMoves, NonFiniteValuesAndSpeedsOutsideTheRangeAreRefusedWith4)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("careless_moves.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
