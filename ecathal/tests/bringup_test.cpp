// Master bring-up against the simulated bus: order, retries, rescans, failure
// messages, product codes by controller family and the PDO sets.

#include <stdio.h>

#include "bus_fixture.h"


namespace {

int ListLength(const ec_pdo_entry_reg_t *list)
{
    int n = 0;
    while (list[n].index != 0) ++n;
    return n + 1;  // with the terminator
}

class BringUpTest : public BusTest {};

TEST_F(BringUpTest, HealthyBusComesUpInOrder)
{
    InstallDefaultArm();
    CaptureStdout();
    ASSERT_EQ(0, jecatActiveMaster());
    std::string out = CapturedStdout();

    EXPECT_EQ(std::vector<unsigned>{18000}, RecordedWaits());
    const char *order[] = {"Successfully load the ecat configure file.", "Requesting master...",
                           "chip Type Value[0]:192", "chip Type Value[1]:192",
                           "configure SYNC signals for this slave...", "Activating master...\n",
                           "Activating master...success"};
    size_t at = 0;
    for (const char *line : order) {
        size_t found = out.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << " missing or out of order in\n" << out;
        at = found + 1;
    }
    EXPECT_EQ(0x3u, ecrtSimConfiguredProduct(0));
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(0x2u, ecrtSimConfiguredProduct(p));
    EXPECT_EQ(0x4u, ecrtSimConfiguredProduct(7));
    for (int p = 0; p < 8; ++p) {
        uint16_t assign = 0;
        uint32_t cycle = 0;
        int32_t shift = 0;
        ASSERT_EQ(0, ecrtSimDcConfig(p, &assign, &cycle, &shift));
        EXPECT_EQ(0x0300, assign);
        EXPECT_EQ(1000000u, cycle);
        EXPECT_EQ(440000, shift);
        EXPECT_EQ(0u, ms_info.slaves_diagnostic_inof[p].dwDiagState);
    }
    EXPECT_NE(nullptr, ec_domain_output_pd);
    EXPECT_NE(nullptr, ec_domain_input_pd);
}

TEST_F(BringUpTest, MasterRequestRetries)
{
    struct Case {
        int failures;
        int result;
        int repeatLines;
        int errorLines;
    } cases[] = {
        {1, 0, 1, 1},
        {5, 0, 5, 5},   // obtained on the fifth retry
        {6, -1, 5, 6},  // every retry fails
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failures);
        ecrtSimReset();
        RecordedWaits().clear();
        ecrtSimFailRequests(c.failures);
        CaptureLog();
        CaptureStdout();
        EXPECT_EQ(c.result, jecatActiveMaster());
        std::string out = CapturedStdout();
        std::string err = CapturedLog();
        EXPECT_EQ(c.repeatLines, CountOf(err, "repeat request master"));
        EXPECT_EQ(c.errorLines, CountOf(err, "halmasterErr can't request master"));
        EXPECT_EQ(c.result == 0 ? 1 : 0, CountOf(out, "Requesting master Success"));
        std::vector<unsigned> waits{18000};
        waits.insert(waits.end(), c.repeatLines, 4000);
        EXPECT_EQ(waits, RecordedWaits());
        EXPECT_EQ(c.result == 0 ? 1 : 0, ecrtSimMasterHeld());
    }
}

TEST_F(BringUpTest, WrongSlaveCountRescansFiveTimesThenGoesOn)
{
    ecrtSimSetSlaveCount(7, 0);
    CaptureLog();
    BringUp();
    std::string err = CapturedLog();
    EXPECT_EQ(6, CountOf(err, "slave_count is 7"));  // the first count and five rescans
    EXPECT_EQ(5, CountOf(err, "rescan slave_count is 7"));
    std::vector<unsigned> waits{18000};
    waits.insert(waits.end(), 10, 2000);
    EXPECT_EQ(waits, RecordedWaits());

    // The missing tool board shows up as an offline slave once operational.
    Step(5010);
    EXPECT_EQ(7, ms_info.master_diagnostic_info.wMainSlaveCount);
    EXPECT_EQ((uint32_t)kxHalOffLine, ms_info.slaves_diagnostic_inof[7].dwDiagState);
    EXPECT_EQ(0u, ms_info.slaves_diagnostic_inof[6].dwDiagState);
}

TEST_F(BringUpTest, RescanStopsWhenTheSlavesAppear)
{
    ecrtSimSetSlaveCount(7, 3);  // all eight answer from the third request on
    CaptureLog();
    ASSERT_EQ(0, jecatActiveMaster());
    std::string err = CapturedLog();
    EXPECT_EQ(1, CountOf(err, "rescan slave_count is 7"));
    EXPECT_EQ(1, CountOf(err, "rescan slave_count is 8"));
}

TEST_F(BringUpTest, RequestFailureInsideRescanEndsBringUp)
{
    ecrtSimSetSlaveCount(7, 0);
    // The first request succeeds; the one after the first release fails.
    struct Hook {
        static void FailNextRequest(unsigned ms)
        {
            RecordWait(ms);
            if (RecordedWaits().size() == 2) ecrtSimFailRequests(1);
        }
    };
    jecatSetWaitHook(Hook::FailNextRequest);
    EXPECT_EQ(-1, jecatActiveMaster());
}

TEST_F(BringUpTest, ConfigurationFailuresReturnMinusOneWithTheirMessages)
{
    struct Case {
        void (*inject)();
        const char *logLine;
        const char *stderrLine;  // printed on standard error, or nullptr
    } cases[] = {
        {[] { ecrtSimFailDomain(1); }, "halErr can't create domain output", nullptr},
        {[] { ecrtSimFailDomain(2); }, "halErr can't create domain input", nullptr},
        {[] { ecrtSimFailPdoConfig(0, 1); }, "halErr config pdo err", "Failed to configure slave PDOs!\n"},
        {[] { ecrtSimFailPdoConfig(3, 1); }, "halErr config pdo err", "Failed to configure slave3 PDOs!\n"},
        {[] { ecrtSimFailPdoConfig(7, 1); }, "halErr config pdo err", "Failed to configure slave7 PDOs!\n"},
        {[] { ecrtSimFailActivate(1); }, "halmasterErr activate master err", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logLine);
        ecrtSimReset();
        c.inject();
        CaptureLog();
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, jecatActiveMaster());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, CountOf(CapturedLog(), c.logLine));
        if (c.stderrLine != nullptr) {
            EXPECT_EQ(1, CountOf(err, c.stderrLine)) << err;
        }
    }
}

TEST_F(BringUpTest, RegistrationListsOfBothPdoSets)
{
    struct Case {
        const char *configType;  // nullptr: key absent
        int outputs, inputs;
        bool extended;
    } cases[] = {
        {nullptr, 78, 93, false},
        {"0", 78, 93, false},
        {"1", 108, 117, true},
        {"2", 108, 117, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configType ? c.configType : "absent");
        ecrtSimReset();
        kxEcatConfigType = 0;
        WriteExDevice(c.configType ? std::string("[HAL_CONFIG]\nKX_ECAT_CONFIG_TYPE = ") + c.configType + "\n" : "");
        ASSERT_EQ(0, jecatActiveMaster());
        EXPECT_EQ(c.outputs, ListLength(ec_domain_output_regs));
        EXPECT_EQ(c.inputs, ListLength(ec_domain_input_regs));
        for (int p = 1; p <= 6; ++p) {
            EXPECT_EQ(c.extended, ecrtSimHasPdoEntry(p, 0x60B2, 0) == 1);
            for (uint16_t w = 0x2014; w <= 0x2017; ++w) EXPECT_EQ(c.extended, ecrtSimHasPdoEntry(p, w, 0) == 1);
            for (uint16_t w = 0x3014; w <= 0x3017; ++w) EXPECT_EQ(c.extended, ecrtSimHasPdoEntry(p, w, 0) == 1);
        }
        // Every row names the vendor and the product of its slave's family.
        for (const ec_pdo_entry_reg_t *r = ec_domain_output_regs; r->index != 0; ++r) {
            EXPECT_EQ(JECAT_VENDOR_ID, r->vendor_id);
            EXPECT_EQ(ecrtSimConfiguredProduct(r->position), r->product_code);
        }
    }
}

TEST_F(BringUpTest, EachHalfChoosesItsFamilyFromItsOwnController)
{
    struct Case {
        uint8_t chip0, chip1;
        bool failRead1;
        uint32_t ctl, servo, axle;
    } cases[] = {
        {0xC0, 0xC8, false, 0x3, 0x7, 0x5},
        {0xC8, 0xC0, false, 0x6, 0x2, 0x4},
        {0x12, 0x12, false, 0x9, 0x8, 0xA},
        {0xC0, 0xC0, true, 0x3, 0x8, 0xA},  // a failed read counts as 1353
    };
    for (const Case &c : cases) {
        ecrtSimReset();
        ecrtSimSetChipType(0, c.chip0);
        ecrtSimSetChipType(1, c.chip1);
        ecrtSimFailRegisterRead(1, c.failRead1);
        ASSERT_EQ(0, jecatActiveMaster());
        EXPECT_EQ(c.ctl, ecrtSimConfiguredProduct(0));
        for (int p = 1; p <= 6; ++p) EXPECT_EQ(c.servo, ecrtSimConfiguredProduct(p));
        EXPECT_EQ(c.axle, ecrtSimConfiguredProduct(7));
    }
}

TEST_F(BringUpTest, BusConfigurationFile)
{
    root.writeFile("/usr/local/etc/controller/ecat.config",
                   "[ECAT_KPA]\nKPA_NO_OF_JOINT_SLAVE = 5\nKPA_NO_OF_AUX_SLAVE = 2\n"
                   "[SLAVE_TO_MASTER]\nSYS2_STATUSWORD_ADDR = 1A\nSYS2_STATUSWORD_SIZE = 10\n"
                   "AXLE__INPUTS_DWORD_INPUTTWO_ADDR = 3C\n"
                   "[MASTER_TO_SLAVE]\nAUX0_OPERATION_MODE_ADD = 7F\n");
    memset(&jubo_ecat_sysjoint_slave_config, 0, sizeof jubo_ecat_sysjoint_slave_config);
    EXPECT_EQ(0, jecatConfigLoad("/usr/local/etc/controller/ecat.config"));
    EXPECT_EQ(5, kpa_no_of_joint_slave);
    EXPECT_EQ(2, kpa_no_of_aux_slave);
    EXPECT_EQ(1, kpa_no_of_sysio_slave);  // missing keys keep their defaults
    EXPECT_EQ(0x1Au, jubo_ecat_sysjoint_slave_config[2].statusword.addr);
    EXPECT_EQ(0x10u, jubo_ecat_sysjoint_slave_config[2].statusword.size);
    EXPECT_EQ(0x3Cu, jubo_ecat_axleio_slave_config.axle_analog_input_add[2].addr);
    EXPECT_EQ(0x7Fu, jubo_ecat_auxjoint_slave_config[0].operation_mode.addr);
    // A file that cannot be read is a failure; the keys keep their values.
    EXPECT_EQ(-1, jecatConfigLoad("/usr/local/etc/controller/none.config"));
    EXPECT_EQ(5, kpa_no_of_joint_slave);
    EXPECT_EQ(-1, jecatConfigLoad("/usr/local/etc/controller"));
    root.writeFile("/usr/local/etc/controller/empty.config", "");
    EXPECT_EQ(0, jecatConfigLoad("/usr/local/etc/controller/empty.config"));
}

// The bring-up says whether it read the bus configuration, and comes up on
// the defaults when it could not.
TEST_F(BringUpTest, BusConfigurationMessageSaysWhetherTheFileWasRead)
{
    struct Case {
        const char *content;  // nullptr: no file
        const char *message;
        const char *notPrinted;
    } cases[] = {
        {"[ECAT_KPA]\nKPA_NO_OF_JOINT_SLAVE = 6\n", "Successfully load the ecat configure file.\n",
         "Can't load the ecat configure file."},
        {nullptr, "Can't load the ecat configure file.\n", "Successfully load the ecat configure file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(root.path("/usr/local/etc/controller/ecat.config"));
        if (c.content != nullptr) root.writeFile("/usr/local/etc/controller/ecat.config", c.content);
        ecrtSimReset();
        hmaster = nullptr;
        CaptureStdout();
        const int result = jecatActiveMaster();
        const std::string out = CapturedStdout();
        EXPECT_EQ(0, result);
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
        EXPECT_EQ(std::string::npos, out.find(c.notPrinted)) << out;
        EXPECT_EQ(6, kpa_no_of_joint_slave);
    }
}

}  // namespace
