/*
 * Runs the enabling, disabling and encoder control of the arm against six simulated drives. In
 * each simulated cycle the control code reads the status words and writes control words, then
 * Drives::busCycle turns those into the next status words, so a reaction is visible one cycle
 * later. The tests steer this loop through the request fields in mcb and by overwriting status
 * words or error words, then check the control words, the reported state and the errors. Input
 * words must pass through cycle() before the control code can see them.
 */
#include "motionctl/iofault/jmcenable.h"

#include "iofault_fixture.h"

namespace {

// Six CiA 402 drives: each bus cycle a drive takes the transition its control
// word asks for; a drive in fault stays there.
struct Drives {
    static constexpr uint16_t switchOnDisabled = 0x0250;
    static constexpr uint16_t readyToSwitchOn = 0x0231;
    static constexpr uint16_t switchedOn = 0x0233;
    static constexpr uint16_t operationEnabled = 0x0237;
    static constexpr uint16_t fault = 0x0218;

    static void busCycle()
    {
        for (int i = 0; i < 6; i++) {
            uint16_t &sw = how.statusWord[i];
            // A fault is not left through any control word here; only a test that overwrites the
            // status word ends it.
            if (sw == fault) continue;
            // Keeps the four switch-on command bits and the fault reset bit, so other bits, such
            // as 0x4000 of the encoder type request, do not disturb the transitions.
            const uint16_t cw = how.controlWord[i] & 0x8F;
            // Each step up needs the one before it: 7 does nothing in switch-on disabled and 0x0F
            // nothing before switched on. A disabled drive therefore takes three cycles, with 6, 7
            // and 0x0F, to reach operation enabled.
            if (cw == 0)
                sw = switchOnDisabled;
            else if (cw == 6)
                sw = readyToSwitchOn;
            else if (cw == 7 && sw != switchOnDisabled)
                sw = switchedOn;
            else if (cw == 0x0F && (sw == switchedOn || sw == operationEnabled))
                sw = operationEnabled;
        }
    }

    static void all(uint16_t sw)
    {
        for (uint16_t &w : how.statusWord) w = sw;
    }
};

class EnableTest : public IoCycleTest {
protected:
    void SetUp() override
    {
        IoCycleTest::SetUp();
        Drives::all(Drives::switchOnDisabled);
        mpb.posCmdDoneRange = 0.2;
        // Starts without an enable request, so each test chooses when enabling begins.
        mcb.enableReqBuff = 0;
    }

    static void motionCycles(int n)
    {
        // Control first, drives second: the control code always works on the answer to its
        // previous control word.
        for (int i = 0; i < n; i++) {
            enableControl();
            Drives::busCycle();
        }
    }

    static void enableArm()
    {
        mcb.enableReqBuff = 1;
        // Four cycles are enough, as HandshakeReportsTheEnabledArmOnce shows; the other two let
        // the handshake settle. A failed assertion leaves only this helper, not the calling test.
        motionCycles(6);
        ASSERT_EQ(mcb.enabled, 1);
    }
};

TEST_F(EnableTest, EnableStepFollowsTheDriveState)
{
    const struct {
        uint16_t statusWord;
        uint16_t controlWord;
    } cases[] = {{0x0250, 6}, {0x0231, 7}, {0x0233, 0x0F}, {0x0218, 0x1234}};
    for (const auto &k : cases) {
        Drives::all(k.statusWord);
        // A marker no step writes, so the last row can show that a drive in fault gets no new
        // control word.
        for (uint16_t &cw : how.controlWord) cw = 0x1234;
        mcb.enableReqBuff = 1;
        enableControl();
        EXPECT_EQ(how.controlWord[2], k.controlWord) << std::hex << k.statusWord;
    }
}

TEST_F(EnableTest, HandshakeReportsTheEnabledArmOnce)
{
    mcb.enableReqBuff = 1;
    // After three cycles the drives are enabled, but only the fourth call reads that status and
    // reports it.
    motionCycles(3);
    EXPECT_EQ(mcb.enabled, 0);
    motionCycles(1);
    EXPECT_EQ(mcb.enabled, 1);
    EXPECT_EQ(mcb.enableReq, 2);
    EXPECT_EQ(mcb.enableReqBuff, 2);
    motionCycles(5);
    EXPECT_EQ(mcb.enableReqBuff, 2);
    for (uint16_t cw : how.controlWord) EXPECT_EQ(cw, 0x0F);
}

TEST_F(EnableTest, CommandFollowsTheArmUntilEnabled)
{
    // The arm stands at 33 while its command says 0. Until the arm is enabled the command has to
    // follow the measured joint, or enabling would start with a jump of 33; the queued motion is
    // dropped for the same reason of a changed start.
    mpb.j6.v[2] = 33.0;
    mpb.jC.v[2] = 0.0;
    MOTION_REQUEST mr = {};
    ASSERT_EQ(jmcMqAddToTail(&mr), 0);
    motionCycles(1);
    EXPECT_EQ(mpb.jC.v[2], 33.0);
    EXPECT_EQ(mpb.jointPos.v[2], 33.0);
    EXPECT_EQ(jmcMqLength(), 0);
}

TEST_F(EnableTest, LossOfEnableWithEachStopMode)
{
    for (uint8_t stopMode : {0, 1}) {
        // Rebuilds the whole start state, since the previous pass leaves errors and requests
        // behind.
        SetUp();
        mcb.statusWordStopMode = stopMode;
        enableArm();
        // One drive of six falling back is enough to count as loss of enable.
        how.statusWord[2] = Drives::readyToSwitchOn;
        enableControl();
        EXPECT_EQ(mcb.enableReq, 3);
        EXPECT_EQ(mcb.enableReqBuff, 3);
        EXPECT_EQ(how.controlWord[2], 7);  // re-enabling at once
        if (stopMode == 1) {
            EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlStatusWordError);
            EXPECT_EQ(mcb.stopReq, 1);
        } else {
            EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK);
            EXPECT_EQ(mcb.stopReq, 0);
        }
        Drives::busCycle();
        // The drive needs 0x0F in the first of these cycles; the second call already sees all six
        // enabled.
        motionCycles(3);
        EXPECT_EQ(mcb.enabled, 1);
        EXPECT_EQ(mcb.enableReq, 3);  // stays until a new command
    }
}

TEST_F(EnableTest, LostDriveInFaultMarksAJointFarFromItsCommand)
{
    enableArm();
    how.statusWord[2] = Drives::fault;
    mcb.serError = 3;
    // The tolerance is 0.2, so the limit is 10: joint 5 is off by 10.5 and is named, while joint 2
    // with 9.5 is not, although it comes first.
    mpb.jC.v[4] = mpb.j6.v[4] + 10.5;  // beyond 50 times the tolerance
    mpb.jC.v[1] = mpb.j6.v[1] + 9.5;
    enableControl();
    EXPECT_EQ(mcb.enableReq, 3);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlJ5CmdDoneOverTime);
}

TEST_F(EnableTest, BackSpeedFaultKeepsTheArmReportedEnabled)
{
    // No drive is enabled in this test, so the 1 below comes from the error code alone.
    mcb.cmdPointError = kxCtlJointBackSpeedOver;
    enableControl();
    EXPECT_EQ(mcb.enabled, 1);
}

TEST_F(EnableTest, DisableWaitsForTheTcpToSlowDown)
{
    const struct {
        const char *name;
        unsigned mode;
        bool blockingError;
        double tcpSpeed;
        bool cleared;
    } cases[] = {
        {"auto, stop pending, moving", 0, false, 5.0, false},
        {"auto, stop pending, slow", 0, false, 0.05, true},
        {"drag, stop pending, moving", 2, false, 5.0, true},
        {"drag, blocking error, moving", 2, true, 5.0, false},
        {"manual, blocking error, slow", 1, true, 0.05, true},
    };
    for (const auto &k : cases) {
        SetUp();
        enableArm();
        mcb.mode = k.mode;
        // 5.0 counts as moving and 0.05 as slow. Only drag without a blocking error drops the
        // drives while moving; the stop request is raised in every row.
        mpb.tcpvel = k.tcpSpeed;
        if (k.blockingError) mcb.ioError = kxCtlIONOError;
        mcb.enableReqBuff = 0;
        enableControl();
        EXPECT_EQ(mcb.stopReq, 1) << k.name;
        EXPECT_EQ(how.controlWord[0] == 0, k.cleared) << k.name;
    }
}

TEST_F(EnableTest, DisableRequestLeavesAPartlyEnabledArmAlone)
{
    enableArm();
    // With five drives enabled and one only switched on, the disable request acts on nothing:
    // control words stay and no stop is raised.
    how.statusWord[4] = Drives::switchedOn;
    mcb.enableReqBuff = 0;
    enableControl();
    EXPECT_EQ(how.controlWord[0], 0x0F);
    EXPECT_EQ(mcb.stopReq, 0);
}

TEST_F(EnableTest, FaultsTakeTheDrivesDown)
{
    const struct {
        const char *name;
        void (*inject)(void);
    } cases[] = {
        {"drive error", [] { mcb.serError = 4; }},
        {"bus slave", [] { mcb.slaveError[7] = kxCtlOffLine; }},
        {"stop button", [] { how.toolBoxInput = 1u << 2; }},
    };
    for (const auto &k : cases) {
        SetUp();
        enableArm();
        k.inject();
        // Without this input cycle the stop button would not yet be known to enableControl.
        cycle();  // the tool-box word reaches the buffer
        enableControl();
        EXPECT_EQ(how.controlWord[3], 0) << k.name;
        Drives::busCycle();
        // The request from enableArm has not been withdrawn, so these cycles would bring the
        // drives up again if the fault did not hold them.
        motionCycles(3);
        EXPECT_EQ(mcb.enabled, 0) << k.name;
        EXPECT_EQ(how.controlWord[3], 0) << k.name;  // no re-enabling while it lasts
        how.toolBoxInput = 0;
        cycle();
    }
}

TEST_F(EnableTest, SingleJointEnableAndDisable)
{
    mcb.singleEnableCtl = 1;
    mcb.singleEnaleJNum = 0x05;  // joints 1 and 3
    // No request for the whole arm, so only the selected joints may move up; joint 2 is checked as
    // the untouched one.
    mcb.enableReqBuff = 0;
    for (int c = 0; c < 4; c++) {
        enableControl();
        Drives::busCycle();
    }
    // The finishing call: it sees the selected drives enabled and clears the request.
    enableControl();
    EXPECT_EQ(how.statusWord[0], Drives::operationEnabled);
    EXPECT_EQ(how.statusWord[2], Drives::operationEnabled);
    EXPECT_EQ(how.statusWord[1], Drives::switchOnDisabled);
    EXPECT_EQ(mcb.singleEnableCtl, 0);

    mcb.singleDisableCtl = 1;
    // Bit 2 selects joint 3; joint 1 has to stay enabled.
    mcb.singleDisaleJNum = 0x04;
    enableControl();
    Drives::busCycle();
    enableControl();
    EXPECT_EQ(how.statusWord[2], Drives::switchOnDisabled);
    EXPECT_EQ(how.statusWord[0], Drives::operationEnabled);
    EXPECT_EQ(mcb.singleDisableCtl, 0);
}

TEST_F(EnableTest, EncoderZeroingIsDoneAfter100CyclesOrTimesOut)
{
    // Zeroing is reported at once, but taken as done only after 100 cycles.
    jmcSetRobotZero(1);
    for (uint16_t &sw : how.statusWord) sw |= 0x2000;
    int cycles = 0;
    // The limit of 5000 lets the test fail instead of looping forever if the flag never comes.
    while (mpb.encoder_zero_flag == 0 && cycles < 5000) {
        encoderZeroControl();
        cycles++;
    }
    EXPECT_EQ(mpb.encoder_zero_flag, 1);
    EXPECT_GE(cycles, 100);
    EXPECT_LE(cycles, 102);
    // The flag is set in one call and the request is dropped in the next.
    encoderZeroControl();
    EXPECT_EQ(mpb.encoder_zero, 0);

    // Never reported: timed out once the counter passes 3000, every time.
    for (int attempt = 0; attempt < 2; attempt++) {
        // Removes the zeroing report bit left from above. Two attempts show that the counter
        // starts again: a leftover count would end the second one early, below 3000 cycles.
        Drives::all(Drives::switchOnDisabled);
        jmcSetRobotSingleZero(2);
        cycles = 0;
        while (mpb.encoderSingleZeroFlag[1] == 0 && cycles < 5000) {
            encoderZeroControl();
            cycles++;
        }
        // 2 marks the time-out, where 1 above marked success.
        EXPECT_EQ(mpb.encoderSingleZeroFlag[1], 2);
        EXPECT_GE(cycles, 3000) << attempt;
        EXPECT_LE(cycles, 3002) << attempt;
        encoderZeroControl();
        EXPECT_EQ(mpb.encoderSingleZero, 0);
    }
    EXPECT_EQ(jmcSetRobotSingleZero(0), -1);
    EXPECT_EQ(jmcSetRobotSingleZero(7), -1);
}

TEST_F(EnableTest, EncoderTypeChangeIsTrackedOnlyForTypeOne)
{
    jmcSetEncoderType(0);
    EXPECT_EQ(mpb.encoder_type, 0);
    // For type 0 the request never leaves 0, so no flag may appear even after many cycles.
    for (int c = 0; c < 200; c++) encoderTypeControl();
    EXPECT_EQ(mpb.encoder_type_flag, 0);

    jmcSetEncoderType(1);
    for (uint16_t cw : how.controlWord) EXPECT_TRUE(cw & 0x4000);
    for (uint16_t &sw : how.statusWord) sw |= 0x4000;  // the drives switch over
    int cycles = 0;
    while (mpb.encoder_type_flag == 0 && cycles < 5000) {
        encoderTypeControl();
        cycles++;
    }
    EXPECT_EQ(mpb.encoder_type_flag, 1);
    // The last joint is looked at, so the new type must have reached all the way through the six
    // entries.
    EXPECT_EQ(mpb.curEncoderType[5], 1);
    EXPECT_LE(cycles, 3002);
    encoderTypeControl();
    EXPECT_EQ(mpb.encoder_type, 0);
}

}  // namespace
