// Program control end to end: program_road.py starts robotctl on a temporary
// root and drives it with Python's XML-RPC client and the file port.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ProgramRoad, ProgramWrittenThroughTheFilePortLoadsAndRuns)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("program_road.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
