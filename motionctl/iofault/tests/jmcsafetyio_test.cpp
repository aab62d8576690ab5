/*
 * Drives the button, safety-stop and output functions by writing raw words into the shared input
 * buffer and then reading back mcb, mpb and the output buffer. Each call of emergencyStopProcess
 * stands for one control cycle, so a button edge is made by two calls with different input words.
 * The fixture starts with the button released and the command ahead of the actual joints, which
 * makes a freeze of the command visible. The last two tests leave the button alone and check which
 * output bits a reset or a spray command may change.
 */
#include "motionctl/iofault/jmcsafetyio.h"

#include "iofault_fixture.h"

namespace {

class SafetyIoTest : public IoCycleTest {
protected:
    void SetUp() override
    {
        IoCycleTest::SetUp();
        for (int i = 0; i < 6; i++) {
            mpb.j6.v[i] = 5.0 * (i + 1);
            mpb.jC.v[i] = mpb.j6.v[i] + 1.0;  // the command is ahead of the arm
            mpb.jCvel.v[i] = 0.01;
        }
        emergencyStopProcess();  // button released
    }

    static void press(bool pressed)
    {
        // Bit 2 is the stop button. The whole word is replaced, so the safety-stop bits 0 and 1
        // are cleared as well.
        howInputBuf.toolBoxInput[0] = pressed ? (1u << 2) : 0;
        emergencyStopProcess();
    }

    static void expectCommandAtActual()
    {
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(mpb.jC.v[i], mpb.j6.v[i]);
            EXPECT_EQ(mpb.jCLast.v[i], mpb.j6.v[i]);
            EXPECT_EQ(mpb.jC0.v[i], mpb.j6.v[i]);
            EXPECT_EQ(mpb.jCvel.v[i], 0.0);
        }
    }
};

TEST_F(SafetyIoTest, SafetyStopInputsReadActiveLowWhileTheCircuitIsOpen)
{
    // 9 is neither level, so a getter that left its argument unwritten would fail the checks.
    uint8_t s0 = 9, s1 = 9;
    // Only raw bit 1 is set. With the close flag at 0 the levels are inverted, giving 1 and 0;
    // with the flag at 1 they are read as they are, giving 0 and 1.
    howInputBuf.toolBoxInput[0] = 0x2;
    mcb.safetyStopCloseFlag = 0;
    jmcGetSafetyStop0State(&s0);
    jmcGetSafetyStop1State(&s1);
    EXPECT_EQ(s0, 1);
    EXPECT_EQ(s1, 0);
    mcb.safetyStopCloseFlag = 1;
    jmcGetSafetyStop0State(&s0);
    jmcGetSafetyStop1State(&s1);
    EXPECT_EQ(s0, 0);
    EXPECT_EQ(s1, 1);
    howInputBuf.toolBoxInput[0] = 1u << 11;
    jmcGetToolBoxTypeState(&s0);
    EXPECT_EQ(s0, 1);
    howInputBuf.toolBoxInput[0] = 0;
}

TEST_F(SafetyIoTest, StopButtonStopsEveryCycleAndFreezesTheCommandAtBothEdges)
{
    press(true);
    EXPECT_EQ(mcb.emergencyStopFlag, 1);
    EXPECT_EQ(mcb.stopReq, 1);
    expectCommandAtActual();
    for (int c = 0; c < 3; c++) {
        // Cleared by hand so that a held button has to raise the request again in each cycle, not
        // only on its edge.
        mcb.stopReq = 0;
        press(true);
        EXPECT_EQ(mcb.stopReq, 1) << c;
    }
    mpb.j6.v[1] = 42.0;  // the arm was pushed while stopped
    mpb.jC.v[1] = 0.0;
    mcb.stopReq = 0;
    press(false);
    EXPECT_EQ(mcb.emergencyStopFlag, 0);
    EXPECT_EQ(mcb.stopReq, 0);
    expectCommandAtActual();
    EXPECT_EQ(mpb.j6Last.v[1], 42.0);
}

TEST_F(SafetyIoTest, ReleasingTheButtonKeepsTheStopWhileAnEmergencyStopInputIsActive)
{
    // diConfig starts at DI 8, so entry 3 belongs to DI 11, the bit set in the next line.
    mcb.diConfig[3] = 20;  // DI 11: emergency stop input 1
    howInputBuf.pioInput[0] = 1u << 11;
    mcb.emergencyStopFlag = 1;  // set by the input's handler
    press(true);
    press(false);
    EXPECT_EQ(mcb.emergencyStopFlag, 1);
    mcb.stopReq = 0;
    press(false);
    EXPECT_EQ(mcb.stopReq, 1);

    // With the input released too, the button's release ends the stop.
    howInputBuf.pioInput[0] = 0;
    press(true);
    press(false);
    EXPECT_EQ(mcb.emergencyStopFlag, 0);
}

TEST_F(SafetyIoTest, OutputResetClearsOnlyTheFlaggedGroups)
{
    howOutputBuf.pioOutput[0] = 0x0F0F;
    howOutputBuf.dacOutput[0] = 100;
    howOutputBuf.axlePioOutput[0] = 0x1F;  // tool DO 0..4, LED on 2..4
    howOutputBuf.extPioOutput[3] = 7;
    howOutputBuf.axleExtOutput = 9;
    const HOW_OUTPUT_BUF before = howOutputBuf;
    jmcResetDOSignal();
    EXPECT_EQ(memcmp(&before, &howOutputBuf, sizeof before), 0);

    EXPECT_EQ(jmcSetAxleDOReset(1), 0);
    EXPECT_EQ(savedValue("AXLE_DO_OUTPUT_RESET"), "1.000000");
    jmcResetDOSignal();
    // 0x1F loses bits 0 and 1 and keeps the LED bits 2 to 4, which leaves 0x1C.
    EXPECT_EQ(howOutputBuf.axlePioOutput[0], 0x1C);
    EXPECT_EQ(howOutputBuf.pioOutput[0], 0x0F0F);
    EXPECT_EQ(howOutputBuf.dacOutput[0], 100);

    assignDo(11, 6);  // arc on
    EXPECT_EQ(jmcSetCtlBoxDOReset(1), 0);
    EXPECT_EQ(jmcSetExtDOReset(2), -1);
    jmcResetDOSignal();
    EXPECT_EQ(howOutputBuf.pioOutput[0], 0);
    EXPECT_EQ(howOutputBuf.extPioOutput[3], 7);
}

TEST_F(SafetyIoTest, SprayOutputsFollowTheirFunction)
{
    assignDo(14, 3);
    EXPECT_EQ(jmcSprayControl(2, 6), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
    // The refused value 2 leaves the output off, yet the line number 6 is still recorded.
    EXPECT_FALSE(doIsOn(14));
    EXPECT_EQ(mpb.currentLine, 6);
    EXPECT_EQ(jmcSprayControl(1, 7), 0);
    EXPECT_TRUE(doIsOn(14));
    jmcSprayClean(1, 7);
    EXPECT_TRUE(doIsOn(14));
    jmcSprayControl(0, 8);
    EXPECT_FALSE(doIsOn(14));
}

}  // namespace
