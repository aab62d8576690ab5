// Bad input against robotctl as a process: bad_input.py starts it on a
// temporary root and storms its client ports, then checks that every port
// still serves; a second case lets a command client vanish and waits for the
// keep-alive to release it. Here they run under the fixed-ports lock like
// every test of this folder.

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunCase(const std::string &name)
{
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("bad_input.py", root.dir(), " --case " + name), &text)) << text;
    printf("%s", text.c_str());
}

TEST(BadInput, StormLeavesEveryPortServingAndLosesNoQueuedCommand) { RunCase("storm"); }

TEST(BadInput, VanishedClientIsReleasedByKeepAliveAndTheNextIsServed) { RunCase("vanish"); }

}  // namespace
