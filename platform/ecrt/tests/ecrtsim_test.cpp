// The simulated master refuses what a real one refuses: entries outside the
// configured PDOs, identities that do not match, and slaves it cannot reach.

#include <gtest/gtest.h>

#include "ecrt.h"
#include "ecrtsim.h"

namespace {

// Exercises the simulated EtherCAT master through the ecrt calls an application makes, and uses
// the ecrtsim calls to disturb the slaves and look at their values. The fixture resets the
// simulator around each test, because its state outlives a single test, and supplies a fresh
// master and domain. Tests that exchange process data follow a fixed order: configure the slave
// and its PDOs, register entries, activate, then run receive and send cycles. The PDO tables here
// are shared by all drives configured in the tests.
const ec_pdo_entry_info_t kEntries[] = {{0x6040, 0, 16}, {0x607A, 0, 32}};
const ec_pdo_entry_info_t kInputs[] = {{0x6041, 0, 16}, {0x6064, 0, 32}};
const ec_pdo_info_t kRx[] = {{0x1600, 2, kEntries}};
const ec_pdo_info_t kTx[] = {{0x1A00, 2, kInputs}};
const ec_sync_info_t kSyncs[] = {
    {2, EC_DIR_OUTPUT, 1, kRx, EC_WD_ENABLE},
    {3, EC_DIR_INPUT, 1, kTx, EC_WD_DISABLE},
    {0xff, EC_DIR_INVALID, 0, nullptr, EC_WD_DEFAULT},
};

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ecrtSimReset();
        master = ecrt_request_master(0);
        ASSERT_NE(nullptr, master);
        domain = ecrt_master_create_domain(master);
        ASSERT_NE(nullptr, domain);
    }
    void TearDown() override { ecrtSimReset(); }

    // Registers one entry and returns 0 on success. The second, zeroed element of the list is its
    // terminator and must stay.
    int Register(uint16_t position, uint32_t product, uint16_t index, unsigned *offset)
    {
        ec_pdo_entry_reg_t list[2] = {};
        list[0] = {0, position, ECRTSIM_VENDOR, product, index, 0, offset, nullptr};
        return ecrt_domain_reg_pdo_entry_list(domain, list);
    }

    ec_master_t *master = nullptr;
    ec_domain_t *domain = nullptr;
};

TEST_F(SimTest, RegistrationChecksPdosAndIdentity)
{
    ec_slave_config_t *drive = ecrt_master_slave_config(master, 0, 1, ECRTSIM_VENDOR, 0x2);
    ASSERT_NE(nullptr, drive);
    EXPECT_EQ(nullptr, ecrt_master_slave_config(master, 0, 1, ECRTSIM_VENDOR, 0x7));  // position taken
    ASSERT_EQ(0, ecrt_slave_config_pdos(drive, EC_END, kSyncs));
    // Starting at 99 shows that the offsets are really written, since 0 is a valid result.
    unsigned control = 99, target = 99, again = 99, offset = 0;
    EXPECT_EQ(0, Register(1, 0x2, 0x6040, &control));
    EXPECT_EQ(0, Register(1, 0x2, 0x607A, &target));
    EXPECT_EQ(0, Register(1, 0x2, 0x6040, &again));
    EXPECT_EQ(0u, control);
    // The 16-bit control word takes bytes 0 and 1, so the 32-bit target starts at byte 2.
    EXPECT_EQ(2u, target);
    EXPECT_EQ(control, again);  // one place per entry
    EXPECT_NE(0, Register(1, 0x2, 0x60B2, &offset));  // not in the configured PDOs
    EXPECT_NE(0, Register(1, 0x7, 0x6040, &offset));  // another product code
    EXPECT_NE(0, Register(2, 0x2, 0x6040, &offset));  // no configuration at position 2
}

TEST_F(SimTest, OnlyMatchingSlavesReachOperational)
{
    ec_slave_config_t *good = ecrt_master_slave_config(master, 0, 1, ECRTSIM_VENDOR, 0x2);
    // A wrong product code is not refused here or when the PDOs are configured; it shows only
    // after activation, when the slave stays in PREOP.
    ec_slave_config_t *wrong = ecrt_master_slave_config(master, 0, 2, ECRTSIM_VENDOR, 0x8);
    ASSERT_EQ(0, ecrt_slave_config_pdos(good, EC_END, kSyncs));
    ASSERT_EQ(0, ecrt_slave_config_pdos(wrong, EC_END, kSyncs));
    unsigned offset;
    ASSERT_EQ(0, Register(1, 0x2, 0x6064, &offset));
    ASSERT_EQ(0, ecrt_master_activate(master));
    uint8_t *pd = ecrt_domain_data(domain);
    ASSERT_NE(nullptr, pd);
    // Gives the matching slave time to reach operational; the cycle counter checked below has to
    // equal this number of rounds.
    for (int i = 0; i < 5; ++i) {
        ecrt_master_receive(master);
        ecrt_domain_process(domain);
        ecrt_master_send(master);
    }
    ec_slave_config_state_t s1, s2;
    ecrt_slave_config_state(good, &s1);
    ecrt_slave_config_state(wrong, &s2);
    EXPECT_TRUE(s1.operational);
    EXPECT_FALSE(s2.operational);
    EXPECT_EQ(EC_AL_STATE_PREOP, s2.al_state);
    EXPECT_EQ(ecrtSimDrivePosition(1), EC_READ_S32(pd + offset));
    EXPECT_EQ(5u, ecrtSimCycles());

    // The state is read again without another cycle, so going offline has to show at once.
    ecrtSimSetOnline(1, 0);
    ecrt_slave_config_state(good, &s1);
    EXPECT_FALSE(s1.online);
    uint8_t buf[8];
    size_t size = 0;
    uint32_t abortCode = 0;
    EXPECT_LT(ecrt_master_sdo_upload(master, 1, 0x1009, 0, buf, sizeof buf, &size, &abortCode), 0);
    EXPECT_NE(0, ecrt_master_slave_link_state_request(master, 1, EC_AL_STATE_INIT));
}

TEST_F(SimTest, ParameterObjectsOfTheDictionary)
{
    // The nonzero filling proves that the upload overwrites the buffer with zeros.
    uint8_t buf[8] = {9, 9, 9, 9};
    size_t size = 0;
    uint32_t abortCode = 0;
    // Unwritten parameters read as zero; a command word reads 0 once carried out.
    ASSERT_EQ(0, ecrt_master_sdo_upload(master, 0, 0x2008, 3, buf, sizeof buf, &size, &abortCode));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0u, EC_READ_U32(buf));
    // SDO data is little-endian, so these bytes are the 32-bit value 2.
    const uint8_t load[4] = {2, 0, 0, 0};
    ASSERT_EQ(0, ecrt_master_sdo_download(master, 0, 0x2008, 1, load, 4, &abortCode));
    ASSERT_EQ(0, ecrt_master_sdo_upload(master, 0, 0x2008, 1, buf, sizeof buf, &size, &abortCode));
    EXPECT_EQ(0u, EC_READ_U32(buf));
    // Written values read back; the teach-pendant type is echoed into its read-back object.
    const uint8_t type[2] = {3, 0};
    ASSERT_EQ(0, ecrt_master_sdo_download(master, 0, 0x2004, 0, type, 2, &abortCode));
    ASSERT_EQ(0, ecrt_master_sdo_upload(master, 0, 0x2005, 0, buf, sizeof buf, &size, &abortCode));
    EXPECT_EQ(3, EC_READ_U16(buf));
    EXPECT_LT(ecrt_master_sdo_upload(master, 0, 0x6500, 0, buf, sizeof buf, &size, &abortCode), 0);
    // The CoE abort code for an object that does not exist in the dictionary.
    EXPECT_EQ(0x06020000u, abortCode);
}

}  // namespace

namespace {

// Context handed to RecordHook. It lives on the test's stack, so the hook has to be removed before
// the test returns.
struct HookSeen {
    int calls = 0;
    int64_t control = 0;
};

void RecordHook(int position, void *context)
{
    auto *seen = static_cast<HookSeen *>(context);
    ++seen->calls;
    seen->control = ecrtSimGetOutput(position, 0x6040, 0);
}

TEST_F(SimTest, CycleHookRunsOncePerFrameAfterTheOutputs)
{
    ec_slave_config_t *drive = ecrt_master_slave_config(master, 0, 1, ECRTSIM_VENDOR, 0x2);
    ASSERT_EQ(0, ecrt_slave_config_pdos(drive, EC_END, kSyncs));
    unsigned control = 0;
    ASSERT_EQ(0, Register(1, 0x2, 0x6040, &control));
    ASSERT_EQ(0, ecrt_master_activate(master));
    HookSeen seen;
    ecrtSimSetCycleHook(1, RecordHook, &seen);
    uint8_t *pd = ecrt_domain_data(domain);
    for (int i = 0; i < 5; ++i) {
        ecrt_master_receive(master);
        // Each round writes a different value, 0x0100 to 0x0104, so the value seen by the hook
        // tells which frame it belongs to.
        EC_WRITE_U16(pd + control, 0x0100 + i);
        ecrt_master_send(master);
    }
    // A sixth receive without a send: the count of 6 shows that the hook runs on receive, and it
    // sees the value written in the last round.
    ecrt_master_receive(master);
    EXPECT_EQ(6, seen.calls);
    EXPECT_EQ(0x0104, seen.control);  // the frame sent before this cycle
    ecrtSimSetCycleHook(1, nullptr, nullptr);
    ecrt_master_receive(master);
    EXPECT_EQ(6, seen.calls);
}

TEST_F(SimTest, ExternalTorqueAddsToTheReportedTorqueUntilCleared)
{
    ec_slave_config_t *drive = ecrt_master_slave_config(master, 0, 2, ECRTSIM_VENDOR, 0x2);
    ASSERT_EQ(0, ecrt_slave_config_pdos(drive, EC_END, kSyncs));
    ASSERT_EQ(0, ecrt_master_activate(master));
    auto cycle = [&]() {
        ecrt_master_receive(master);
        ecrt_master_send(master);
    };
    cycle();
    EXPECT_EQ(0, ecrtSimGetInput(2, 0x6077, 0));
    ecrtSimSetExternalTorque(2, -1000);
    // Positions 0 and 7 have to be ignored without disturbing the drives; the checks below look at
    // the loaded drive 2 and its neighbour 3.
    ecrtSimSetExternalTorque(0, 500);  // not a joint drive: ignored
    ecrtSimSetExternalTorque(7, 500);
    cycle();
    EXPECT_EQ(-1000, ecrtSimGetInput(2, 0x6077, 0));
    EXPECT_EQ(0, ecrtSimGetInput(3, 0x6077, 0));
    ecrtSimSetExternalTorque(2, 0);
    cycle();
    EXPECT_EQ(0, ecrtSimGetInput(2, 0x6077, 0));
    // No cycle runs between this and the reset, so the final check covers the reset clearing the
    // torque, not a cycle doing so.
    ecrtSimSetExternalTorque(2, 300);
    ecrtSimReset();
    EXPECT_EQ(0, ecrtSimGetInput(2, 0x6077, 0));
}

TEST_F(SimTest, BeltCountersAdvanceEachCycleAndWrapAsThirtyTwoBits)
{
    ec_slave_config_t *drive = ecrt_master_slave_config(master, 0, 1, ECRTSIM_VENDOR, 0x2);
    ASSERT_EQ(0, ecrt_slave_config_pdos(drive, EC_END, kSyncs));
    ASSERT_EQ(0, ecrt_master_activate(master));
    // Seven counts below 2^31 - 1. Two cycles at 5 reach 2147483650, which as a signed 32-bit
    // value is 2147483650 - 2^32 = -2147483646.
    ecrtSimPresetEncoder(0, 2147483640);
    ecrtSimSetBeltSpeed(0, 5);
    ecrtSimSetBeltSpeed(1, -7);
    for (int i = 0; i < 2; ++i) {
        ecrt_master_receive(master);
        ecrt_master_send(master);
    }
    // Two cycles on, the counter has passed 2^31 - 1 and reads negative.
    const int64_t c0 = ecrtSimGetInput(0, 0x5040, 0), c1 = ecrtSimGetInput(0, 0x5041, 0);
    EXPECT_EQ(-2147483646, c0);
    EXPECT_EQ(-14, c1);
    // One receive without a send moves both belts by exactly one step, so the counters advance on
    // receive.
    ecrt_master_receive(master);
    EXPECT_EQ(c0 + 5, ecrtSimGetInput(0, 0x5040, 0));
    EXPECT_EQ(c1 - 7, ecrtSimGetInput(0, 0x5041, 0));
    // Speed 0 holds the counter at its value instead of clearing it.
    ecrtSimSetBeltSpeed(0, 0);
    const int64_t held = ecrtSimGetInput(0, 0x5040, 0);
    ecrt_master_receive(master);
    EXPECT_EQ(held, ecrtSimGetInput(0, 0x5040, 0));
}

}  // namespace
