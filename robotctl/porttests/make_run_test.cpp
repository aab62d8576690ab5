// `make run` and `make run-cell` build only their programs, and end them when
// a supervisor sends SIGTERM to make: make_run.py runs each target in the
// source tree on a temporary root and finds nothing left running and the
// ports free.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(MakeRun, BuildsOnlyItsProgramsAndSigtermToMakeEndsThem)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    for (const char *target : {"run", "run-cell"}) {
        SCOPED_TRACE(target);
        TestRoot root;
        std::string text;
        EXPECT_EQ(0, RunCapturing(PortScriptCommand("make_run.py", root.dir(), std::string(" --target ") + target),
                                  &text))
            << text;
        printf("%s", text.c_str());
    }
}

}  // namespace
