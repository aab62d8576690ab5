// Moves that wait for their arrival, end to end: blocking_moves.py starts
// robotctl on a temporary root and cuts blocking moves of every kind by every
// stop, a disable and the e-stop input, over XML-RPC, as command lines and
// inside a program; it asks moves right after a disable and under a held
// e-stop; and it interleaves moves, stops, disables, pauses and speed
// changes at random from a seed. Each case has a controller of its own.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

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
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("blocking_moves.py", root.dir(), " " + args), &text)) << text;
    printf("%s", text.c_str());
}

// The table, a route and two move kinds a case, so that each case keeps
// well within the time a test is given.
TEST(BlockingMoves, JointAndLinearMovesCutOverXmlrpc) { RunCase("--case table --route xmlrpc --kinds MoveJ,MoveL"); }
TEST(BlockingMoves, ArcAndSplineMovesCutOverXmlrpc) { RunCase("--case table --route xmlrpc --kinds MoveC,SplineEnd"); }
TEST(BlockingMoves, JointAndLinearMovesCutAsCommandLines) { RunCase("--case table --route line --kinds MoveJ,MoveL"); }
TEST(BlockingMoves, ArcAndSplineMovesCutAsCommandLines) { RunCase("--case table --route line --kinds MoveC,SplineEnd"); }
TEST(BlockingMoves, JointAndLinearMovesCutInAProgram) { RunCase("--case table --route program --kinds MoveJ,MoveL"); }
TEST(BlockingMoves, ArcAndSplineMovesCutInAProgram) { RunCase("--case table --route program --kinds MoveC,SplineEnd"); }

// A spline block cut by each interrupter, then the next block with no other
// move between: it runs from where the arm stands to its last point.
TEST(BlockingMoves, SplineBlockAfterACutOneRunsToItsEndOverXmlrpc) { RunCase("--case splinecut --route xmlrpc"); }
TEST(BlockingMoves, SplineBlockAfterACutOneRunsToItsEndInAProgram) { RunCase("--case splinecut --route program"); }
// The same for the new-spline blocks, B-spline and line-circle, cut by the
// e-stop input, the interrupter whose stop outlasts a reset made at once
// (the stepped cut table cuts them by every interrupter).
TEST(BlockingMoves, NewSplineBlockAfterACutOneRunsToItsEndOverXmlrpc)
{
    RunCase("--case splinecut --route xmlrpc --blocks NewSplineEnd,LineCircleEnd --cuts e-stop");
}

// A move paused, resumed while it brakes and cut by each interrupter, then
// the recovery: the next blocking MoveJ starts where the arm stands.
TEST(BlockingMoves, AMoveAfterAPausedResumedAndCutOneRunsOverXmlrpc) { RunCase("--case pausecut --route xmlrpc"); }
TEST(BlockingMoves, AMoveAfterAPausedResumedAndCutOneRunsAsCommandLines) { RunCase("--case pausecut --route line"); }

TEST(BlockingMoves, AMoveRightAfterADisableIsRefusedAndStays) { RunCase("--case disable"); }

TEST(BlockingMoves, EveryMoveUnderTheHeldEmergencyStopIsRefused) { RunCase("--case estop"); }

// The interleaving from two fixed seeds, and from a drawn one on request.
TEST(BlockingMoves, RandomInterleavingSeed1) { RunCase("--case random --seed 1 --seconds 45"); }
TEST(BlockingMoves, RandomInterleavingSeed2) { RunCase("--case random --seed 2 --seconds 45"); }

TEST(BlockingMoves, DrawnSeed)
{
    const char *seed = getenv("ROBOT_BLOCKING_SEED");
    if (seed == nullptr) GTEST_SKIP() << "a drawn seed's run only (ROBOT_BLOCKING_SEED=N, ROBOT_BLOCKING_SECONDS=S)";
    const char *seconds = getenv("ROBOT_BLOCKING_SECONDS");
    RunCase(std::string("--case random --seed ") + seed + " --seconds " + (seconds != nullptr ? seconds : "200"));
}

}  // namespace
