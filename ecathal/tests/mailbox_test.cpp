// Acyclic slave services on the simulated bus: CoE reads and writes, version
// texts, robot type, encoder version and upgrade, FoE, SII, boot state,
// identity and the port error counters.

#include <stdio.h>

#include "bus_fixture.h"


namespace {

// Runs the acyclic services against a simulated bus of eight slaves, with the master activated
// before each test body. Faults enter at two levels: MarkUnhealthy changes the diagnosis state the
// services consult before a transfer, while the ecrtSim calls make the transfer or register read
// itself fail. Tests prefill output buffers with values no correct answer contains, so an
// untouched entry differs from one the service cleared. Log text, stdout and recorded waits then
// show which path a call took.
class MailboxTest : public BusTest {
protected:
    // The base fixture has to be set up before the master is activated. A failed ASSERT in SetUp
    // makes gtest skip the test body, so no service runs without an active master.
    void SetUp() override
    {
        BusTest::SetUp();
        ASSERT_EQ(0, jecatActiveMaster());
    }
    // The bus thread's verdict on a slave, as the services see it.
    void MarkUnhealthy(int slave) { ms_info.slaves_diagnostic_inof[slave].dwDiagState = kxHalOffLine; }
};

TEST_F(MailboxTest, VersionTextsOfAllSlaves)
{
    MarkUnhealthy(3);
    char hard[8][22];
    char firm[8][100];
    // Filling with 'x' makes the zero rows expected for slave 3 proof that the getters cleared
    // them.
    memset(hard, 'x', sizeof hard);
    memset(firm, 'x', sizeof firm);
    CaptureLog();
    EXPECT_EQ(0, jecatGetHardVer(hard));
    EXPECT_EQ(0, jecatGetFirmVer(firm));
    std::string err = CapturedLog();
    EXPECT_STREQ("HV1.02", hard[0]);
    EXPECT_STREQ("SV3.1.07-CTL", firm[0]);
    EXPECT_STREQ("SV5.2.03-SERVO", firm[1]);
    EXPECT_STREQ("SV2.4.11-AXLE", firm[7]);
    // The unhealthy slave is refused without a bus transfer and its rows stay empty.
    EXPECT_EQ(std::string(22, '\0'), std::string(hard[3], 22));
    EXPECT_EQ(std::string(100, '\0'), std::string(firm[3], 100));
    // Both getters ran on slave 3, yet together they log a single refusal. The zero count below it
    // shows that no transfer to any slave was tried and failed.
    EXPECT_EQ(1, CountOf(err, "\t slave:3, Read CoE failed"));
    EXPECT_EQ(0, CountOf(err, "Reading of index"));
}

TEST_F(MailboxTest, CoeReadAndWriteFailures)
{
    uint8_t work[4], out[4] = {9, 9, 9, 9};
    CaptureLog();
    EXPECT_EQ(-1, jecatCOERead(2, 0x4321, 0, work, 4, out));  // no such object
    // The four 9s set at the start must be gone: a failed read clears the caller's output.
    EXPECT_EQ(std::string(4, '\0'), std::string((char *)out, 4));
    // Only the simulator knows about this outage. The diagnosis state still looks healthy, so the
    // write passes the check and fails on the bus, which gives the "Writing of index" line.
    ecrtSimSetOnline(5, 0);  // the bus thread has not noticed yet: the transfer fails
    uint8_t value[2] = {1, 0};
    EXPECT_NE(0, jecatCOEWrite(5, 0x2002, 0, value, 2, nullptr));
    std::string err = CapturedLog();
    EXPECT_EQ(1, CountOf(err, "\tHal ID:2 ,Reading of index 0x4321 failed.Error code: 0x"));
    EXPECT_EQ(1, CountOf(err, "\tHal ID:5, Writing of index 0x2002 failed.Error code: 0x"));
    // Positions run from 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(-1, jecatCOERead(8, 0x1009, 0, work, 4, out));  // no slave 8
}

TEST_F(MailboxTest, RobotTypeWithOneJointOffline)
{
    // 0x12345 needs more than 16 bits. The object is two bytes long, so 0x45 and 0x23 are stored
    // and read back as 0x2345.
    EXPECT_EQ(0, jecatSetRobotType(0x12345));
    for (int p = 1; p <= 6; ++p) {
        uint8_t data[8];
        // The size goes in as the buffer's capacity and comes back as the object's length, so it
        // is set again for each slave.
        size_t size = sizeof data;
        ASSERT_EQ(0, ecrtSimGetObject(p, 0x2002, 0, data, &size));
        ASSERT_EQ(2u, size);
        EXPECT_EQ(0x2345, data[0] | data[1] << 8);  // the low 16 bits, little-endian
    }
    // Marked only after the write, so slave 3 does hold 0x2345 and the 0 expected below comes from
    // the refused read.
    MarkUnhealthy(3);
    int types[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(0, jecatGetRobotType(types));
    // Joint index j belongs to slave j + 1, so slave 3 is entry 2. The -1 prefill separates a
    // written 0 from an entry left alone.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(j == 2 ? 0 : 0x2345, types[j]);
}

TEST_F(MailboxTest, EncoderVersionIsReadOnceAndCached)
{
    ecrtSimSetObject(4, 0x2005, 0, "Fv2.001.00", 10);
    ecrtSimSetOnline(6, 0);  // a failing read gives the placeholder
    char versions[6][100];
    CaptureStdout();
    // One joint that cannot be read does not fail the call: it returns 0, prints the -1 of that
    // read and fills the joint's row with the placeholder.
    EXPECT_EQ(0, jecatGetEncoderVersion(versions));
    EXPECT_EQ(1, CountOf(CapturedStdout(), "jecatGetEncoderVersion result:-1"));
    EXPECT_STREQ("Fv1.203.05", versions[0]);
    EXPECT_STREQ("Fv2.001.00", versions[3]);
    EXPECT_STREQ("Fvx.xxx.xx", versions[5]);
    EXPECT_EQ(1, getEncoderVersionFlag);

    // From here a fresh read could not give the old texts: every joint is marked unhealthy, slave
    // 1 holds a new version and the buffer is cleared. The first call's strings must therefore
    // come from the cache, the placeholder of joint 6 included.
    for (int p = 1; p <= 6; ++p) MarkUnhealthy(p);
    ecrtSimSetObject(1, 0x2005, 0, "Fv9.999.99", 10);
    memset(versions, 0, sizeof versions);
    EXPECT_EQ(0, jecatGetEncoderVersion(versions));
    EXPECT_STREQ("Fv1.203.05", versions[0]);
    EXPECT_STREQ("Fvx.xxx.xx", versions[5]);
}

TEST_F(MailboxTest, EncoderUpgradeStopsAtTheFirstFailure)
{
    EXPECT_EQ(0, jecatSetEncoderUpgrade());
    for (int p = 1; p <= 6; ++p) {
        uint8_t v = 0;
        size_t size = 1;
        ASSERT_EQ(0, ecrtSimGetObject(p, 0x2006, 0, &v, &size));
        EXPECT_EQ(1, v);
        // Back to 0, so that a 1 found after the second call can only have been written by that
        // call.
        ecrtSimSetObject(p, 0x2006, 0, "\0", 1);
    }
    // Slave 2 is the second joint: slave 1 is written before the failure, slave 3 would come after
    // it.
    MarkUnhealthy(2);
    EXPECT_EQ(-1, jecatSetEncoderUpgrade());
    uint8_t v = 9;
    size_t size = 1;
    ecrtSimGetObject(1, 0x2006, 0, &v, &size);
    EXPECT_EQ(1, v);
    ecrtSimGetObject(3, 0x2006, 0, &v, &size);
    EXPECT_EQ(0, v);  // joints after the failure are not written
}

TEST_F(MailboxTest, FileTransfers)
{
    root.writeFile("/tmp/fw/KX_ENCODER_1.bin", "encoder image");
    root.writeFile("/tmp/fw/kx_encoder_2.bin", "other image");
    root.writeFile("/tmp/fw/empty.bin", "");
    std::string encoder = root.path("/tmp/fw/KX_ENCODER_1.bin");
    std::string lower = root.path("/tmp/fw/kx_encoder_2.bin");

    CaptureStdout();
    // The recorder accumulates, so waits from the set-up are dropped before the exact comparison.
    RecordedWaits().clear();
    EXPECT_EQ(0, jecatFOEWrite(3, encoder.c_str()));
    EXPECT_EQ(std::vector<unsigned>{5000}, RecordedWaits());  // the encoder flashes its image
    EXPECT_EQ(0, jecatFOEWrite(3, lower.c_str()));
    // The list still holds the single entry of the first transfer, so the lower-case name added no
    // wait.
    EXPECT_EQ(std::vector<unsigned>{5000}, RecordedWaits());  // the match is case-sensitive
    uint8_t data[64] = {};
    // The slave keeps the file under the full local path, and 13 is the length of "encoder image".
    EXPECT_EQ(13u, ecrtSimGetFoeFile(3, encoder.c_str(), data, sizeof data));
    EXPECT_EQ(0, memcmp("encoder image", data, 13));

    EXPECT_EQ(-1, jecatFOEWrite(3, root.path("/tmp/fw/missing.bin").c_str()));
    EXPECT_EQ(-1, jecatFOEWrite(3, root.path("/tmp/fw/empty.bin").c_str()));

    // Reading back into a local file of the same name.
    std::string copy = root.path("/tmp/fw/read.bin");
    // One path serves as the file name on the slave and as the local target of the read.
    ecrtSimSetFoeFile(7, copy.c_str(), (const uint8_t *)"tool log", 8);
    EXPECT_EQ(0, jecatFOERead(7, copy.c_str()));
    EXPECT_EQ("tool log", root.readFile("/tmp/fw/read.bin"));
    std::string none = root.path("/tmp/fw/none.bin");
    EXPECT_EQ(-1, jecatFOERead(7, none.c_str()));
    EXPECT_EQ("", root.readFile("/tmp/fw/none.bin"));  // created, left empty

    root.writeFile("/tmp/fw/sii.bin", std::string(128, 'e'));
    EXPECT_EQ(0, jecatWriteEEPROM(4, root.path("/tmp/fw/sii.bin").c_str()));
    EXPECT_EQ(128u, ecrtSimSiiSize(4));
    EXPECT_EQ(-1, jecatWriteEEPROM(4, root.path("/tmp/fw/empty.bin").c_str()));
    EXPECT_EQ(-1, jecatWriteEEPROM(4, root.path("/tmp/fw/missing.bin").c_str()));
    std::string out = CapturedStdout();
    EXPECT_EQ(1, CountOf(out, "EtherCAT FOERead SUCCESS"));
    EXPECT_EQ(1, CountOf(out, "read foe fail"));
    EXPECT_EQ(1, CountOf(out, "EtherCAT Update EEPROM SUCCESS"));
    // The capture spans the whole test, in which two calls name a missing file: one FoE write and
    // one EEPROM write.
    EXPECT_EQ(2, CountOf(out, "Can't open file"));
}

TEST_F(MailboxTest, BootModeRequestsEverySlaveInTurn)
{
    CaptureStdout();
    RecordedWaits().clear();
    jecatSetSysServoBootMode();
    for (int p = 0; p < 8; ++p) EXPECT_EQ(3, ecrtSimRequestedState(p));
    // One wait of 3000 covers the whole pass; it is not repeated per slave.
    EXPECT_EQ(std::vector<unsigned>{3000}, RecordedWaits());

    // The reset drops the requests of the first pass; otherwise slave 6 would still show 3 below.
    // The master has to be activated again afterwards.
    ecrtSimReset();
    ASSERT_EQ(0, jecatActiveMaster());
    ecrtSimSetOnline(5, 0);
    RecordedWaits().clear();
    jecatSetSysServoBootMode();
    std::string out = CapturedStdout();
    // The capture covers both passes, so a count of one means that the refused pass did not report
    // success.
    EXPECT_EQ(1, CountOf(out, "HAL is in Boot."));
    EXPECT_EQ(1, CountOf(out, "Can't request HAL 5 state: BOOT, err:"));
    EXPECT_EQ(3, ecrtSimRequestedState(4));
    EXPECT_EQ(0, ecrtSimRequestedState(6));  // the call ended at the refusal
    EXPECT_TRUE(RecordedWaits().empty());
}

TEST_F(MailboxTest, IdentityAndControllerType)
{
    ecrtSimSetChipType(2, 0xC8);
    uint32_t vendor = 0, product = 0, revision = 0;
    EXPECT_EQ(0, jecatGetSlaveConfig(2, &vendor, &product, &revision));
    EXPECT_EQ(JECAT_VENDOR_ID, vendor);
    EXPECT_EQ(0x7u, product);
    EXPECT_NE(0u, revision);
    int chip = 0;
    EXPECT_EQ(0, jecatGetSlaveChipType(2, &chip));
    EXPECT_EQ(0xC8, chip);
    CaptureStdout();
    EXPECT_EQ(-1, jecatGetSlaveConfig(9, &vendor, &product, &revision));
    // The same slave answered just above, so the -1 below comes from the failed register read.
    ecrtSimFailRegisterRead(2, 1);
    EXPECT_EQ(-1, jecatGetSlaveChipType(2, &chip));
    std::string out = CapturedStdout();
    EXPECT_EQ(1, CountOf(out, "ecrt master get slave Error code: 0x"));
    EXPECT_EQ(1, CountOf(out, "SlaveChipType EC_IOCTL_SLAVE_REG_READ fail"));
}

TEST_F(MailboxTest, PortErrorCounters)
{
    // The simulated slaves start with counter byte 0x0300 + k holding k + 1.
    uint8_t in[8][4], out[8][4];
    EXPECT_EQ(0, jecatGetSlavePortErrCounter(in, out));
    // Each row takes the odd register of a pair before the even one: 0x0301 holds 2 and 0x0300
    // holds 1, so the row starts 2, 1.
    const uint8_t port0[4] = {0x02, 0x01, 0x09, 0x11};  // 0x0301, 0x0300, 0x0308, 0x0310
    const uint8_t port1[4] = {0x04, 0x03, 0x0A, 0x12};  // 0x0303, 0x0302, 0x0309, 0x0311
    EXPECT_EQ(0, memcmp(port0, in[6], 4));
    EXPECT_EQ(0, memcmp(port1, out[6], 4));

    EXPECT_EQ(0, jecatSetSlavePortErrCounterZero(6));
    for (uint16_t a = 0x0300; a <= 0x0313; ++a) {
        bool kept = a >= 0x030D && a <= 0x030F;  // the PDI error counter and what follows it stay
        // For example, 0x030D must still read 0x0E, while 0x030C, just before the kept range, must
        // read 0.
        EXPECT_EQ(kept ? a - 0x0300 + 1 : 0, ecrtSimGetRegister(6, a)) << std::hex << a;
    }

    // A failed read keeps the cached counters of that slave.
    ecrtSimFailRegisterRead(6, 1);
    CaptureStdout();
    EXPECT_EQ(0, jecatGetSlavePortErrCounter(in, out));
    EXPECT_EQ(1, CountOf(CapturedStdout(), "EC_IOCTL_SLAVE_REG_READ fail"));
    // The registers of slave 6 were zeroed above, so a fresh read would give zeros; these are the
    // earlier values. Slave 5 was not zeroed and reads the same bytes anew.
    EXPECT_EQ(0, memcmp(port0, in[6], 4));
    EXPECT_EQ(0, memcmp(port0, in[5], 4));

    ecrtSimSetOnline(1, 0);
    EXPECT_EQ(-1, jecatSetSlavePortErrCounterZero(1));
}

}  // namespace
