/*
 * Checks the work done on the IO data in every cycle: raw inputs from how are debounced, averaged
 * and levelled into howInputBuf, and howOutputBuf is turned into terminal outputs. While the
 * safety state is on, both directions can be overridden by safety levels. The safety handler
 * itself reads the buffered inputs, so its tests write the buffer directly and skip the filter.
 * The filter and the handler carry state from call to call, which makes the number and order of
 * cycles part of each test.
 */
#include "motionctl/iofault/jmciocycle.h"

#include "iofault_fixture.h"

namespace {

using IoCycleInputTest = IoCycleTest;

// Holds DI 10 high for `pulse` cycles after it was low, then low again, and
// reports the cycle (1-based) in which the buffer first showed it, or 0.
int acceptedInCycle(int pulse)
{
    int seenAt = 0;
    for (int c = 1; c <= pulse; c++) {
        how.pioInput = 1u << 10;
        IoCycleTest::cycle();
        // Only the first sighting is kept, as the input stays on for the rest of the pulse.
        if (seenAt == 0 && IoCycleTest::diIsOn(10)) seenAt = c;
    }
    how.pioInput = 0;
    // Twenty low cycles settle a filter time of up to 19. A case with a longer time whose pulse is
    // accepted therefore belongs at the end of the table.
    IoCycleTest::cycle(20);  // let it settle low again
    return seenAt;
}

TEST_F(IoCycleInputTest, DebounceTakesAChangeSeenFilterTimePlusOneCycles)
{
    // With a filter time of 5, a pulse of 5 cycles is ignored and one of 6 shows in cycle 6. A
    // time of 0 still needs the one cycle in which the change is seen.
    const struct {
        int filterTime, pulse, acceptedAt;
    } cases[] = {{5, 5, 0}, {5, 6, 6}, {0, 1, 1}, {200, 200, 0}, {200, 201, 201}};
    for (const auto &k : cases) {
        mcb.inputFilter.diFilterTime = k.filterTime;
        EXPECT_EQ(acceptedInCycle(k.pulse), k.acceptedAt) << k.filterTime << " " << k.pulse;
    }
}

TEST_F(IoCycleInputTest, BounceBackToTheAcceptedValueRestartsTheCount)
{
    mcb.inputFilter.diFilterTime = 3;
    // A filter time of 3 needs four equal samples in a row. The 0 in fourth place cancels the
    // three before it, so the count starts over and only the eighth sample is accepted.
    const uint16_t pattern[] = {1, 1, 1, 0, 1, 1, 1, 1};
    // The loop stops after seven samples; the eighth is applied below, where the expected result
    // changes.
    for (int c = 0; c < 7; c++) {
        how.pioInput = (uint16_t)(pattern[c] << 4);
        cycle();
        EXPECT_FALSE(diIsOn(4)) << c;
    }
    how.pioInput = 1u << 4;
    cycle();
    EXPECT_TRUE(diIsOn(4));
}

TEST_F(IoCycleInputTest, ActiveLevelsInvertTheTerminalState)
{
    mcb.diCommonLevel[3] = 0;
    mcb.diConfigLevel[4] = 0;  // DI 12
    mcb.toolDiConfigLevel[0] = 0;  // tool DI 1
    how.pioInput = 0;
    how.axlePioInput = 0;
    how.toolBoxInput = 1u << 2;
    cycle();
    // With all terminals low, only the two inputs set to level 0 read as on.
    EXPECT_EQ(howInputBuf.pioInput[0], (1u << 3) | (1u << 12));
    EXPECT_EQ(howInputBuf.axlePioInput[0], 1u << 1);
    EXPECT_EQ(howInputBuf.toolBoxInput[0], 1u << 2);  // the tool box has no levels
    cycle();
}

TEST_F(IoCycleInputTest, AnalogInputIsTheMeanOfItsWindowOnceFull)
{
    mcb.inputFilter.aiFilterTime[0] = 10;
    // Until ten samples have come in there is no mean, and each raw value passes through
    // unchanged.
    for (int i = 1; i <= 9; i++) {
        how.adcInput[0] = (uint16_t)(i * 100);
        cycle();
        EXPECT_EQ(howInputBuf.adcInput[0], i * 100) << i;
    }
    how.adcInput[0] = 1000;
    cycle();
    EXPECT_EQ(howInputBuf.adcInput[0], 550);  // mean of 100 .. 1000
    how.adcInput[0] = 1100;
    cycle();
    // The oldest sample has dropped out: 200 to 1100 add up to 6500, and a tenth of that is 650.
    EXPECT_EQ(howInputBuf.adcInput[0], 650);
}

TEST_F(IoCycleInputTest, SafetyStateForcesCommonInputsToTheirSafetyLevel)
{
    mcb.safetyPara.safetyStopEnable = 2;
    mcb.safetyPara.safetyStatusFlag = 1;
    mcb.diSafetyLevel[0] = 1;
    mcb.diSafetyLevel[1] = 0;
    // DI 2 has an inverting level as well as a safety level. It must read 1, so the safety level
    // is the final value and is not inverted afterwards.
    mcb.diCommonLevel[2] = 0;
    mcb.diSafetyLevel[2] = 1;
    // DI 1 is high at its terminal but has safety level 0, so a low reading proves the override.
    // DI 9 is high to show that a configurable input keeps its own state.
    how.pioInput = (1u << 1) | (1u << 9);
    cycle();
    EXPECT_TRUE(diIsOn(0));
    EXPECT_FALSE(diIsOn(1));
    EXPECT_TRUE(diIsOn(2));
    EXPECT_TRUE(diIsOn(9));  // configurable inputs are not forced
    mcb.safetyPara.safetyStatusFlag = 0;
    how.pioInput = 0;
    cycle();
}

TEST_F(IoCycleInputTest, GripperStatusIsTakenOver)
{
    GRIPPER_STATUS s = {};
    s.id_gripper = 3;
    s.cmdNum = 17;
    s.done = 1;
    // Both bytes of the error word are non-zero, so a copy through a single byte would be noticed.
    s.error = 0x0201;
    s.curPos = 55;
    s.rotDone = 1;
    s.curRotNum = 2.5f;
    inputBufferProcess(&s);
    const CTL_GRIPPER_CONTROL &g = mcb.gripperControl;
    EXPECT_EQ(g.idBack, 3);
    EXPECT_EQ(g.cmdNumBack, 17);
    EXPECT_EQ(g.motionDone, 1);
    EXPECT_EQ(g.faultStatus, 0x0201);
    EXPECT_EQ(g.positionFeedBack, 55);
    EXPECT_EQ(g.rotDoneFeedBack, 1);
    EXPECT_FLOAT_EQ(g.curRotNumFeedBack, 2.5f);
}

using IoCycleOutputTest = IoCycleTest;

TEST_F(IoCycleOutputTest, OutputLevelsAndAnalogHold)
{
    // For outputs it is level 1 that inverts, whereas for inputs it is level 0. DO 2 is set and
    // leaves as 0, DO 9 is clear and leaves as 1, and DO 5 passes as it is.
    mcb.doCommonLevel[2] = 1;
    mcb.doConfigLevel[1] = 1;  // DO 9
    howOutputBuf.pioOutput[0] = (1u << 2) | (1u << 5);
    howOutputBuf.dacOutput[0] = 1234;
    howOutputBuf.extDacOutput[3] = 4095;
    howOutputBuf.axlePioOutput[0] = 0x1C;
    outputBufferProcess();
    EXPECT_EQ(how.pioOutput, (1u << 5) | (1u << 9));
    EXPECT_EQ(how.dacOutput[0], 1234);
    EXPECT_EQ(mcb.extDacOutputOrigin[3], 4095);
    EXPECT_EQ(how.axlePioOutput, 0x1C);

    // 4096 and 5000 lie above the largest value, 4095. They are neither clipped nor written: the
    // last valid output stays.
    howOutputBuf.dacOutput[0] = 4096;
    howOutputBuf.extDacOutput[3] = 5000;
    outputBufferProcess();
    EXPECT_EQ(how.dacOutput[0], 1234);
    EXPECT_EQ(mcb.extDacOutputOrigin[3], 4095);
}

TEST_F(IoCycleOutputTest, SafetyStateDrivesFreeOutputsToTheirSafetyLevel)
{
    mcb.safetyPara.safetyStopEnable = 2;
    mcb.safetyPara.safetyStatusFlag = 1;
    mcb.doSafetyLevel[1] = 1;
    mcb.doSafetyLevel[8] = 1;
    mcb.doSafetyLevel[9] = 1;
    mcb.doSafetyLevel[10] = 1;
    // DO 9 carries a function and DO 10 belongs to a plugin, marked by -1. Both have safety level
    // 1 but are not free, so neither is forced.
    assignDo(9, 2);
    assignDo(10, -1);
    howOutputBuf.pioOutput[0] = 1u << 0;
    outputBufferProcess();
    // DO 0 was on and has no safety level set, so it is forced off. The result is written to the
    // buffer itself, not only to the terminals.
    EXPECT_EQ(howOutputBuf.pioOutput[0], (1u << 1) | (1u << 8));
    // The forced value stays after the safety state ends.
    mcb.safetyPara.safetyStatusFlag = 0;
    outputBufferProcess();
    EXPECT_EQ(how.pioOutput, (1u << 1) | (1u << 8));
}

using IoCycleSafetyTest = IoCycleTest;

TEST_F(IoCycleSafetyTest, ConfigurableInputRisingStopsOnceAndFallingResumes)
{
    mcb.safetyPara.safetyStopEnable = 2;
    // An input that is high from the first call is no rising edge, so it causes no stop.
    howInputBuf.pioInput[0] = 1u << 9;  // already high at the first call
    sgsSafetyStatusHandle();
    sgsSafetyStatusHandle();
    EXPECT_EQ(mcb.safetyPara.safetyStatusFlag, 0);

    howInputBuf.pioInput[0] |= 1u << 12;
    sgsSafetyStatusHandle();
    EXPECT_EQ(mcb.safetyPara.safetyStatusFlag, 1);
    EXPECT_EQ(mcb.stopReq, 1);
    // The request is cleared by hand while DI 12 stays high; a handler that acted on the level and
    // not the edge would set it again.
    mcb.stopReq = 0;
    sgsSafetyStatusHandle();
    EXPECT_EQ(mcb.stopReq, 0);  // once per occurrence

    // DI 12 falling is enough to end the safety state, even though DI 9 is still high.
    howInputBuf.pioInput[0] = 1u << 9;
    sgsSafetyStatusHandle();
    EXPECT_EQ(mcb.safetyPara.safetyStatusFlag, 0);
    // One more call with all inputs low, so the handler has also seen DI 9 fall.
    howInputBuf.pioInput[0] = 0;
    sgsSafetyStatusHandle();
}

TEST_F(IoCycleSafetyTest, HalDataLookImplausibleWithAZeroArmAndBothSafetyStopsActive)
{
    uint8_t abnormal = 9;
    mcb.safetyStopCloseFlag = 0;  // raw 0 reads active
    getHalDataAbnormal(&abnormal);
    EXPECT_EQ(abnormal, 1);
    // One joint slightly off zero is enough to make the data plausible. The same holds below for
    // one changed safety input, so the verdict needs both signs together.
    mpb.j6.v[5] = 0.001;
    getHalDataAbnormal(&abnormal);
    EXPECT_EQ(abnormal, 0);
    mpb.j6.v[5] = 0;
    howInputBuf.axlePioInput[0] = 1;
    getHalDataAbnormal(&abnormal);
    EXPECT_EQ(abnormal, 0);
}

}  // namespace
