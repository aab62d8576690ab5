#include "motionctl/iofault/jmcstatusfbk.h"

#include <atomic>
#include <thread>

#include "iofault_fixture.h"

namespace {

class StatusFbkTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        jmcSetReadStatusFlag_1MS(0);
    }

    static STATUS_FBK status()
    {
        readStatus();
        STATUS_FBK s;
        jmcReadStatus(&s);
        return s;
    }

    static STATUS_FBK_1MS sample()
    {
        readStatus_1MS();
        STATUS_FBK_1MS s;
        jmcReadStatus_1MS(&s);
        return s;
    }
};

TEST_F(StatusFbkTest, MeasuredOrientationNearPitch90IsTheCommandOrientation)
{
    const struct {
        float pitch;
        bool fromCommand;
    } cases[] = {{89.995f, true}, {-89.995f, true}, {89.98f, false}, {-90.0f, true}, {45.0f, false}};
    const ROBCARTPOS command = {1, 2, 3, 10, 89.9f, 30, 0};
    for (const auto &k : cases) {
        const ROBCARTPOS measured = {4, 5, 6, 11, k.pitch, 31, 0};
        CARTPOS cmdOut = {}, measOut = {};
        statusCartPosFromPoses(&command, &measured, &cmdOut, &measOut);
        EXPECT_EQ(measOut.x, 4.0f);
        EXPECT_EQ(measOut.z, 6.0f);
        EXPECT_EQ(cmdOut.b, 89.9f);
        const ROBCARTPOS &angles = k.fromCommand ? command : measured;
        EXPECT_EQ(measOut.a, angles.a) << k.pitch;
        EXPECT_EQ(measOut.b, angles.b) << k.pitch;
        EXPECT_EQ(measOut.c, angles.c) << k.pitch;
    }
}

TEST_F(StatusFbkTest, StateRecordCopiesTheBlocksAndUndoesTheOutputInversion)
{
    mpb.state = TGEN_PAUSE;
    EXPECT_EQ(status().runMode, TGEN_PAUSE);
    mpb.state = 0;
    EXPECT_EQ(status().runMode, TGEN_PAUSE);

    mcb.doCommonLevel[2] = 1;  // DO 2 inverted
    mcb.doConfigLevel[0] = 1;  // DO 8 inverted
    how.pioOutput = (1u << 8) | (1u << 5);
    EXPECT_EQ(status().pioOutput[0], (1u << 2) | (1u << 5));

    mcb.cmdPointError = kxCtlJogCmdOver;
    mcb.gripperControl.faultStatus = 0x0102;
    mpb.ci.s = 0.99f;
    mpb.j6vel.v[1] = 0.05;
    mcb.exAxisControl.exAxisNum = 4;
    const STATUS_FBK s = status();
    EXPECT_EQ(s.cmdPointError, kxCtlJogCmdOver);
    EXPECT_EQ(s.gripperFaultNum, 0x0102);
    EXPECT_EQ(s.motionScale, 0);
    EXPECT_DOUBLE_EQ(s.jointVelFeedback[1], 50);
    EXPECT_EQ(s.exAxisActiveFlag, 1);
    mpb.ci.s = 1.0f;
    EXPECT_EQ(status().motionScale, 1);
}

TEST_F(StatusFbkTest, EncoderZeroFlagReportsOnlyAFinishedZeroing)
{
    mpb.encoderSingleZeroFlag[3] = 2;  // timed out
    EXPECT_EQ(status().encoder_zero_flag, 0);
    mpb.encoderSingleZeroFlag[3] = 1;
    EXPECT_EQ(status().encoder_zero_flag, 1);
    mpb.encoderSingleZeroFlag[3] = 0;
    mpb.encoder_zero_flag = 1;
    EXPECT_EQ(status().encoder_zero_flag, 1);
}

TEST_F(StatusFbkTest, SampleCounterWrapsAndAForeignReadFlagFreezesTheRecord)
{
    const float start = sample().countNum;
    for (int i = 1; i < 256; i++) readStatus_1MS();
    EXPECT_EQ(sample().countNum, start);  // 256 fills later it is back

    jmcSetReadStatusFlag_1MS(2);
    mpb.jC.v[0] = 12.5;
    const STATUS_FBK_1MS frozen = sample();
    EXPECT_EQ(sample().countNum, frozen.countNum);
    EXPECT_EQ(frozen.jc1, 0.0f);
    jmcSetReadStatusFlag_1MS(1);
    const STATUS_FBK_1MS resumed = sample();
    EXPECT_EQ(resumed.jc1, 12.5f);
    EXPECT_NE(resumed.countNum, frozen.countNum);
}

TEST_F(StatusFbkTest, SampleMembersSitInTheirPlaces)
{
    mcb.robotType = 702;
    for (int32_t &v : mcb.servoVelActualValue) v = 1200;
    howInputBuf.pioInput[0] = 1u << 15;
    howInputBuf.toolBoxInput[0] = 0x5;  // bits 1 and 3
    mcb.safetyStopCloseFlag = 0;
    mcb.gripperControl.cmdNum[7] = 42;
    how.auxStatusWord[3] = 0x37;
    mcb.cmdPointError = kxCtlPtpCmdOver;
    mcb.powerOffFlag = 1;
    howInputBuf.axleExtInput = 1u << 15;
    howOutputBuf.axlePioOutput[0] = (1u << 4) | (1u << 2);  // blue and red
    how.adcInput[1] = 4095;
    how.HSEnc[5] = 1000;
    how.enc[5] = 400;

    const STATUS_FBK_1MS s = sample();
    EXPECT_FLOAT_EQ(s.jv1, 6.0f);
    EXPECT_FLOAT_EQ(s.jv4, 7.2f);
    EXPECT_EQ(s.pioInput_bit16, 1.0f);
    EXPECT_EQ(s.pioInput_bit15, 0.0f);
    EXPECT_FLOAT_EQ(s.adcInput2, 100.0f);
    EXPECT_EQ(s.cmdNum8, 42.0f);
    EXPECT_EQ(s.exAxis4StatusWord, 0x37);
    EXPECT_EQ(s.cmdPointError, 0x11);
    // Open safety-stop circuit: the first two tool-box bits read inverted.
    EXPECT_EQ(s.toolbox_bit1, 0.0f);
    EXPECT_EQ(s.toolbox_bit2, 1.0f);
    EXPECT_EQ(s.toolbox_bit3, 1.0f);
    EXPECT_EQ(s.test6, 1.0f);
    EXPECT_EQ(s.smarttool_bit16, 1.0f);
    EXPECT_EQ(s.mcValue1, 1.0f);
    EXPECT_EQ(s.mcValue2, 0x11);
    EXPECT_EQ(s.blueStatus, 1.0f);
    EXPECT_EQ(s.greenStatus, 0.0f);
    EXPECT_EQ(s.redStatus, 1.0f);
    EXPECT_EQ(s.jhsencdiff6, 600.0f);

    mcb.robotType = 801;
    EXPECT_FLOAT_EQ(sample().jv1, 7.2f);
}

// The motion thread refills both records while a client thread copies them:
// every copy holds one fill, its first and last members set from the same
// cycle's values.
TEST_F(StatusFbkTest, CopiesTakenDuringTheFillsAreEachOfOneFill)
{
    auto fill = [](int k) {
        for (int i = 0; i < 6; i++) mpb.jC.v[i] = mpb.j6.v[i] = k;
        mpb.forceRCS.fx = (float)k;
        how.HSEnc[5] = k;
        SharedStore(mpb.currentLine, k);
        readStatus();
        readStatus_1MS();
    };
    fill(0);  // no record of an earlier case is left to copy
    std::atomic<bool> done{false};
    std::thread motion([&] {
        for (int k = 1; !done.load(); k = k % 65536 + 1) fill(k);
    });
    long mixedStatus = 0, mixedSample = 0;
    const long copies = 1000000;
    for (long n = 0; n < copies; n++) {
        STATUS_FBK s;
        jmcReadStatus(&s);
        if (s.axisPos.a1 != s.axisPosCMD.a6 || s.axisPos.a1 != (float)s.currentLine ||
            s.forceFeedback.fx != (float)s.currentLine)
            mixedStatus++;
        STATUS_FBK_1MS r;
        jmcReadStatus_1MS(&r);
        if (r.jc1 != r.j6 || r.jc1 != r.jhsencdiff6) mixedSample++;
    }
    done = true;
    motion.join();
    EXPECT_EQ(mixedStatus, 0) << "of " << copies << " state records";
    EXPECT_EQ(mixedSample, 0) << "of " << copies << " 1 ms records";
}

}  // namespace
