/*
 * Checks the two status records the controller hands to clients: the state record and the 1 ms
 * record. The tests set raw values in the shared motion, control and I/O blocks, run a fill
 * (readStatus or readStatus_1MS), then take a copy through the matching jmcRead call and compare
 * its members. A fill must come between a change of the blocks and the copy, or the copy shows
 * older values. The last test drops this lock-step: one thread fills without pause while another
 * copies, and each copy is matched against a reference taken beforehand.
 */
#include "motionctl/iofault/jmcstatusfbk.h"

#include <string.h>

#include <atomic>
#include <thread>

#include "iofault_fixture.h"

namespace {

class StatusFbkTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        // The tests expect fills to go through; a flag of 2 left by an earlier test would freeze
        // the 1 ms record.
        jmcSetReadStatusFlag_1MS(0);
    }

    // Each call runs a fresh fill before copying, so a test sees block changes made just before
    // the call. The racing test must not use it, since the filling there belongs to the other
    // thread.
    static STATUS_FBK status()
    {
        readStatus();
        STATUS_FBK s;
        jmcReadStatus(&s);
        return s;
    }

    // Each call also advances the record's sample counter by one, unless the read flag blocks the
    // fill.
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
    // The switch lies between 89.98 and 89.995 degrees on either side of zero, and the measured
    // pitch decides it: the command's own pitch of 89.9 would not qualify.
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
        // All three angles change source together, while the position stays the measured one.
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
    // A state of 0 does not overwrite the run mode; the value of the previous fill stays.
    mpb.state = 0;
    EXPECT_EQ(status().runMode, TGEN_PAUSE);

    mcb.doCommonLevel[2] = 1;  // DO 2 inverted
    mcb.doConfigLevel[0] = 1;  // DO 8 inverted
    // Raw outputs 8 and 5 are on. Undoing the inversion turns 8 off and 2 on, and 5 passes
    // unchanged, which leaves bits 2 and 5.
    how.pioOutput = (1u << 8) | (1u << 5);
    EXPECT_EQ(status().pioOutput[0], (1u << 2) | (1u << 5));

    mcb.cmdPointError = kxCtlJogCmdOver;
    mcb.gripperControl.faultStatus = 0x0102;
    // 0.99 must read as 0, so the scale is not rounded to the nearest whole number; only the full
    // 1.0 below gives 1.
    mpb.ci.s = 0.99f;
    // The feedback is scaled by 1000: 0.05 degrees per 1 ms cycle reads as 50 degrees per second.
    mpb.j6vel.v[1] = 0.05;
    // Four axes still give an active flag of 1: it is a flag, not a count.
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
    // With the joint's own flag cleared, the overall flag has to raise the result by itself.
    mpb.encoderSingleZeroFlag[3] = 0;
    mpb.encoder_zero_flag = 1;
    EXPECT_EQ(status().encoder_zero_flag, 1);
}

TEST_F(StatusFbkTest, SampleCounterWrapsAndAForeignReadFlagFreezesTheRecord)
{
    const float start = sample().countNum;
    // 255 fills here and one more inside sample() make the 256 that bring the counter round.
    for (int i = 1; i < 256; i++) readStatus_1MS();
    EXPECT_EQ(sample().countNum, start);  // 256 fills later it is back

    jmcSetReadStatusFlag_1MS(2);
    // Changed after the freeze, so 12.5 may appear only once the flag is 1 again.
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
    // The same raw 1200 gives 6.0 on joint 1 and 7.2 on joint 4 for type 702, and 7.2 on joint 1
    // for type 801: the scale depends on both joint and robot type.
    for (int32_t &v : mcb.servoVelActualValue) v = 1200;
    // Record members count from 1, so bit 15 here is pioInput_bit16.
    howInputBuf.pioInput[0] = 1u << 15;
    howInputBuf.toolBoxInput[0] = 0x5;  // bits 1 and 3
    mcb.safetyStopCloseFlag = 0;
    mcb.gripperControl.cmdNum[7] = 42;
    how.auxStatusWord[3] = 0x37;
    mcb.cmdPointError = kxCtlPtpCmdOver;
    mcb.powerOffFlag = 1;
    howInputBuf.axleExtInput = 1u << 15;
    howOutputBuf.axlePioOutput[0] = (1u << 4) | (1u << 2);  // blue and red
    // 4095, the largest 12-bit value, reads as 100.
    how.adcInput[1] = 4095;
    // The difference member is HSEnc minus enc: 1000 - 400 = 600.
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
    // 0x5 has bit 2 clear, so inverted it reads 1; bit 3 lies outside the inversion and keeps its
    // 1.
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
// every copy must be the whole of one fill, each of its fields as that fill
// left it. The fill of cycle k sets every value the state record is made of
// from k, so that consecutive fills differ in every field; each copy is
// compared, byte for byte, with the record the same fill gave when nothing
// raced it.
TEST_F(StatusFbkTest, CopiesTakenDuringTheFillsAreEachOfOneFill)
{
    // A multiple of the 1 ms record's 256 sample counts, so that fill k
    // always carries the same count.
    constexpr int kFills = 256;
    auto fill = [](int k) {
        // Two-valued fields follow the parity of k. As 256 is even, the step from fill 256 back to
        // 1 changes them too.
        const int odd = k & 1;
        mcb.enabled = odd;
        mpb.state = odd ? TGEN_PAUSE : TGEN_IDLE;
        SharedStore(mcb.mode, odd);
        SharedStore(mcb.speedScaleAuto, 0.001f * k);
        SharedStore(mcb.speedScaleManual, 0.002f * k);
        SharedStore(mpb.interMode, k);
        for (int i = 0; i < 6; i++) {
            mcb.servoComError[i] = k + i;
            how.errorCode[i] = (uint16_t)(k + i);
            how.currentSet[i] = (int16_t)(k + 2 * i);
            how.currentFeedback[i] = (int16_t)(k + 3 * i);
            mpb.j6vel.v[i] = 0.001 * k + i;
            mpb.curEncoderType[i] = (uint8_t)(k + i);
            // This value comes back as jc1 and tells the reader which fill a 1 ms copy belongs to.
            mpb.jC.v[i] = k;
            mpb.j6.v[i] = k + 0.5;
        }
        mcb.servoError = (uint32_t)k;
        mcb.servoAlarm = (uint32_t)k;
        SharedStore(mcb.softLimitError, k);
        SharedStore(mcb.collisionError, k);
        SharedStore(mcb.cmdPointError, k);
        SharedStore(mcb.slaveNumError, k);
        mpb.aliveSlaveNum = k;
        for (int i = 0; i < 8; i++) SharedStore(mcb.slaveError[i], k + i);
        SharedStore(mcb.ioError, k);
        SharedStore(mcb.gripperError, k);
        SharedStore(mcb.fileError, k);
        SharedStore(mcb.paraError, k);
        SharedStore(mcb.exAxisSoftLimitError, k);
        SharedStore(mcb.alarm, k);
        SharedStore(mcb.safetyDoorAlarm, k);
        SharedStore(mcb.motionAlarm, k);
        SharedStore(mcb.interfereAlarm, k);
        SharedStore(mcb.safetyPlaneAlarm, k);
        mpb.ci.s = (float)odd;
        SharedStore(mpb.toolNum, k);
        SharedStore(mpb.workPieceNum, k);
        mpb.exAxisCoordNum = k;
        mpb.encoder_zero_flag = odd;
        mpb.encoder_type_flag = k;
        // The key of the state record: the reader looks up its reference by currentLine.
        SharedStore(mpb.currentLine, k);
        mpb.curDiscretePNum = k;
        SharedStore(mpb.strangePos, odd);
        SharedStore(mpb.configStatus, k);
        howInputBuf.pioInput[0] = (uint16_t)k;
        how.pioOutput = (uint16_t)k;
        for (int i = 0; i < 2; i++) {
            howInputBuf.adcInput[i] = (uint16_t)(k + i);
            how.dacOutput[i] = (uint16_t)(k + i);
            how.virtualAIGet[i] = 0.5f * k + i;
        }
        howInputBuf.axlePioInput[0] = (uint16_t)k;
        how.axlePioOutput = (uint16_t)k;
        howInputBuf.axleAdcInput[0] = (uint16_t)k;
        how.axleDacOutput = (uint16_t)k;
        for (int i = 0; i < 8; i++) {
            howInputBuf.extPioInput[i] = (uint16_t)(k + i);
            mcb.extPioOutputOrigin[i] = (uint16_t)(k + i);
        }
        for (int i = 0; i < 4; i++) {
            howInputBuf.extAdcInput[i] = (uint16_t)(k + i);
            mcb.extDacOutputOrigin[i] = (uint16_t)(k + i);
            mpb.externalAxisStatus[i].exAxisPosBack = 0.25 * k + i;
        }
        mcb.extWelderVoltageBack = 0.1f * k;
        mcb.extWelderCurrentBack = 0.2f * k;
        how.virtualDIGet = (uint16_t)k;
        how.virtualToolDIGet = (uint16_t)k;
        how.virtualToolAIGet = 0.3f * k;
        howInputBuf.axleExtInput = (uint32_t)k;
        mcb.axleExtOutputOrigin = (uint32_t)k;
        mcb.gripperControl.faultGripperId = (uint8_t)k;
        mcb.gripperControl.faultStatus = (uint16_t)k;
        mcb.gripperControl.motionDone = (uint8_t)odd;
        mcb.exAxisControl.exAxisNum = odd;
        mcb.exAxisControl.exAxisMotionStatus = (uint8_t)k;
        mpb.weldTrackSpeed = 0.5 * k;
        SharedStore(mcb.conveyorPara.encoderPos, k);
        mcb.conveyorPara.workPiecePos = 0.75 * k;
        mpb.forceRCS.fx = (float)k;
        mpb.forceRCS.mz = -(float)k;
        mcb.safetyPara.safetyComState = (uint8_t)k;
        how.HSEnc[5] = k;
        // Both fills run last, once every input carries this k.
        readStatus();
        readStatus_1MS();
    };
    // The records of each fill, unraced; the second round, as the race meets them.
    static STATUS_FBK records[kFills + 1];
    // Slot 0 stays unused so that k is the index.
    static STATUS_FBK_1MS samples[kFills + 1];
    // A record can keep something from the fill before it, as the run mode does. In the second
    // round fill 1 follows fill 256, just as it does in the thread, and its records replace those
    // of the first.
    for (int round = 0; round < 2; round++) {
        for (int k = 1; k <= kFills; k++) {
            fill(k);
            jmcReadStatus(&records[k]);
            jmcReadStatus_1MS(&samples[k]);
        }
    }
    // If neighbouring references were equal, a mixed copy could pass unnoticed.
    ASSERT_NE(records[1].weldTrackSpeed, records[2].weldTrackSpeed);
    std::atomic<bool> done{false};
    std::thread motion([&] {
        // Runs 1 to 256 and wraps to 1, carrying on from the last reference fill so the sample
        // counts stay aligned with k.
        for (int k = 1; !done.load(); k = k % kFills + 1) fill(k);
    });
    long mixedStatus = 0, mixedSample = 0;
    const long copies = 1000000;
    for (long n = 0; n < copies; n++) {
        STATUS_FBK s;
        jmcReadStatus(&s);
        const int k = s.currentLine;
        // The range test comes first because a mixed copy could hold any k, and records[k] would
        // then be read out of bounds.
        if (k < 1 || k > kFills || memcmp(&s, &records[k], sizeof s) != 0) mixedStatus++;
        STATUS_FBK_1MS r;
        jmcReadStatus_1MS(&r);
        const int m = (int)r.jc1;
        if (m < 1 || m > kFills || memcmp(&r, &samples[m], sizeof r) != 0) mixedSample++;
    }
    // The thread must be stopped and joined before the test returns: destroying a joinable
    // std::thread ends the program.
    done = true;
    motion.join();
    EXPECT_EQ(mixedStatus, 0) << "of " << copies << " state records";
    EXPECT_EQ(mixedSample, 0) << "of " << copies << " 1 ms records";
}

}  // namespace
