// A blocking move whose drives drop out under it, with no stop asked, and a
// blocking move the motion thread never decides, on the stepped simulated
// arm: the first answers the disable's 101 as soon as the enable resets the
// command to the arm, the second the arm's own answer once the arm has stood
// at its command for a second, and not before.

#include <math.h>

#include <string>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "ecrtsim.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "stepped_lua_arm.h"

namespace {

constexpr int kDrive = 3;  // bus position of joint 3's drive

// The drive reports "switch on disabled" whatever it is told.
void HoldSwitchedOff(int position, void *)
{
    ecrtSimSetInput(position, 0x6041, 0, 0x0250);
}

class SteppedResyncTest : public SteppedCommandLineTest {
protected:
    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        EnableDrives();
        start_ = Measured();
    }

    void TearDown() override
    {
        ecrtSimSetCycleHook(kDrive, nullptr, nullptr);
        everyMillisecond = nullptr;
        SteppedCommandLineTest::TearDown();
    }

    std::string MoveJTo(const JNTS &goal, int speed)
    {
        return Run("return MoveJ(" + JointsAndPose(goal) + ",0,0," + std::to_string(speed) +
                   ",100,100,0,0,0,0,-1,0,0,0,0,0,0,0)");
    }

    JNTS start_ = {};
};

TEST_F(SteppedResyncTest, AMoveWhoseDriveDropsOutWithNoStopAnswersTheDisable)
{
    ASSERT_EQ(0, mcb.statusWordStopMode) << "a dropped drive asks no stop on the default configuration";
    const JNTS goal = Shifted(start_, {20, -5, 5, 5, -5, 10});
    long droppedAt = -1;
    everyMillisecond = [&](long ms) {
        if (droppedAt < 0 && ms >= 400) {
            droppedAt = ms;
            ecrtSimSetCycleHook(kDrive, HoldSwitchedOff, nullptr);
        }
        // Bounds a wait that nothing answers.
        if (ms == 20000) jmcStop();
    };
    elapsed = 0;
    const std::string error = MoveJTo(goal, 20);
    const long answeredAt = elapsed;
    EXPECT_NE(std::string::npos, error.find("robot errcode:101")) << "answered [" << error << "]";
    ASSERT_GT(droppedAt, 0) << "the move answered before its drive dropped out";
    EXPECT_LT(answeredAt - droppedAt, 100) << "ms from the drop-out to the answer";
    EXPECT_GT(Off(goal), 1.0) << "the arm went on to the goal";

    // The drive back, the arm enabled again: the next move runs to its goal.
    ecrtSimSetCycleHook(kDrive, nullptr, nullptr);
    everyMillisecond = nullptr;
    for (int i = 0; i < 200; ++i) Millisecond();
    uint8_t found = 0;
    jmcResetAllError(&found);
    for (int i = 0; i < 50; ++i) Millisecond();
    if (mcb.enabled != 1) EnableDrives();
    ASSERT_EQ("", MoveJTo(start_, 100));
    for (int i = 0; i < 100; ++i) Millisecond();
    EXPECT_LT(Off(start_), 0.01);
}

// A move of more than a second answers at its arrival. The same move with
// the queue set up afresh in its first millisecond (the motion thread has
// taken it) runs to the same end with its number never decided: it answers
// the arm's done a second after its arrival.
TEST_F(SteppedResyncTest, AnUndecidedMoveAnswersASecondAfterItsArrivalAndADecidedOneAtIt)
{
    const JNTS goal = Shifted(start_, {20, 0, 0, 0, 0, 0});
    long took[2] = {0, 0};
    for (int forgotten = 0; forgotten < 2; ++forgotten) {
        SCOPED_TRACE(forgotten ? "never decided" : "decided");
        everyMillisecond = [&](long ms) {
            if (forgotten && ms == 1) jmcMqInit();
            // Bounds a wait that nothing answers: a stop cuts no number the
            // fresh queue never took, an error stands in any wait's way.
            if (ms == 20000) SharedStore(mcb.paraError, kxCtlToolNumError);
        };
        elapsed = 0;
        luaTakeStoppedWait();
        EXPECT_EQ("", MoveJTo(goal, 10));
        took[forgotten] = elapsed;
        everyMillisecond = nullptr;
        EXPECT_FALSE(luaTakeStoppedWait());
        EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "answered before its arrival";
        ASSERT_EQ("", MoveJTo(start_, 100));
        for (int i = 0; i < 100; ++i) Millisecond();
        ASSERT_LT(Off(start_), 0.01);
    }
    EXPECT_GT(took[0], 1500) << "the move is not longer than the wait's second";
    EXPECT_GE(took[1] - took[0], 1000) << "ms the undecided move waited after its arrival";
    EXPECT_LE(took[1] - took[0], 1050) << "ms the undecided move waited after its arrival";
}

// A move asked on the answer of RobotEnable(1) waits for the drives the
// enable is switching on and runs; an enable that does not come (a drive
// stays switched off) leaves it 101 once its wait is over.
TEST_F(SteppedResyncTest, AMoveAskedOnTheEnablesAnswerWaitsForTheDrives)
{
    const JNTS goal = Shifted(start_, {5, 0, 0, 0, 0, 0});
    const struct {
        const char *name;
        bool driveStaysOff;
    } rows[] = {{"the drives come on", false}, {"a drive stays off", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        jmcDisable();
        for (int i = 0; i < 2000 && mcb.enabled != 0; ++i) Millisecond();
        ASSERT_EQ(0, mcb.enabled);
        if (row.driveStaysOff) ecrtSimSetCycleHook(kDrive, HoldSwitchedOff, nullptr);
        everyMillisecond = [&](long ms) {
            if (ms == 20000) jmcStop();  // bounds a wait that nothing answers
        };
        elapsed = 0;
        const std::string error =
            Run("RobotEnable(1) return MoveJ(" + JointsAndPose(goal) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)");
        everyMillisecond = nullptr;
        if (row.driveStaysOff) {
            EXPECT_NE(std::string::npos, error.find("robot errcode:101")) << "answered [" << error << "]";
            EXPECT_GE(elapsed, 2000) << "ms before the refusal";
            EXPECT_LT(elapsed, 2100) << "ms before the refusal";
            EXPECT_LT(Off(start_), 0.01) << "the arm moved";
            ecrtSimSetCycleHook(kDrive, nullptr, nullptr);
            jmcDisable();
        } else {
            EXPECT_EQ("", error);
            EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "answered before its arrival";
            if (mcb.enabled != 1) EnableDrives();
            ASSERT_EQ("", MoveJTo(start_, 100));
            for (int i = 0; i < 100; ++i) Millisecond();
            ASSERT_LT(Off(start_), 0.01);
        }
    }
}

}  // namespace
