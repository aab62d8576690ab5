// Tests of the motion-synchronous IO: the checks of the command builders,
// the gating by motion number and planner state, the input waits, and an
// output that fires at its point of a queued motion.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "motionctl/controller/tests/planner_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Sets the channel counts that the builders check against. A `doConfig` entry of -1 marks an
// output without a function; the 0 left by a plain `memset` would not mean that.
void configureChannels() {
    mpb.pioOutNo = 16;
    mpb.axlePioOutNo = 2;
    mpb.dacOutNo = 2;
    mpb.axleDacOutNo = 1;
    mpb.pioInNo = 16;
    mpb.axlePioInNo = 2;
    mpb.adcInNo = 2;
    mpb.axleAdcInNo = 1;
    for (int &f : mcb.doConfig) f = -1;
}

}  // namespace

// Runs the output phase alone, without a planner: the tests set `mpb.motionCmdNum` and `mpb.state`
// by hand to decide when a queued command is due.
class SoftPlcTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        std::memset(&mpb, 0, sizeof mpb);
        configureChannels();
        // Has to come before the motion numbers are set, because clearing the queue also resets
        // `softPLCIOControl.motionCmdNum` to 0.
        jmcIOqClear();
        mpb.state = TGEN_SERVICE;
        // With both numbers at 1, a command queued by a test is stamped 1 and is due in the next
        // cycle.
        mpb.motionCmdNum = 1;
        mcb.softPLCIOControl.motionCmdNum = 1;
        std::memset(&out, 0, sizeof out);
        std::memset(&in, 0, sizeof in);
    }

    // One call stands for one cycle of the motion thread and carries out at most one queued
    // command.
    int cycle() { return softPLCIOProcess(&out, &in); }

    HOW_OUTPUT_BUF out;
    HOW_INPUT_BUF in;
};

TEST_F(SoftPlcTest, BuildersCheckChannelThenFunctionThenValue) {
    // One refused call with its expected return code and error word. Where a call breaks two
    // rules, the earlier check decides: DO 9 with value 7 reports the function, not the value.
    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
        uint32_t ioError;
    };
    const Case cases[] = {
        {"DO past the count", [] { return jmcSoftPLCDout(16, 1, 5); }, -1, kxCtlIONOError},
        {"DO negative", [] { return jmcSoftPLCDout(-1, 1, 5); }, -1, kxCtlIONOError},
        {"DO with a function", [] { return jmcSoftPLCDout(9, 1, 5); }, -1, kxCtlIONOConfigError},
        {"DO function before value", [] { return jmcSoftPLCDout(9, 7, 5); }, -1, kxCtlIONOConfigError},
        {"DO value 2", [] { return jmcSoftPLCDout(3, 2, 5); }, -2, kxCtlIOVALUEError},
        {"tool DO past the count", [] { return jmcSoftPLCAxleDout(2, 1, 5); }, -1, kxCtlIONOError},
        {"AO above full scale", [] { return jmcSoftPLCAout(0, 4095.5f, 5); }, -2, kxCtlIOVALUEError},
        {"AO negative", [] { return jmcSoftPLCAout(1, -0.5f, 5); }, -2, kxCtlIOVALUEError},
        {"tool AO value", [] { return jmcSoftPLCAxleAout(0, 5000.0f, 5); }, -2, kxCtlIOVALUEError},
        {"DI value", [] { return jmcSoftPLCDin(0, 3, 10, 5); }, -2, kxCtlIOVALUEError},
        {"tool DI past the count", [] { return jmcSoftPLCAxleDin(2, 1, 10, 5); }, -1, kxCtlIONOError},
        {"AI sign", [] { return jmcSoftPLCAin(0, 2, 100, 10, 5); }, -2, kxCtlIOVALUEError},
        {"AI threshold", [] { return jmcSoftPLCAin(0, 0, 4096, 10, 5); }, -2, kxCtlIOVALUEError},
        {"tool AI past the count", [] { return jmcSoftPLCAxleAin(1, 0, 100, 10, 5); }, -1, kxCtlIONOError},
    };
    mcb.doConfig[1] = 5;  // cabinet DO 9 carries a function
    for (const Case &c : cases) {
        mcb.ioError = 0x16000000;
        mpb.currentLine = 0;
        EXPECT_EQ(c.result, c.call()) << c.what;
        EXPECT_EQ(c.ioError, mcb.ioError) << c.what;
        EXPECT_EQ(5, mpb.currentLine) << c.what;
    }
    EXPECT_EQ(0, jmcIOqLength());

    mcb.doConfig[1] = -1;
    mcb.ioError = 0x16000000;
    EXPECT_EQ(0, jmcSoftPLCDout(9, 1, 6));
    // 4095 is the top of the analog range and still allowed; 4095.5 was refused above.
    EXPECT_EQ(0, jmcSoftPLCAout(1, 4095.0f, 6));
    EXPECT_EQ(0, jmcSoftPLCAxleAin(0, 1, 4095, 10, 6));
    EXPECT_EQ(3, jmcIOqLength());
    EXPECT_EQ(0x16000000u, mcb.ioError);
    // The analog input wait is only queued, not yet run, so its result is still -1.
    EXPECT_EQ(-1, jmcGetSoftPLCInFlag());
}

TEST_F(SoftPlcTest, ChannelsAreBoundedByTheIoWordsAsWellAsTheConfiguredCounts) {
    // Counts configured beyond what the IO words hold.
    mpb.pioOutNo = mpb.pioInNo = mpb.axlePioOutNo = 40;
    mpb.dacOutNo = 4;
    mpb.axleDacOutNo = mpb.adcInNo = mpb.axleAdcInNo = 3;
    EXPECT_EQ(-1, jmcSoftPLCDout(16, 1, 1));
    EXPECT_EQ(-1, jmcSoftPLCAxleDout(16, 1, 1));
    EXPECT_EQ(-1, jmcSoftPLCAout(2, 10, 1));
    EXPECT_EQ(-1, jmcSoftPLCAxleAout(1, 10, 1));
    EXPECT_EQ(-1, jmcSoftPLCDin(16, 1, 10, 1));
    EXPECT_EQ(-1, jmcSoftPLCAin(2, 0, 10, 10, 1));
    EXPECT_EQ(-1, jmcSoftPLCAxleAin(1, 0, 10, 10, 1));
    // The last channels that fit, 15 and 1, are still accepted, so the bound is not one too low.
    EXPECT_EQ(0, jmcSoftPLCDout(15, 1, 1));
    EXPECT_EQ(0, jmcSoftPLCAout(1, 10, 1));
    EXPECT_EQ(2, jmcIOqLength());
}

TEST_F(SoftPlcTest, FullQueueRefusesWithoutAnErrorWord) {
    // 255 commands fill the queue; the modulo keeps each channel number valid. The next command
    // gets -3, and since its channel and value are fine, no error word is set.
    for (int i = 0; i < 255; i++) ASSERT_EQ(0, jmcSoftPLCDout(i % 16, 1, i));
    EXPECT_EQ(1, jmcSoftPLCIOQueueIsFull());
    mcb.ioError = 0x16000000;
    EXPECT_EQ(-3, jmcSoftPLCAxleDout(0, 1, 300));
    EXPECT_EQ(0x16000000u, mcb.ioError);
}

TEST_F(SoftPlcTest, CommandsWaitForTheirMotionAndARunningPlanner) {
    // The command is stamped 7. It holds while motion 6 runs and is due from motion 7 on, so at 8
    // only the planner state can keep it back, as pause and drag do.
    mcb.softPLCIOControl.motionCmdNum = 7;
    ASSERT_EQ(0, jmcSoftPLCDout(3, 1, 40));
    mpb.motionCmdNum = 6;
    cycle();
    EXPECT_EQ(0, out.pioOutput[0]);
    mpb.motionCmdNum = 8;
    for (int state : {TGEN_PAUSE, TGEN_DRAG}) {
        mpb.state = state;
        cycle();
        EXPECT_EQ(0, out.pioOutput[0]) << state;
    }
    mpb.state = TGEN_IDLE;
    // Set by hand to show that firing a digital output clears it.
    mpb.setDOBlend = 1;
    cycle();
    EXPECT_EQ(1 << 3, out.pioOutput[0]);
    EXPECT_EQ(40, mpb.currentLine);
    EXPECT_EQ(0, mpb.setDOBlend);
    EXPECT_EQ(1, jmcIOqIsEmpty());
}

TEST_F(SoftPlcTest, OneCommandPerCycleOldestFirst) {
    // Both tool outputs start on, so switching off channel 1 must leave 0x1 and not touch its
    // neighbour.
    out.axlePioOutput[0] = 0x3;
    // Two commands for the same channel make the order visible: 100 must appear for one cycle
    // before 2000 replaces it.
    ASSERT_EQ(0, jmcSoftPLCAout(1, 100.9f, 1));
    ASSERT_EQ(0, jmcSoftPLCAout(1, 2000, 2));
    ASSERT_EQ(0, jmcSoftPLCAxleDout(1, 0, 3));
    ASSERT_EQ(0, jmcSoftPLCAxleAout(0, 4095, 4));
    cycle();
    EXPECT_EQ(100, out.dacOutput[1]);  // truncated
    cycle();
    EXPECT_EQ(2000, out.dacOutput[1]);
    cycle();
    EXPECT_EQ(0x1, out.axlePioOutput[0]);
    cycle();
    EXPECT_EQ(4095, out.axleDacOutput[0]);
    EXPECT_EQ(4, mpb.currentLine);
}

TEST_F(SoftPlcTest, DigitalWaitHoldsTheQueueUntilSeenOrTimedOut) {
    // The output queued behind the wait must not overtake it. Cycles 1 to 100 are pending, cycle
    // 101 ends the wait with 0, and only the cycle after that sets the output.
    ASSERT_EQ(0, jmcSoftPLCDin(4, 1, 100, 50));
    ASSERT_EQ(0, jmcSoftPLCDout(0, 1, 51));
    for (int k = 1; k <= 100; k++) {
        cycle();
        ASSERT_EQ(-1, jmcGetSoftPLCInFlag()) << "cycle " << k;
        ASSERT_EQ(0, out.pioOutput[0]) << "cycle " << k;
    }
    cycle();  // the 101st cycle exceeds the time-out
    EXPECT_EQ(0, jmcGetSoftPLCInFlag());
    EXPECT_EQ(50, mpb.currentLine);
    cycle();
    EXPECT_EQ(1, out.pioOutput[0]);

    // Seen on the tool input: ends at once with the awaited value.
    ASSERT_EQ(0, jmcSoftPLCAxleDin(1, 1, 100, 60));
    cycle();
    EXPECT_EQ(-1, jmcGetSoftPLCInFlag());
    // Bit 1 is tool input 1, the channel waited for. Ending the wait also resets the pending flag
    // and the cycle count, so the next wait counts from zero.
    in.axlePioInput[0] = 0x2;
    cycle();
    EXPECT_EQ(1, jmcGetSoftPLCInFlag());
    EXPECT_EQ(0, mcb.softPLCIOControl.softPLCInFlag);
    EXPECT_EQ(0, mcb.softPLCIOControl.softPLCInCount);
}

TEST_F(SoftPlcTest, AnalogWaitsCompareStrictly) {
    in.adcInput[1] = 2000;
    // The second argument selects the direction: 0 waits for a value above the threshold, 1 for
    // one below.
    ASSERT_EQ(0, jmcSoftPLCAin(1, 0, 2000, 3, 70));
    cycle();
    cycle();
    EXPECT_EQ(-1, jmcGetSoftPLCInFlag());  // exactly the threshold is not above it
    in.adcInput[1] = 2001;
    cycle();
    EXPECT_EQ(1, jmcGetSoftPLCInFlag());

    in.axleAdcInput[0] = 500;
    ASSERT_EQ(0, jmcSoftPLCAxleAin(0, 1, 500, 3, 71));
    // An input equal to the threshold never satisfies the wait, so it runs out: three cycles
    // pending, then the fourth ends it with 0.
    for (int k = 1; k <= 3; k++) {
        cycle();
        EXPECT_EQ(-1, jmcGetSoftPLCInFlag()) << k;
    }
    cycle();
    EXPECT_EQ(0, jmcGetSoftPLCInFlag());
    EXPECT_EQ(71, mpb.currentLine);
}

TEST_F(SoftPlcTest, ClearEndsAPendingWait) {
    ASSERT_EQ(0, jmcSoftPLCDin(0, 1, 1000, 1));
    // Takes the wait off the queue and makes it pending, so the clear below has to end a running
    // wait and not just drop a queued command.
    cycle();
    ASSERT_EQ(1, mcb.softPLCIOControl.softPLCInFlag);
    jmcIOqClear();
    EXPECT_EQ(0, mcb.softPLCIOControl.softPLCInFlag);
    EXPECT_EQ(0, mcb.softPLCIOControl.motionCmdNum);
    // Stamped 0 after the clear, which is below the current motion 1, so it fires in the next
    // cycle.
    ASSERT_EQ(0, jmcSoftPLCDout(2, 1, 2));
    cycle();
    EXPECT_EQ(1 << 2, out.pioOutput[0]);
}

// The output phase runs before the set-point control phase in each cycle, as
// in the motion thread.
class SoftPlcMotionTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        configureChannels();
        std::memset(&out, 0, sizeof out);
        std::memset(&in, 0, sizeof in);
    }

    // Queues a move as the move builders do: the next motion number.
    void queueMove(const JNTS &goal) {
        MOTION_REQUEST r = jointRequest(goal);
        // Incremented before use, so IO commands queued after this move carry the same number and
        // wait for it.
        r.motionCmdNum = ++mcb.softPLCIOControl.motionCmdNum;
        queue(r);
    }

    HOW_OUTPUT_BUF out;
    HOW_INPUT_BUF in;
};

TEST_F(SoftPlcMotionTest, OutputsFireAsTheirMoveStarts) {
    // The stamps are 0 for output 5, 1 for output 3, queued after the first move, and 2 for the
    // analog output, queued after the second.
    ASSERT_EQ(0, jmcSoftPLCDout(5, 1, 1));  // before any move: stamped 0
    queueMove(joints(10, -30, 60, 0, 45, 0));
    ASSERT_EQ(0, jmcSoftPLCDout(3, 1, 2));
    queueMove(joints(10, -20, 50, 0, 45, 0));
    ASSERT_EQ(0, jmcSoftPLCAout(0, 1234, 3));

    int motionSeen[3] = {-1, -1, -1};
    int fired[3] = {-1, -1, -1};
    for (int k = 0; k < 20000 && fired[2] < 0; k++) {
        // Read before both phases, so it is the number that the output phase sees in this cycle.
        // Read after `step`, a move's start would be noted one cycle early. The bound of 20000
        // cycles ends the loop if an output never fires.
        const int running = mpb.motionCmdNum;
        softPLCIOProcess(&out, &in);
        step();
        if (running >= 1 && running <= 2 && motionSeen[running] < 0) motionSeen[running] = k;
        if (fired[0] < 0 && (out.pioOutput[0] & (1 << 5))) fired[0] = k;
        if (fired[1] < 0 && (out.pioOutput[0] & (1 << 3))) fired[1] = k;
        if (fired[2] < 0 && out.dacOutput[0] == 1234) fired[2] = k;
    }
    ASSERT_GT(motionSeen[1], 0);
    ASSERT_GT(motionSeen[2], motionSeen[1]);
    // The command queued before any move goes with the first one, then one a cycle.
    EXPECT_EQ(motionSeen[1], fired[0]);
    EXPECT_EQ(motionSeen[1] + 1, fired[1]);
    EXPECT_EQ(motionSeen[2], fired[2]);
}
