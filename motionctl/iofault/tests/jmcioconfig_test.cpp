/*
 * Checks how functions, active levels and filter times are assigned to the inputs and outputs, and
 * how a function's state is found from them. The setters validate their arguments, then update mcb
 * and the saved parameters, which savedValue reads back as text. The getters search the assignment
 * tables in mcb and read the matching bits of howInputBuf. Tests that involve levels or filters
 * run a cycle between changing the raw input and reading the result, since the buffer is filled
 * there.
 */
#include "motionctl/iofault/jmcioconfig.h"

#include <atomic>
#include <thread>

#include "iofault_fixture.h"
#include "motionctl/controller/jmcmotionctl.h"

namespace {

using IoConfigTest = IoCycleTest;

TEST_F(IoConfigTest, DiFunctionStateIsTheOrOfItsInputs)
{
    // Entry i of the table belongs to DI 8 + i, so entries 1, 5 and 2 stand for DI 9, 13 and 10.
    mcb.diConfig[1] = 6;  // DI 9: start
    mcb.diConfig[5] = 6;  // DI 13: start
    mcb.diConfig[2] = 20;  // DI 10: emergency stop input 1
    uint8_t v = 9, configured = 9;
    const struct {
        uint16_t inputs;
        uint8_t start;
    } cases[] = {{0, 0}, {1u << 9, 1}, {1u << 13, 1}, {(1u << 9) | (1u << 13), 1}};
    for (const auto &k : cases) {
        // The bits go straight into the buffer, past debounce and levels, so only the lookup is
        // tested.
        howInputBuf.pioInput[0] = k.inputs;
        jmcGetStartControlState(&v);
        EXPECT_EQ(v, k.start) << k.inputs;
    }
    // A function no DI carries reads 0 whatever the inputs show.
    howInputBuf.pioInput[0] = 0xFFFF;
    jmcGetStopControlState(&v);
    EXPECT_EQ(v, 0);
    // The first result tells whether any input carries the function at all, which keeps an
    // unassigned emergency stop apart from one that reads 0.
    jmcGetEmergencyStopIn2State(&configured, &v);
    EXPECT_EQ(configured, 0);
    EXPECT_EQ(v, 0);
    jmcGetEmergencyStopIn1State(&configured, &v);
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(v, 1);

    // The safety-door functions are stored but not answered here.
    int config[8] = {41, 42, 0, 0, 0, 0, 0, 0};
    jmcDIConfig(config);
    EXPECT_EQ(mcb.diConfig[0], 41);
    EXPECT_EQ(savedValue("CTL_DI8_CONFIG"), "41.000000");
}

TEST_F(IoConfigTest, ToolDiFunctionReadsTheLevelledInput)
{
    int config[2] = {2, 0};  // tool DI 1: point record
    jmcToolDIConfig(config);
    // Entry 0 of the levels belongs to tool DI 1. Level 0 turns it round, so a terminal at 0 reads
    // as 1 and a terminal at 1 reads as 0.
    uint8_t level[2] = {0, 1};
    ASSERT_EQ(jmcToolDIConfigSetLevel(level), 0);
    how.axlePioInput = 0;
    cycle();
    uint8_t v = 9;
    jmcGetPointRecordState(&v);
    EXPECT_EQ(v, 1);  // terminal 0 with level 0
    how.axlePioInput = 1u << 1;
    cycle();
    jmcGetPointRecordState(&v);
    EXPECT_EQ(v, 0);
    jmcGetDragToolSwitchState(&v);
    EXPECT_EQ(v, 0);
    how.axlePioInput = 0;
    cycle();
}

TEST_F(IoConfigTest, LevelArrayWithOneBadEntryIsRefusedWhole)
{
    // The bad value 2 stands at index 3, behind valid entries. Entry 0 would already have become 1
    // if the setter stored while it checked, so the whole array must be checked first.
    uint8_t levels[8] = {1, 0, 1, 2, 1, 1, 1, 1};
    EXPECT_EQ(jmcDOCommonSetLevel(levels), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlDOConfigLevelError);
    EXPECT_EQ(mcb.doCommonLevel[0], 0);
    EXPECT_EQ(savedValue("CTL_DO0_LEVEL"), "0.000000");
    // The error is cleared so that the DI setter has to raise its own code.
    mcb.paraError = kxCtlParaOK;
    EXPECT_EQ(jmcDIConfigSetLevel(levels), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlDIConfigLevelError);

    levels[3] = 0;
    EXPECT_EQ(jmcDOConfigSetLevel(levels), 0);
    EXPECT_EQ(mcb.doConfigLevel[2], 1);
    EXPECT_EQ(savedValue("CTL_DO10_LEVEL"), "1.000000");
    EXPECT_EQ(savedValue("CTL_DO11_LEVEL"), "0.000000");
}

TEST_F(IoConfigTest, ReleasingADoSwitchesItsOldFunctionOff)
{
    int config[8] = {6, 0, 0, 0, 6, 0, 0, 0};  // DO 8 and DO 12: arc on
    jmcDOConfig(config);
    howOutputBuf.pioOutput[0] = (1u << 8) | (1u << 12);
    config[4] = 0;
    jmcDOConfig(config);
    // Both outputs go off, although DO 8 keeps the function: releasing DO 12 switches function 6
    // off wherever it is assigned. This needs the old table, so it must happen before the new
    // entry is stored.
    EXPECT_EQ(howOutputBuf.pioOutput[0], 0);
    EXPECT_EQ(mcb.doConfig[4], 0);
    EXPECT_EQ(mcb.doConfig[0], 6);
    EXPECT_EQ(savedValue("CTL_DO12_CONFIG"), "0.000000");
}

// The cycle looks the functions up while a program assigns them anew.
TEST_F(IoConfigTest, FunctionsAreLookedUpWhileAProgramAssignsThem)
{
    std::atomic<bool> stop{false};
    std::thread lookups([&stop] {
        uint8_t level = 0, configured = 0;
        // The two lookups run without pause against 200 reassignments, one for the input table and
        // one for the output table.
        while (!stop.load()) {
            diConfigHandle(6, &level, &configured);
            doConfigHandle(7, 0);
        }
    });
    int di[8] = {}, dout[8] = {};
    for (int i = 0; i < 200; ++i) {
        // The last pass has i = 199, which is odd, so both tables end with function 7.
        di[1] = dout[2] = i % 2 == 0 ? 6 : 7;
        jmcDIConfig(di);
        jmcDOConfig(dout);
    }
    stop = true;
    lookups.join();
    uint8_t level = 0, configured = 0;
    diConfigHandle(7, &level, &configured);
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(mcb.doConfig[2], 7);
}

TEST_F(IoConfigTest, FilterTimeRanges)
{
    EXPECT_EQ(jmcSetAIFilterTime(1, 200), 0);
    EXPECT_EQ(savedValue("CTL_AI1_FILTERTIME"), "200.000000");
    // The longest filter time is 200. A refused value returns -2 and leaves the stored 200 alone,
    // while a wrong input number returns -1 and raises an IO error instead of a parameter error.
    EXPECT_EQ(jmcSetAIFilterTime(1, 201), -2);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlAIFilterTimeError);
    EXPECT_EQ(mcb.inputFilter.aiFilterTime[1], 200);
    EXPECT_EQ(jmcSetAIFilterTime(2, 10), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIONOError);

    mcb.paraError = kxCtlParaOK;
    EXPECT_EQ(jmcSetDIFilterTime(-1), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlDIFilterTimeError);
    mcb.paraError = kxCtlParaOK;
    // The tool box and extended input setters refuse by their result alone; paraError stays clear.
    EXPECT_EQ(jmcSetToolBoxDIFilterTime(201), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlParaOK);
    EXPECT_EQ(jmcSetExtAIFilterTime(3, 300), -2);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlParaOK);

    // A new window starts empty: the next samples pass through raw.
    mcb.inputFilter.aiFilterTime[0] = 3;
    // With a window of 3, the third sample gives the mean of 300, 600 and 900, which is 600.
    for (uint16_t v : {300, 600, 900}) {
        how.adcInput[0] = v;
        cycle();
    }
    EXPECT_EQ(howInputBuf.adcInput[0], 600);
    // Setting the same time again still empties the window. If it did not, the next result would
    // be the mean of 600, 900 and 30, which is 510, and not the raw 30.
    EXPECT_EQ(jmcSetAIFilterTime(0, 3), 0);
    how.adcInput[0] = 30;
    cycle();
    EXPECT_EQ(howInputBuf.adcInput[0], 30);
}

TEST_F(IoConfigTest, FlagSettersRefuseValuesAboveOne)
{
    EXPECT_EQ(jmcSetModbusTCPReduceMode2State(2), -1);
    EXPECT_EQ(jmcSetModbusTCPReduceMode2State(1), 0);
    EXPECT_EQ(mcb.modbusTcpReduceMode2In, 1);
    EXPECT_EQ(jmcSetPowerOffDisable(2), -1);
    EXPECT_EQ(jmcSetPowerOffDisable(1), 0);
    // The accepted setting is saved as a parameter too, as text with six decimals.
    EXPECT_EQ(savedValue("POWEROFF_DISABLE"), "1.000000");
}

}  // namespace
