/*
 * Checks the calls with which programs and clients read inputs, set outputs and wait for
 * conditions. An immediate set changes howOutputBuf at once, whereas a smooth set is kept pending
 * until doCompletion applies it at the end of a motion. The wait calls are polls: -1 means ask
 * again, and waitIOCount advances their clock once per cycle, so tests alternate between the two.
 * Calls made with background flag 1 work on separate buffers. Two tests run these calls from
 * several threads against the cycle or against a reassignment of functions.
 */
#include "motionctl/iofault/jmciooperation.h"

#include <stddef.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "iofault_fixture.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcvirtualio.h"

namespace {

using IoOperationTest = IoCycleTest;

TEST_F(IoOperationTest, OutputTakenByAFunctionIsRefusedAPluginIsNot)
{
    // Entry 1 of the table is DO 9. A function there reserves the output, so the program's set is
    // refused, yet its line is still recorded.
    mcb.doConfig[1] = 3;
    EXPECT_EQ(jmcDout(0, 9, 1, 5, 0), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIONOConfigError);
    EXPECT_EQ(mpb.currentLine, 5);
    EXPECT_FALSE(doIsOn(9));

    mcb.ioError = kxCtlIOOK;
    // Assigning -1 replaces function 3 and marks the output as a plugin's, which jmcDout may
    // switch.
    EXPECT_EQ(jmcSetPluginDO(9, -1, 0), 0);
    EXPECT_EQ(savedValue("CTL_DO9_CONFIG"), "-1.000000");
    EXPECT_EQ(jmcDout(0, 9, 1, 6, 0), 0);
    EXPECT_TRUE(doIsOn(9));
    EXPECT_EQ(mpb.currentLine, 6);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOOK);

    EXPECT_EQ(jmcDout(0, 16, 1, 7, 0), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIONOError);
    // A bad output number and a bad value are kept apart, both by the result and by the error
    // code.
    EXPECT_EQ(jmcDout(0, 3, 2, 7, 0), -2);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
}

TEST_F(IoOperationTest, AnalogOutputRangeAndTruncation)
{
    const struct {
        float value;
        int result;
        uint16_t stored;
    } cases[] = {{4095.0f, 0, 4095}, {12.7f, 0, 12}, {0.0f, 0, 0}, {4095.01f, -2, 0}, {-0.5f, -2, 0}};
    for (const auto &k : cases) {
        // The output is cleared for each case, so a refused value that was stored anyway would
        // show. Fractions are cut off, not rounded: 12.7 is stored as 12.
        howOutputBuf.dacOutput[1] = 0;
        EXPECT_EQ(jmcAout(0, 1, k.value, 3, 0), k.result) << k.value;
        EXPECT_EQ(howOutputBuf.dacOutput[1], k.stored) << k.value;
    }
    EXPECT_EQ(jmcAout(0, 2, 10, 3, 0), -1);
}

TEST_F(IoOperationTest, BackgroundCopiesAreSeparateAndRecordNoLine)
{
    mpb.currentLine = 1;
    EXPECT_EQ(jmcDout(1, 4, 1, 9, 0), 0);
    EXPECT_EQ(howOutputBufBG.pioOutput[0], 1u << 4);
    // The foreground buffer and the recorded line must stay untouched, as a background task may
    // run beside the main program.
    EXPECT_EQ(howOutputBuf.pioOutput[0], 0);
    EXPECT_EQ(mpb.currentLine, 1);
    howInputBufBG.pioInput[0] = 1u << 2;
    uint8_t v = 9;
    EXPECT_EQ(jmcDin(1, 2, &v, 9), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(jmcDin(0, 2, &v, 9), 0);
    EXPECT_EQ(v, 0);
}

TEST_F(IoOperationTest, SmoothOutputsWaitForTheMotionEnd)
{
    // DO 0 is on beforehand to show that applying a pending output changes only its own bit.
    howOutputBuf.pioOutput[0] = 1u << 0;
    mpb.currentLine = 3;
    // A smooth set returns success at once, but neither the output nor the line number moves until
    // a motion ends.
    EXPECT_EQ(jmcDout(0, 5, 1, 14, 1), 0);
    EXPECT_EQ(howOutputBuf.pioOutput[0], 1u << 0);
    EXPECT_EQ(mpb.currentLine, 3);
    // doCompletion judges by the state before the present one: idle means that no motion has just
    // ended, so the output stays pending.
    mpb.lastState = TGEN_IDLE;
    doCompletion(&mcb, &mpb);  // a motion starting from idle ends none
    EXPECT_EQ(howOutputBuf.pioOutput[0], 1u << 0);

    // A motion that ends switches it, whether or not it blends.
    mpb.lastState = TGEN_SERVICE;
    mpb.updateBlending = 0;
    doCompletion(&mcb, &mpb);
    EXPECT_EQ(howOutputBuf.pioOutput[0], (1u << 0) | (1u << 5));
    EXPECT_EQ(mpb.currentLine, 14);
    // The pending mark is cleared when the output is applied, so the next motion's end does not
    // switch it again.
    EXPECT_EQ(mpb.setDOBlend, 0);
    EXPECT_EQ(mpb.curLineSave, 0);

    EXPECT_EQ(jmcAxleAout(0, 0, 2000, 15, 1), 0);
    EXPECT_EQ(howOutputBuf.axleDacOutput[0], 0);
    doCompletion(&mcb, &mpb);
    EXPECT_EQ(howOutputBuf.axleDacOutput[0], 2000);
    EXPECT_EQ(mpb.currentLine, 15);
    EXPECT_EQ(mpb.setToolAOBlend, 0);
}

TEST_F(IoOperationTest, SecondSmoothSetKeepsOnlyItsOwnBit)
{
    EXPECT_EQ(jmcDout(0, 1, 1, 1, 1), 0);
    EXPECT_EQ(jmcDout(0, 2, 1, 2, 1), 0);
    mpb.lastState = TGEN_SERVICE;
    doCompletion(&mcb, &mpb);
    // Only one smooth set can be pending. The one for DO 2 replaces the one for DO 1, which is
    // never switched.
    EXPECT_EQ(howOutputBuf.pioOutput[0], 1u << 2);
}

// A program, the RPC server and a command line set outputs, immediate and
// smooth, while the motion cycle applies the pending ones at each motion's
// end: under the thread checker this shows every word they share; the final
// sets, made once the cycle has stopped, are what the buffers keep.
TEST_F(IoOperationTest, OutputsSetFromSeveralThreadsWhileTheCycleAppliesThePendingOnes)
{
    mpb.pioOutNo = 16;
    mpb.axlePioOutNo = 2;
    // With the last state left in service, every pass of the cycle thread counts as the end of a
    // motion and applies whatever is pending.
    mpb.lastState = TGEN_SERVICE;
    std::atomic<bool> stop{false};
    std::thread cycle([&stop] {
        while (!stop.load()) doCompletion(&mcb, &mpb);
    });
    auto setter = [](int bit) {
        for (int i = 0; i < 2000; ++i) {
            // Every third digital set is smooth and the rest are immediate, so both paths into the
            // shared output words run against each other.
            jmcDout(0, bit, (uint8_t)(i & 1), 10 + bit, i % 3 == 0);
            jmcAxleDout(0, bit % 2, (uint8_t)(i & 1), 10 + bit, i % 5 == 0);
            jmcAout(0, bit % 2, (float)(i % 20), 10 + bit, i % 4 == 0);
        }
    };
    std::thread first(setter, 2), second(setter, 3);
    // The test's own thread is the third setter, each working on a DO of its own.
    setter(4);
    first.join();
    second.join();
    // The cycle is stopped only after the setters have finished, so it runs beside them for their
    // whole length.
    stop = true;
    cycle.join();

    ASSERT_EQ(jmcDout(0, 2, 1, 20, 0), 0);
    ASSERT_EQ(jmcDout(0, 3, 0, 21, 0), 0);
    // The smooth set of DO 4 also replaces any that the threads left pending, so the completion
    // below applies this one alone.
    ASSERT_EQ(jmcDout(0, 4, 1, 22, 1), 0);
    doCompletion(&mcb, &mpb);
    // The mask 0x1c selects DO 2 to 4, the ones the threads switched; DO 2 and 4 must be on and DO
    // 3 off.
    EXPECT_EQ(howOutputBuf.pioOutput[0] & 0x1c, (1u << 2) | (1u << 4));
    EXPECT_EQ(mpb.currentLine, 22);
    EXPECT_EQ(mpb.setDOBlend, 0);
}

// An RPC client reads inputs and sets outputs while a command line assigns
// the IO functions anew: under the thread checker this shows every reader of
// the function tables; the last assignment, made once the reader stopped, is
// what the next read is refused by.
TEST_F(IoOperationTest, InputsAndOutputsAreReadWhileTheirFunctionsAreAssigned)
{
    mpb.pioInNo = 16;
    mpb.pioOutNo = 16;
    mpb.axlePioInNo = 6;
    std::atomic<bool> stop{false};
    std::thread client([&stop] {
        uint8_t value = 0;
        while (!stop.load()) {
            // These reads hit the entries that the loop below rewrites: DI 9 is di[1], DO 10 is
            // dout[2] and tool DI 1 is toolDi[0]. Their results are ignored, since they depend on
            // timing.
            jmcDin(0, 9, &value, 1);
            jmcDout(0, 10, 0, 1, 0);
            jmcAxleDin(0, 1, &value, 1);
            jmcWaitMultiDI(1, 1u << 9, 0, 0, 0, 1);
        }
    });
    int di[8] = {}, dout[8] = {}, toolDi[2] = {};
    for (int i = 0; i < 50; ++i) {
        di[1] = dout[2] = toolDi[0] = i % 2 == 0 ? 6 : 0;
        jmcDIConfig(di);
        jmcDOConfig(dout);
        jmcToolDIConfig(toolDi);
        jmcSetPluginDI(11, i % 2 == 0 ? -1 : 0, 0);
    }
    stop = true;
    client.join();

    // The loop ends with i = 49, which leaves DI 9 free. It gets its function back only after the
    // reader has stopped, so the refusal below is certain.
    di[1] = 6;
    jmcDIConfig(di);
    uint8_t value = 0;
    EXPECT_EQ(jmcDin(0, 9, &value, 30), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIONOConfigError);
}

TEST_F(IoOperationTest, WaitTimesOutOnlyAfterItsLimit)
{
    const struct {
        uint8_t errorAlarm;
        int result;
    } cases[] = {{0, -4}, {1, -5}};
    // The alarm argument chooses how a time-out is reported: 0 gives an error and -4, 1 gives an
    // alarm and -5.
    for (const auto &k : cases) {
        SetUp();
        // The first poll starts the wait; only then do the counts that follow belong to it.
        EXPECT_EQ(jmcWaitDI(3, 1, 1000, k.errorAlarm, 8), -1);
        for (int c = 0; c < 1000; c++) waitIOCount();
        // After 1000 counts the limit is reached but not passed, so the wait goes on. Count 1001
        // ends it.
        EXPECT_EQ(jmcWaitDI(3, 1, 1000, k.errorAlarm, 8), -1);
        waitIOCount();
        EXPECT_EQ(jmcWaitDI(3, 1, 1000, k.errorAlarm, 8), k.result);
        // Flag and count are reset as the wait ends, so a later wait starts from zero.
        EXPECT_EQ(mcb.waitIOCounter.waitDIFlag, 0);
        EXPECT_EQ(mcb.waitIOCounter.waitDICount, 0);
    }
    EXPECT_EQ(mcb.alarm, (uint32_t)kxCtlWaitDITimeOverAlarm);
    mcb.ioError = kxCtlIOOK;

    // Without a time-out the wait goes on.
    for (int c = 0; c < 5000; c++) waitIOCount();
    EXPECT_EQ(jmcWaitDI(3, 1, 1000, 2, 8), -1);
    // The input is read afresh in each poll, so the first poll after it goes high succeeds.
    howInputBuf.pioInput[0] = 1u << 3;
    EXPECT_EQ(jmcWaitDI(3, 1, 1000, 2, 8), 0);
}

TEST_F(IoOperationTest, StopRequestEndsTheWaitAndRestartsItsCount)
{
    EXPECT_EQ(jmcWaitAI(0, 0, 2000, 100, 0, 4), -1);
    for (int c = 0; c < 80; c++) waitIOCount();
    jmcStop();
    // A stopped wait returns 0, just like one whose condition was met, and clears its count.
    EXPECT_EQ(jmcWaitAI(0, 0, 2000, 100, 0, 4), 0);
    EXPECT_EQ(mcb.waitIOCounter.waitAICount, 0);
    // The next wait begins with the served stop's request still set: it
    // runs on from a count of its own.
    EXPECT_EQ(jmcWaitAI(0, 0, 2000, 100, 0, 4), -1);
    // A count carried over from the stopped wait would now be 160, above the limit of 100, and the
    // poll would report a time-out. The new wait has only its own 80.
    for (int c = 0; c < 80; c++) waitIOCount();
    EXPECT_EQ(jmcWaitAI(0, 0, 2000, 100, 0, 4), -1);
    mcb.stopReq = 0;
}

TEST_F(IoOperationTest, WaitConditionsAndArgumentChecks)
{
    // AI 0 holds exactly the limit used in the "not above" case, so equality must not count as
    // above. AI 1 holds the largest value, which is why above 4095 can never be met.
    howInputBuf.adcInput[0] = 100;
    howInputBuf.adcInput[1] = 4095;
    // DI 1 and 4 are high, DI 2 is low. Mask 0x6 selects DI 1 and 2, so "any" is met and "all" is
    // not; mask 0x12 selects DI 1 and 4, so "all" is met.
    howInputBuf.pioInput[0] = (1u << 1) | (1u << 4);
    mcb.diConfig[2] = 5;  // DI 10 carries a function
    const struct {
        const char *name;
        int result;
        int (*poll)(void);
    } cases[] = {
        {"AI above 4095 can never be met", -1, [] { return jmcWaitAI(1, 0, 4095, 10, 0, 1); }},
        {"AI below", 0, [] { return jmcWaitAI(0, 1, 200, 10, 0, 1); }},
        {"AI not above", -1, [] { return jmcWaitAI(0, 0, 100, 10, 0, 1); }},
        {"AI value out of range", -3, [] { return jmcWaitAI(1, 0, 4096, 10, 0, 1); }},
        {"AI number", -2, [] { return jmcWaitAI(2, 0, 100, 10, 0, 1); }},
        {"DI taken by a function", -2, [] { return jmcWaitDI(10, 1, 10, 0, 1); }},
        {"DI value", -3, [] { return jmcWaitDI(1, 2, 10, 0, 1); }},
        {"any of DI 1 and 2 high", 0, [] { return jmcWaitMultiDI(1, 0x6, 0x6, 10, 0, 1); }},
        {"all of DI 1 and 2 high", -1, [] { return jmcWaitMultiDI(0, 0x6, 0x6, 10, 0, 1); }},
        {"all of DI 1 and 4 high", 0, [] { return jmcWaitMultiDI(0, 0x12, 0x12, 10, 0, 1); }},
        {"empty selection", -1, [] { return jmcWaitMultiDI(0, 0, 0, 10, 0, 1); }},
        {"selection with a taken DI", -2, [] { return jmcWaitMultiDI(1, 1u << 10, 0, 10, 0, 1); }},
        {"multi flag", -3, [] { return jmcWaitMultiDI(2, 0x6, 0x6, 10, 0, 1); }},
    };
    for (const auto &k : cases) {
        // Cases that answer -1 leave a wait running, so the counters are cleared before each one.
        mcb.waitIOCounter = WAIT_IO_COUNTER{};
        EXPECT_EQ(k.poll(), k.result) << k.name;
    }
}

TEST_F(IoOperationTest, EmptySelectionTimesOut)
{
    // No input selected means a condition that is never met, even in the "all" mode, so only the
    // time-out can end this wait. Eleven counts are the first to exceed 10.
    EXPECT_EQ(jmcWaitMultiDI(0, 0, 0, 10, 0, 1), -1);
    for (int c = 0; c < 11; c++) waitIOCount();
    EXPECT_EQ(jmcWaitMultiDI(0, 0, 0, 10, 0, 1), -4);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlWaitDITimeOver);
}

TEST_F(IoOperationTest, ExtendedIoWithoutTheUdpDriver)
{
    mcb.exAxisComType = 0;  // reached over the UDP link, whose driver is not loaded
    uint8_t v = 0;
    mpb.currentLine = 2;
    // The absent driver is reported by the result alone: no error is raised and no line recorded.
    // Each call has its own code for it.
    EXPECT_EQ(jmcExtDin(5, &v, 9), -2);
    EXPECT_EQ(jmcExtDout(5, 1, 9, 0), -3);
    EXPECT_EQ(jmcWaitExtDI(5, 1, 10, 0, 9), -5);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOOK);
    EXPECT_EQ(mpb.currentLine, 2);
    // The number is checked before the driver, so 128 gives the number error although the driver
    // is not loaded.
    EXPECT_EQ(jmcExtDin(128, &v, 9), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIONOError);

    mcb.exAxisComType = 1;
    EXPECT_EQ(jmcExtDout(37, 1, 9, 0), 0);
    // The outputs lie in words of 16 bits: 37 is 2 * 16 + 5, so bit 5 of word 2. In the same way
    // input 127 is bit 15 of word 7.
    EXPECT_EQ(howOutputBuf.extPioOutput[2], 1u << 5);
    howInputBuf.extPioInput[7] = 1u << 15;
    EXPECT_EQ(jmcExtDin(127, &v, 9), 0);
    EXPECT_EQ(v, 1);
    // Unlike jmcExtDin, this getter answers an impossible number with success and the value 0.
    EXPECT_EQ(jmcGetExtDin(500, &v), 0);
    EXPECT_EQ(v, 0);
}

TEST_F(IoOperationTest, ConveyorCatchFollowsTheOutput)
{
    mcb.conveyorPara.conveyorTrack = 1;
    jmcDout(0, 0, 1, 1, 0);
    EXPECT_EQ(mcb.conveyorPara.objCatch, 2);
    // With conveyorTrack at 1, switching an output on sets the catch state to 2 and switching one
    // off sets it to 0, for tool outputs as well. With 2 the outputs leave it alone.
    jmcAxleDout(0, 0, 0, 1, 0);
    EXPECT_EQ(mcb.conveyorPara.objCatch, 0);
    mcb.conveyorPara.conveyorTrack = 2;
    jmcDout(0, 0, 1, 1, 0);
    EXPECT_EQ(mcb.conveyorPara.objCatch, 0);
}

TEST_F(IoOperationTest, VirtualInputsAndPluginChecks)
{
    const struct {
        float value;
        int result;
    } cases[] = {{0.0f, 0}, {20.0f, 0}, {20.5f, -2}, {-0.1f, -2}};
    for (const auto &k : cases) EXPECT_EQ(jmcSetVirtualAI(1, k.value, 3), k.result) << k.value;
    float ai = 0;
    EXPECT_EQ(jmcGetVirtualAI(1, &ai, 3), 0);
    // The refused 20.5 and -0.1 came after 20, so reading 20 shows that they stored nothing.
    EXPECT_FLOAT_EQ(ai, 20.0f);
    EXPECT_EQ(jmcSetVirtualAI(2, 1.0f, 3), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIONOError);

    EXPECT_EQ(jmcSetVirtualDI(15, 1, 4), 0);
    EXPECT_EQ(how.virtualDI, 1u << 15);
    // The tool inputs are far fewer than the 16 others: number 6 is already refused.
    EXPECT_EQ(jmcSetVirtualAxleDI(6, 1, 4), -1);

    // Only a plugin mark may be assigned here; an ordinary function such as 3 is refused and DO 9
    // stays free.
    EXPECT_EQ(jmcSetPluginDO(9, 3, 0), -1);
    EXPECT_EQ(jmcSetPluginDI(16, -1, 0), -1);
    EXPECT_EQ(mcb.doConfig[1], 0);
    EXPECT_EQ(jmcSetPluginDI(15, -1, 1), 0);
    // DI 15 is entry 7 of the configurable inputs, which begin at DI 8; the last argument becomes
    // its active level.
    EXPECT_EQ(mcb.diConfig[7], -1);
    EXPECT_EQ(mcb.diConfigLevel[7], 1);
}

// Every field of both IO buffers is copied, the 32-bit word at the end too.
TEST(IoBufferCopy, EveryWordOfBothBuffersIsCopied)
{
    HOW_INPUT_BUF inFrom, inTo;
    HOW_OUTPUT_BUF outFrom, outTo;
    // Source and target start with different bytes throughout, so any word left out of the copy
    // stays visible as zero.
    memset(&inFrom, 0xA5, sizeof inFrom);
    memset(&outFrom, 0x5A, sizeof outFrom);
    memset(&inTo, 0, sizeof inTo);
    memset(&outTo, 0, sizeof outTo);
    copyInputBuffer(inTo, inFrom);
    copyOutputBuffer(outTo, outFrom);
    EXPECT_EQ(0, memcmp(&inTo, &inFrom, sizeof inTo));
    // The output buffer is compared only up to the end of extDacOutput, and the 32-bit word after
    // it by name, so that padding bytes, which a copy by fields need not carry over, do not decide
    // the result.
    const size_t outWords = offsetof(HOW_OUTPUT_BUF, extDacOutput) + sizeof outTo.extDacOutput;
    EXPECT_EQ(0, memcmp(&outTo, &outFrom, outWords));
    EXPECT_EQ(outFrom.axleExtOutput, outTo.axleExtOutput);
}

}  // namespace
