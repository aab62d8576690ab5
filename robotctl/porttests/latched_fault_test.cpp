// The bus up when the client ports open, and a fault that clears by itself
// while it holds motion refused (a tool board, then a joint drive with the
// drives off): latched_fault.py starts robotctl on a
// temporary root at the tests' short start-up scales and at `make run`'s.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(LatchedFault, BusUpAtTheOpenPortsAndTheLatchedFaultReportedUntilTheReset)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    const struct {
        const char *name, *args;
    } scales[] = {
        {"tests' scales", " --start-scale 0 --hal-scale 0.01"},
        {"make run's scales", " --start-scale 0.1 --hal-scale 0.1"},
    };
    for (const auto &s : scales) {
        SCOPED_TRACE(s.name);
        TestRoot root;
        std::string text;
        EXPECT_EQ(0, RunCapturing(PortScriptCommand("latched_fault.py", root.dir(), s.args), &text)) << text;
        printf("%s", text.c_str());
    }
}

}  // namespace
