// Two XML-RPC clients queueing moves at once, end to end:
// concurrent_clients.py starts robotctl on a temporary root; every blocking
// move answers for its own request, a spline block's end for its own
// points while the other client's move behind it is cut, and a path block
// with another client's request at once never steps the arm.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunCase(const std::string &args)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("concurrent_clients.py", root.dir(), " " + args), &text)) << text;
    printf("%s", text.c_str());
}

TEST(ConcurrentClients, EveryBlockingMoveAnswersForItsOwnRequest) { RunCase("--case moves"); }

TEST(ConcurrentClients, ASplineBlockAnswersForItsOwnPoints) { RunCase("--case spline"); }

// A path block of each kind and another client's MoveJ, MoveL or MoveGripper
// 0, 35 and 100 ms after it: no step, no latched error, the answers true.
TEST(ConcurrentClients, AJointSplineBlockAndAnotherClientsRequest) { RunCase("--case blocks --blocks SplineEnd"); }

TEST(ConcurrentClients, ACartesianSplineBlockAndAnotherClientsRequest)
{
    RunCase("--case blocks --blocks CartesianSplineEnd");
}

TEST(ConcurrentClients, ABSplineBlockAndAnotherClientsRequest) { RunCase("--case blocks --blocks NewSplineEnd"); }

TEST(ConcurrentClients, ALineCircleBlockAndAnotherClientsRequest) { RunCase("--case blocks --blocks LineCircleEnd"); }

// The new-spline blocks call by call over XML-RPC, where a refused call
// stops nothing: a block another client's move broke is refused alone and
// that move runs on to its target.
TEST(ConcurrentClients, ANewSplineBlockOverXmlrpcAndAnotherClientsMove)
{
    RunCase("--case blocks --route xmlrpc --blocks NewSplineEnd,LineCircleEnd --others MoveJ,MoveL");
}

TEST(ConcurrentClients, ABlockingMoveAnswersAtItsTargetWhileAnotherClientsGripperMoves)
{
    RunCase("--case gripper");
}

}  // namespace
