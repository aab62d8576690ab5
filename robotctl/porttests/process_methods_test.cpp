// Process and setting methods against the running robotctl:
// process_methods.py sets and reads back the installation angles and the
// default program, checks that ConveyorTrackMoveL refuses a foreign point
// name without moving, and that every method of these groups has its own
// handler.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ProcessMethods, InstallationDefaultProgramAndConveyorMoveThroughXmlrpc)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("process_methods.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
