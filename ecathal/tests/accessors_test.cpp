// The kxHal accessors: copies through the staged process image, the debounce
// rules of the slave count, the slave diagnosis, the safety input and the
// fault-tolerance words, and the bit and packing rules.

#include "bus_fixture.h"
#include "ecathal/jecatbasic/jecatintf_testhooks.h"

namespace {

class AccessorTest : public BusTest {
protected:
    void SlaveCount(int n) { ms_info.master_diagnostic_info.wMainSlaveCount = (uint16_t)n; }
    void DiagState(int slave, uint32_t state) { ms_info.slaves_diagnostic_inof[slave].dwDiagState = state; }
    void SafetyInput(uint16_t word) { ecat_sysio_temp.ecat_safety_input = word; }
    uint16_t Safein()
    {
        uint16_t word = 0xDEAD;
        EXPECT_EQ(0, kxHalGetSysSafein(&word));
        return word;
    }
};

TEST_F(AccessorTest, FeedbackAndCommandsTravelThroughTheBus)
{
    BringUpOperational(2);
    ecrtSimSetInput(0, 0x5F00, 0, 0x1234);  // cabinet digital inputs
    ecrtSimSetInput(0, 0x5030, 0, 777);
    ecrtSimSetInput(0, 0x5040, 0, -5);      // encoder input, sign-extended
    ecrtSimSetInput(7, 0x5F00, 0, 0x00F0);
    ecrtSimSetInput(7, 0x5033, 0, -42);
    ecrtSimInjectDriveFault(3, 0x0011);
    Step(2);

    uint16_t din = 0, ain[2] = {}, axleDin = 0, codes[6] = {}, status[6] = {};
    int64_t enc[2] = {}, pos[6] = {};
    int32_t sensor[6] = {};
    kxHalGetSysDin(&din);
    kxHalGetSysAin(ain);
    kxHalGetSysEncoder(enc);
    kxHalGetAxleDin(&axleDin);
    kxHalGetAxleData(sensor);
    kxHalGetSysServoPos(pos);
    kxHalGetSysServoStatus(status);
    EXPECT_EQ(0x1234, din);
    EXPECT_EQ(777, ain[0]);
    EXPECT_EQ(-5, enc[0]);
    EXPECT_EQ(0x00F0, axleDin);
    EXPECT_EQ(-42, sensor[0]);
    EXPECT_EQ(ecrtSimDrivePosition(1), pos[0]);
    EXPECT_EQ(-1310720, pos[1]);  // negative counts keep their sign
    EXPECT_EQ(3, kxHalGetSysServoErrorCode(codes));
    EXPECT_EQ(0x0011, codes[2]);
    EXPECT_EQ(0x0208, status[2] & 0x024F);

    uint16_t dout = 0x00C3, aout[2] = {11, 22}, axleDout = 0x0005;
    int64_t targets[6];
    for (int j = 0; j < 6; ++j) targets[j] = pos[j] + 100 * (j + 1);
    kxHalSetSysDout(&dout);
    kxHalSetSysAout(aout);
    kxHalSetAxleDout(&axleDout);
    kxHalSetSysServoPos(targets);
    halRobotEnableFlag = 1;  // past the power-on level
    Step(1);
    EXPECT_EQ(0x00C3, ecrtSimGetOutput(0, 0x5F01, 0));
    EXPECT_EQ(22, ecrtSimGetOutput(0, 0x5021, 0));
    EXPECT_EQ(0x0005, ecrtSimGetOutput(7, 0x5F01, 0));
    for (int j = 0; j < 6; ++j) EXPECT_EQ(targets[j], (int32_t)ecrtSimGetOutput(j + 1, 0x607A, 0)) << "joint " << j;
}

TEST_F(AccessorTest, ErrorCodeScan)
{
    struct Case {
        uint16_t codes[6];
        int result;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0},
        {{0, 0, 250, 5, 0, 0}, 0},  // an alarm above 200 ends the scan
        {{0, 0, 5, 250, 0, 0}, 3},
        {{200, 0, 0, 0, 0, 0}, 1},
        {{0, 0, 0, 0, 0, 201}, 0},
        {{0, 0, 0, 0, 0, 9}, 6},
    };
    CaptureLog();
    for (const Case &c : cases) {
        for (int j = 0; j < 6; ++j) ecat_sysjoint_temp[j].ecat_slave_error_code = c.codes[j];
        uint16_t out[6] = {};
        EXPECT_EQ(c.result, kxHalGetSysServoErrorCode(out)) << c.codes[2] << "," << c.codes[3];
        EXPECT_EQ(0, memcmp(c.codes, out, sizeof out));
    }
    // Logged when the reported code changes; the same code again is silent.
    for (int j = 0; j < 6; ++j) ecat_sysjoint_temp[j].ecat_slave_error_code = 0;
    ecat_sysjoint_temp[5].ecat_slave_error_code = 9;
    uint16_t out[6];
    kxHalGetSysServoErrorCode(out);
    std::string log = CapturedLog();
    EXPECT_EQ(1, CountOf(log, "halserErr 0,0,5,250,0,0."));
    EXPECT_EQ(1, CountOf(log, "halserErr 200,0,0,0,0,0."));
    EXPECT_EQ(1, CountOf(log, "halserErr 0,0,0,0,0,9."));
    EXPECT_EQ(3, CountOf(log, "halserErr"));
}

TEST_F(AccessorTest, AliveSlaveCountShowsAfterFiveMisses)
{
    // Reads in order: the responding count, then what the accessor reports.
    struct Read {
        int responding, reported;
    } reads[] = {
        {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 7}, {6, 6},
        {8, 8},                               // one good read restarts the count
        {7, 8}, {7, 8}, {7, 8}, {7, 8}, {8, 8}, {7, 8},
    };
    int k = 0;
    for (const Read &r : reads) {
        SlaveCount(r.responding);
        int n = -1;
        EXPECT_EQ(r.reported, kxHalGetNumbAliveSlave(&n)) << "read " << k;
        EXPECT_EQ(r.reported, n);
        ++k;
    }
}

TEST_F(AccessorTest, OfflineSlaveShowsAfterAThousandReads)
{
    uint64_t states[8];
    DiagState(3, kxHalOffLine);
    for (int k = 1; k <= 1000; ++k) {
        kxHalGetSlaveErrors(states);
        ASSERT_EQ(0u, states[3]) << "read " << k;
    }
    kxHalGetSlaveErrors(states);
    EXPECT_EQ((uint64_t)kxHalOffLine, states[3]);
    DiagState(3, kxHalSlaveOk);  // one good read resets the count
    kxHalGetSlaveErrors(states);
    EXPECT_EQ(0u, states[3]);
    DiagState(3, kxHalOffLine);
    kxHalGetSlaveErrors(states);
    EXPECT_EQ(0u, states[3]);

    // Other states pass at once; the result is that of the cabinet board.
    DiagState(0, kxHalErrorEcatState);
    DiagState(5, kxHalNotConfigured);
    CaptureLog();
    DiagState(1, kxHalWrongConfiguration);
    EXPECT_EQ((int)kxHalErrorEcatState, kxHalGetSlaveErrors(states));
    EXPECT_EQ((uint64_t)kxHalNotConfigured, states[5]);
    kxHalGetSlaveErrors(states);
    EXPECT_EQ(1, CountOf(CapturedLog(), "GetSlaveErrors slave1 err 8"));
}

TEST_F(AccessorTest, EmergencyStopReleaseWaitsForAHealthyBus)
{
    SafetyInput(0x0007);  // e-stop pressed
    EXPECT_EQ(0x0007, Safein());
    EXPECT_EQ(0, faultCntClearFlag);

    DiagState(4, kxHalErrorEcatState);
    SafetyInput(0x0003);  // released while a slave is in error: the old word stays
    EXPECT_EQ(0x0007, Safein());
    EXPECT_EQ(0x0007, Safein());
    EXPECT_EQ(0, faultCntClearFlag);

    DiagState(4, kxHalSlaveOk);
    EXPECT_EQ(0x0003, Safein());
    EXPECT_EQ(1, faultCntClearFlag);

    // The flag clears the stale fault-tolerance states once.
    uint16_t words[6];
    int states[6] = {1, 1, 1, 1, 1, 1};
    CaptureLog();
    kxHalGetServoFaultTolerant(words, states);
    for (int s : states) EXPECT_EQ(0, s);
    EXPECT_EQ(0, faultCntClearFlag);
    kxHalGetServoFaultTolerant(words, states);
    EXPECT_EQ(1, CountOf(CapturedLog(), "FaultTolerant EStop recover"));

    // In boot mode the word is frozen at the last one delivered.
    kxHalEnterBootFlag = 1;
    SafetyInput(0xF003);
    EXPECT_EQ(0x0003, Safein());
    uint8_t powerFail = 9;
    kxHalGetPowerFailDete(&powerFail);
    EXPECT_EQ(0, powerFail);
    kxHalEnterBootFlag = 0;
    kxHalGetPowerFailDete(&powerFail);
    EXPECT_EQ(0x0F, powerFail);
}

TEST_F(AccessorTest, ToolBoxBitsOfTheSafetyWord)
{
    SafetyInput(0x0028);
    EXPECT_EQ(1, kxHalGetToolBox1Status());
    EXPECT_EQ(0, kxHalGetToolBox2Status());
    EXPECT_EQ(1, kxHalGetToolBox3Status());
    uint16_t word = 0;
    kxHalGetToolBoxin(&word);
    EXPECT_EQ(0x0028, word);
}

TEST_F(AccessorTest, StalledFaultToleranceWordMarksItsJoint)
{
    // The bus stays in its warm-up: each call follows one bus cycle and the
    // staged words are the test's own.
    BringUp();
    uint16_t words[6];
    auto read = [&](int *states) {
        Step();
        kxHalGetServoFaultTolerant(words, states);
    };
    int states[6] = {};
    ecat_sysjoint_temp[2].ecat_slave_fault_tolerant = 0x55;
    CaptureLog();
    for (int k = 1; k <= 101; ++k) {
        for (int j = 0; j < 6; ++j)
            if (j != 2) ecat_sysjoint_temp[j].ecat_slave_fault_tolerant = (uint16_t)k;
        read(states);
        // The first call sees a change from 0; 100 unchanged calls follow.
        ASSERT_EQ(k == 101 ? 1 : 0, states[2]) << "call " << k;
    }
    EXPECT_EQ(0x55, words[2]);
    for (int j = 0; j < 6; ++j)
        if (j != 2) { EXPECT_EQ(0, states[j]); }
    // Reported once, with the bus cycles so far, however long it stands.
    for (int k = 0; k < 50; ++k) read(states);
    EXPECT_EQ(1, CountOf(CapturedLog(), "joint 3: fault-tolerance word 85 unchanged for 100 bus cycles, bus cycles "));
    // A word that moves again takes the state back, once.
    ecat_sysjoint_temp[2].ecat_slave_fault_tolerant = 0x56;
    read(states);
    EXPECT_EQ(0, states[2]);
    EXPECT_EQ(1, CountOf(CapturedLog(), "joint 3: fault-tolerance word counts again"));
    read(states);
    EXPECT_EQ(0, states[2]);

    // Calls between which the bus ran several cycles count those cycles; calls
    // with no bus cycle between them count none.
    jecatAccessorStateReset();
    int spanStates[6] = {};
    read(spanStates);
    for (int k = 0; k < 300; ++k) kxHalGetServoFaultTolerant(words, spanStates);
    EXPECT_EQ(0, spanStates[2]);
    Step(99);
    kxHalGetServoFaultTolerant(words, spanStates);
    EXPECT_EQ(0, spanStates[2]);
    read(spanStates);
    EXPECT_EQ(1, spanStates[2]);

    // In boot mode a stalled word is never marked.
    jecatAccessorStateReset();
    kxHalEnterBootFlag = 1;
    int bootStates[6] = {};
    for (int k = 0; k < 300; ++k) read(bootStates);
    for (int s : bootStates) EXPECT_EQ(0, s);

    // Nor while the controller stops its own bus: the words stand still then.
    jecatAccessorStateReset();
    kxHalEnterBootFlag = 0;
    jecatStopEcatLoop(1);
    int stopStates[6] = {};
    CaptureLog();
    for (int k = 0; k < 300; ++k) read(stopStates);
    jecatStopEcatLoop(0);
    for (int s : stopStates) EXPECT_EQ(0, s);
    EXPECT_EQ(0, CountOf(CapturedLog(), "fault-tolerance word"));
    // A bus that runs again is watched again.
    for (int k = 0; k < 101; ++k) read(stopStates);
    EXPECT_EQ(1, stopStates[2]);
}

TEST_F(AccessorTest, EnableFlagFollowsTheSecondControlWord)
{
    struct Case {
        int joint;
        uint16_t word;
        int flag;
    } cases[] = {{0, 15, 0}, {2, 15, 0}, {5, 15, 0}, {1, 7, 0}, {1, 0x001F, 0}, {1, 15, 1}};
    for (const Case &c : cases) {
        halRobotEnableFlag = 0;
        uint16_t words[6] = {6, 6, 6, 6, 6, 6};
        words[c.joint] = c.word;
        kxHalSetSysServoControl(words);
        EXPECT_EQ(c.flag, halRobotEnableFlag) << "joint " << c.joint << " word " << c.word;
        EXPECT_EQ(c.word, ecat_sysjoint_temp[c.joint].ecat_controlword);
    }
    uint16_t off[6] = {};
    kxHalSetSysServoControl(off);
    EXPECT_EQ(1, halRobotEnableFlag);  // never back
}

TEST_F(AccessorTest, ControlWordBits)
{
    uint16_t words[6];
    auto fill = [&](uint16_t v) {
        for (auto &w : words) w = v;
    };
    fill(0x000F);
    kxHalSetSysModeOfTeaching(2, words);
    EXPECT_EQ(0x100F, words[5]);
    kxHalSetSysModeOfTeaching(3, words);
    EXPECT_EQ(0x100F, words[0]);
    kxHalSetSysModeOfTeaching(1, words);
    EXPECT_EQ(0x000F, words[0]);

    kxHalSetEncoderZero(words);
    EXPECT_EQ(0x200F, words[3]);
    kxHalEncoderZeroFinished(words);
    EXPECT_EQ(0x000F, words[3]);

    kxHalSetSingleAxisEncoderZero(4, words);
    EXPECT_EQ(0x200F, words[3]);
    EXPECT_EQ(0x000F, words[2]);
    kxHalSetSingleAxisEncoderZero(7, words);  // no joint 7: nothing changes
    kxHalSetSingleAxisEncoderZero(0, words);
    kxHalSingleAxisEncoderZeroFinished(4, words);
    for (uint16_t w : words) EXPECT_EQ(0x000F, w);

    kxHalSetServoErrReset(words);
    EXPECT_EQ(0x008F, words[1]);
    kxHalServoErrResetFinished(words);
    EXPECT_EQ(0x000F, words[1]);

    kxHalSetEncoderType(1, words);
    EXPECT_EQ(0x400F, words[0]);
    kxHalSetEncoderType(5, words);
    EXPECT_EQ(0x400F, words[0]);
    kxHalSetEncoderType(0, words);
    EXPECT_EQ(0x000F, words[0]);
}

TEST_F(AccessorTest, PackedStatusWords)
{
    kxHalSetServoStatus(3, 1, 1, 0x1A);  // status keeps its low four bits
    for (int j = 0; j < 6; ++j) EXPECT_EQ(0xA113, ecat_sysjoint_temp[j].ecat_tfault_tolerant);

    ecat_sysio_temp.ctrlcardrecvinfol = 0xABCD0000u;
    kxHalSetControlStatus(2, 1, 0, 5);
    EXPECT_EQ(0xABCD5012u, ecat_sysio_temp.ctrlcardrecvinfol);
    kxHalSetAuxConfigH(0x1122334455667788ull);
    EXPECT_EQ(0x55667788u, ecat_sysio_temp.ctrlcardrecvinfoh);

    ecat_sysio_temp.ctrlcardbackinfol = 0x000000B6u;  // mode 2, enable 1, safemode 0, status 0xB
    uint16_t mode;
    uint8_t enable, safemode, status;
    kxHalGetControlStatus(&mode, &enable, &safemode, &status);
    EXPECT_EQ(2, mode);
    EXPECT_EQ(1, enable);
    EXPECT_EQ(0, safemode);
    EXPECT_EQ(0xB, status);
    uint64_t back = 0;
    kxHalGetAuxConfigL(&back);
    EXPECT_EQ(0xB6u, back);

    struct Case {
        uint32_t word;
        int32_t kind, a, b;
    } monitor[] = {{0x07350000u, 7, 0x35, 0}, {0x08350000u, 8, 0, 0x35}, {0x03FF0000u, 3, 0, 0}};
    for (const Case &c : monitor) {
        ecat_axleio.ecat_gripper_status[0] = c.word;
        int32_t out[3];
        kxHalGetAxleSensorDataMontior(out);
        EXPECT_EQ(c.kind, out[0]);
        EXPECT_EQ(c.a, out[1]);
        EXPECT_EQ(c.b, out[2]);
    }
}

TEST_F(AccessorTest, AuxiliaryChannels)
{
    uint16_t codes[4];
    ecat_sysio_temp.errorcode[2] = 0x31;
    ecat_sysio_temp.errorcode[3] = 0x32;
    EXPECT_EQ(3, kxHalGetAuxErrorCode(codes));
    EXPECT_EQ(0x32, codes[3]);
    ecat_sysio_temp.positionactual[1] = -9;
    int64_t pos[4];
    kxHalGetAuxServoPos(pos);
    EXPECT_EQ(-9, pos[1]);
    int64_t target[4] = {1, 2, 0x100000003ll, 4};
    kxHalSetAuxServoPos(target);
    EXPECT_EQ(3, ecat_sysio_temp.tragetposition[2]);  // low 32 bits
}

TEST_F(AccessorTest, ToolIOWordFollowsTheConfiguredDevice)
{
    ecat_axleio.ecat_axle_extIO_input[0] = 0xCAFE;
    for (int flag : {0, 1}) {
        isAxleToolFlag = flag;
        uint32_t ext = 1, tool = 1;
        kxHalGetAxleExtIOValue(&ext);
        kxHalGetAxleToolIOValue(&tool);
        EXPECT_EQ(flag ? 0u : 0xCAFEu, ext);
        EXPECT_EQ(flag ? 0xCAFEu : 0u, tool);
    }
    kxHalSetAxleToolIOValue(0x77);
    EXPECT_EQ(0x77u, ecat_axleio.ecat_axle_extIO_output[0]);
}

TEST_F(AccessorTest, TargetTorqueFeedsForwardOnlyWithTheExtendedSet)
{
    int16_t torque[6] = {-300, 1, 2, 3, 4, 5};
    for (int type : {0, 2, 1}) {
        kxEcatConfigType = (uint8_t)type;
        ecat_sysjoint_temp[0].torque_feedforward = 99;
        kxHalSetSysServoTargetTorque(torque);
        EXPECT_EQ(-300, ecat_sysjoint_temp[0].ecat_target_torque);
        EXPECT_EQ(type == 1 ? -300 : 99, ecat_sysjoint_temp[0].torque_feedforward) << "type " << type;
    }
}

TEST_F(AccessorTest, BootModeFreezesAndRequestsBoot)
{
    ASSERT_EQ(0, jecatActiveMaster());
    EXPECT_EQ(0, kxHalGetSysServoBootMode());
    EXPECT_EQ(0, kxHalSetSysServoBootMode());
    EXPECT_EQ(1, kxHalGetSysServoBootMode());
    for (int s = 0; s < 8; ++s) EXPECT_EQ(EC_AL_STATE_BOOT, ecrtSimRequestedState(s));
}

TEST_F(AccessorTest, VirtualIOAndToolLed)
{
    uint16_t di = 0x0102, back = 0;
    float ai[2] = {1.5f, -2.5f}, aiBack[2] = {};
    kxHalSetVirtualDI(&di);
    kxHalGetVirtualDI(&back);
    kxHalSetVirtualAI(ai);
    kxHalGetVirtualAI(aiBack);
    EXPECT_EQ(0x0102, back);
    EXPECT_EQ(0x0102, how.virtualDIGet);
    EXPECT_FLOAT_EQ(-2.5f, aiBack[1]);

    how.axlePioOutput = 0xFFFF;
    struct Case {
        int mode;
        uint16_t output;
    } leds[] = {{AXLE_LED_RED, 0xFFF3}, {AXLE_LED_GREEN, 0xFFE7}, {AXLE_LED_OFF, 0xFFE3}, {9, 0xFFE3}};
    for (const Case &c : leds) {
        EXPECT_EQ(1, jecatSetAxleLED(c.mode));
        EXPECT_EQ(c.output, how.axlePioOutput) << "mode " << c.mode;
    }
}

}  // namespace
