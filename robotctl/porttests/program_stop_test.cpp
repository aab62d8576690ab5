// Stops of programs and command lines that loop inside coroutines, end to
// end: program_stop.py starts robotctl on a temporary root and stops them
// through XML-RPC while it watches the program state and port 8080.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ProgramStop, EndlessLoopsInCoroutinesAreStopped)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("program_stop.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
