// The client road end to end: client_road.py starts robotctl on a temporary
// root and drives it through its ports with raw and XML-RPC clients. Here it
// runs under the fixed-ports lock like every test of this folder.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ClientRoad, RobotctlAnswersItsClientsEndToEnd)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("client_road.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
