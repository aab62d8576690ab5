// `make run` and `make run-cell` build only their programs, and end them when
// a supervisor sends SIGTERM to make (or to run-cell's script) and on Ctrl-C:
// make_run.py runs each target in the source tree on a temporary root and
// finds nothing left running, the ports free and the exit codes as said.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(MakeRun, BuildsOnlyItsProgramsAndSigtermToMakeOrCtrlCEndsThem)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    for (const char *target : {"run", "run-cell"}) {
        for (const char *stop : {"sigterm", "ctrl-c", "sigterm-script"}) {
            if (std::string(stop) == "sigterm-script" && std::string(target) != "run-cell") continue;
            SCOPED_TRACE(std::string(target) + ", " + stop);
            TestRoot root;
            std::string text;
            const std::string args = std::string(" --target ") + target + " --stop " + stop;
            EXPECT_EQ(0, RunCapturing(PortScriptCommand("make_run.py", root.dir(), args), &text)) << text;
            printf("%s", text.c_str());
        }
    }
}

}  // namespace
