// A random sequence of many clients and faults, end to end:
// random_sequence.py starts robotctl on a temporary root and plays a
// sequence drawn from a seed (moves of every kind over XML-RPC, command
// lines on 8080 and 8060 and a program, pauses, speed changes, stops,
// disables, mode changes, resets, the e-stop input and a drive off the bus),
// checking after each recovery that the next move, line and program run and
// that every answer was the right one. Each seed has a controller of its own.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

void RunSequence(const std::string &args)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("random_sequence.py", root.dir(), " " + args), &text)) << text;
    printf("%s", text.c_str());
}

// Fixed seeds: each draws moves of several kinds from several clients
// beside the operator's stops, pauses, speed changes and faults.
TEST(RandomSequence, Seed1) { RunSequence("--seed 1"); }
TEST(RandomSequence, Seed7) { RunSequence("--seed 7"); }
TEST(RandomSequence, Seed16) { RunSequence("--seed 16"); }

// A program's Circle whose points were drawn where the arm stood as another
// client's MoveL set off is planned from that line's end, leaves the arm's
// reach and is refused before it moves, cutting the line; the client's jog
// and MoveC after it are refused while that error stands, the same error
// read again, not one of their own.
TEST(RandomSequence, MovesRefusedUnderAnAstrayCirclesErrorRaiseNoneOfTheirOwn)
{
    const std::string steps =
        std::string(ROBOT_SOURCE_DIR) + "/robotctl/porttests/random_sequence_circle_beside_line.json";
    RunSequence("--steps '" + steps + "'");
}

// A client's Circle cut by the switch to manual mode and back, then its two
// new-spline blocks: the first, asked while the switch is under way, is
// refused; the second, asked once the mode is back, is not refused for the
// switch, its points drawn where the cut Circle still braked lying off the
// arm once it stands (the error of a block's start off the arm, its due).
TEST(RandomSequence, MovesAfterTheSwitchToManualAndBackUnderAMoveAreTakenAgain)
{
    const std::string steps =
        std::string(ROBOT_SOURCE_DIR) + "/robotctl/porttests/random_sequence_manual_under_a_move.json";
    RunSequence("--steps '" + steps + "'");
}

// A client's queued MoveJ, then its Circle drawn where the arm stood while
// that move still ran: the Circle is planned from the MoveJ's end, leaves
// joint 4's range and is refused before it moves (14, its error standing
// until the reset), an error of that refused step, not one uncaused.
TEST(RandomSequence, ACircleBehindItsOwnQueuedMoveRefusedForItsRangeRaisesTheErrorOfThatStep)
{
    const std::string steps =
        std::string(ROBOT_SOURCE_DIR) + "/robotctl/porttests/random_sequence_circle_behind_own_queued_move.json";
    RunSequence("--steps '" + steps + "'");
}

// A command line's queued MoveJ, then its new-spline block drawn where the
// arm stood before that move set off: the block is planned from the MoveJ's
// end, its first point off it, and refused (1/15), the error of that step.
TEST(RandomSequence, ANewSplineBlockBehindItsOwnQueuedMoveRefusedForItsStartRaisesTheErrorOfThatStep)
{
    const std::string steps =
        std::string(ROBOT_SOURCE_DIR) + "/robotctl/porttests/random_sequence_spline_behind_own_queued_move.json";
    RunSequence("--steps '" + steps + "'");
}

// An arc (another client's MoveC queued behind a line's MoveJ) or a circle
// (drawn beside a program's MoveJ) refused for joint 4's range just after a
// program's start, a drive sent off the bus after it: the start's clearing of
// the error words leaves the refusal's error latched, named again once the
// drive's own fault ends. It is the error of that refused step, standing
// until the reset, not a new one uncaused.
TEST(RandomSequence, AnArcOrCircleErrorNamedAgainAfterADriveFaultIsTheErrorOfItsRefusedStep)
{
    for (const char *name : {"random_sequence_arc_error_under_a_drive_fault.json",
                             "random_sequence_circle_error_under_a_drive_fault.json"}) {
        SCOPED_TRACE(name);
        RunSequence("--steps '" + std::string(ROBOT_SOURCE_DIR) + "/robotctl/porttests/" + name + "'");
    }
}

// A seed of one's choosing (ROBOT_SEQUENCE_SEED=N), or one drawn and printed
// (=random, as CI runs one); ROBOT_SEQUENCE_SHRINK=1 shrinks a failing one,
// and ROBOT_SEQUENCE_STEPS=FILE replays a sequence saved as JSON (a shrunk
// one).
TEST(RandomSequence, DrawnSeed)
{
    const char *seed = getenv("ROBOT_SEQUENCE_SEED");
    const char *steps = getenv("ROBOT_SEQUENCE_STEPS");
    if (seed == nullptr && steps == nullptr)
        GTEST_SKIP() << "a drawn seed's run only (ROBOT_SEQUENCE_SEED=N or random, or ROBOT_SEQUENCE_STEPS=FILE)";
    const char *shrink = getenv("ROBOT_SEQUENCE_SHRINK");
    const std::string what = steps != nullptr ? std::string("--steps ") + steps : std::string("--seed ") + seed;
    RunSequence(what + (shrink != nullptr && shrink[0] == '1' ? " --shrink" : ""));
}

}  // namespace
