// The fieldbus selection and the card's cycle, stepped one cycle at a time
// on the simulated card with the PLC library behind it.

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "bridge_root.h"
#include "cifxsim.h"
#include "cifxsim_testhooks.h"
#include "plcbridge/fieldbus/cifx_cycle.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/tests/plc_sim.h"

using namespace plcbridge;

namespace {

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(FieldbusSelection, TypeAndMakerChooseTheThread)
{
    struct Case {
        int type, maker;
        FieldbusChoice choice;
        const char *printed;
    };
    const Case cases[] = {
        {1, 2, FIELDBUS_NONE, ""},
        {2, 1, FIELDBUS_MODULE_PN, "profinet com\ncreate HMS thread\n"},
        {2, 2, FIELDBUS_CIFX_PN, "profinet com\ncreate Hilscher Profinet thread\n"},
        {2, 3, FIELDBUS_NONE, "profinet com\n"},
        {3, 2, FIELDBUS_CIFX_ECAT, "EtherCAT com\ncreate Hilscher EtherCAT thread\n"},
        {3, 1, FIELDBUS_NONE, "EtherCAT com\n"},
        {0, 2, FIELDBUS_TYPE_UNKNOWN, "inf_type err\n"},
        {7, 2, FIELDBUS_TYPE_UNKNOWN, "inf_type err\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        FieldbusChoice got = FieldbusSelect(c.type, c.maker);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.choice) << c.type << "/" << c.maker;
        EXPECT_EQ(printed, c.printed) << c.type << "/" << c.maker;
    }
}

TEST(FieldbusFrame, ConsistencyAtTheTelegramsOwnLength)
{
    struct Case {
        uint8_t b1;
        uint16_t length;
        int footerAt;
        uint8_t footer;
        int consistent;
    };
    const Case cases[] = {
        {0x35, 256, 255, 0x05, 1},  // only the low four bits of byte 1 count
        {0x05, 256, 255, 0x15, 0},  // a footer of 16 or more never matches
        {0x07, 64, 63, 0x07, 1},    // a 64-byte telegram: its footer is byte 63
        {0x07, 31, 30, 0x07, 1},
        {0x07, 30, 255, 0x07, 1},   // lengths outside 31..256 fall back to byte 255
        {0x07, 300, 255, 0x07, 1},
        {0x07, 64, 255, 0x07, 0},   // byte 255 no longer counts for a short telegram
    };
    for (const Case &c : cases) {
        unsigned char f[256] = {};
        f[1] = c.b1;
        f[2] = static_cast<unsigned char>(c.length >> 8);
        f[3] = static_cast<unsigned char>(c.length);
        f[c.footerAt] = c.footer;
        EXPECT_EQ(CifxFrameConsistent(f), c.consistent) << "length " << c.length << " footer at " << c.footerAt;
    }
}

TEST(FieldbusFrame, DeadlinesStayValidForLongAndNegativePeriods)
{
    struct Case {
        struct timespec from;
        int periodMs;
        struct timespec to;
    };
    const Case cases[] = {
        {{10, 800000000L}, 1500, {12, 300000000L}},
        {{10, 0}, 1000, {11, 0}},
        {{10, 999000000L}, 8, {11, 7000000L}},
        {{10, 5}, 0, {10, 5}},
        {{10, 5}, -20, {10, 5}},
    };
    for (const Case &c : cases) {
        struct timespec t = CifxNextDeadline(c.from, c.periodMs);
        EXPECT_EQ(t.tv_sec, c.to.tv_sec) << c.periodMs;
        EXPECT_EQ(t.tv_nsec, c.to.tv_nsec) << c.periodMs;
    }
}

TEST(FieldbusFrame, AWakeUpAWholePeriodLateRestartsTheSchedule)
{
    struct Case {
        struct timespec now;
        struct timespec from;
    };
    // Deadline 10.995 s, period 8 ms: the missed cycle would be due at 11.003 s.
    const struct timespec deadline = {10, 995000000L};
    const Case cases[] = {
        {{10, 995000000L}, deadline},   // on time
        {{11, 2999999L}, deadline},     // late, within the period
        {{11, 3000000L}, {11, 3000000L}},  // a whole period late
        {{12, 500L}, {12, 500L}},          // held up for a second
    };
    for (const Case &c : cases) {
        struct timespec t = CifxResyncDeadline(deadline, c.now, 8);
        EXPECT_EQ(t.tv_sec, c.from.tv_sec) << c.now.tv_sec << "." << c.now.tv_nsec;
        EXPECT_EQ(t.tv_nsec, c.from.tv_nsec) << c.now.tv_sec << "." << c.now.tv_nsec;
    }
}

class CifxCycle : public BridgeRoot {
protected:
    void SetUp() override
    {
        BridgeRoot::SetUp();
        memset(&logger, 0, sizeof logger);
        ASSERT_EQ(CLogInitLogger(&logger, "/tmp/test.log"), 0);
        PlcLibraryResetForTest();
        cifxSimReset();
        fieldbusStop = 0;
        inconsistentFrameCount = 0;
        memset(abSendData320, 0, sizeof abSendData320);
        memset(&rci_ctrl_param, 0, sizeof rci_ctrl_param);
        CIFX_LINUX_INIT init;
        memset(&init, 0, sizeof init);
        init.init_options = CIFX_DRIVER_INIT_AUTOSCAN;
        ASSERT_EQ(cifXDriverInit(&init), CIFX_NO_ERROR);
        ASSERT_EQ(xDriverOpen(&driver_), CIFX_NO_ERROR);
        ASSERT_EQ(xChannelOpen(driver_, "cifX0", 0, &channel_), CIFX_NO_ERROR);
        uint32_t state;
        ASSERT_EQ(xChannelBusState(channel_, CIFX_BUS_STATE_ON, &state, 0), CIFX_NO_ERROR);
    }
    void TearDown() override
    {
        cifXDriverDeinit();
        cifxSimReset();
        PlcLibraryResetForTest();
        CLogUninitLogger(&logger);
        BridgeRoot::TearDown();
    }
    // One PLC cycle through the card: the PLC's frame in, one bridge cycle,
    // the bridge's answer back to the PLC.
    void step()
    {
        if (plc.lifesignRuns) plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
        plc.writeHeader();
        cifxSimSetInput(plc.in);
        CifxCycleStep(channel_);
        cifxSimLastOutput(plc.out);
    }
    bool initialize()
    {
        for (int i = 0; i < 4 && plc.telegramState() != 255; ++i) {
            plc.control = plc.telegramState() == 253 ? 2 : 1;
            step();
        }
        plc.control = 0;
        return plc.telegramState() == 255;
    }
    std::vector<uint8_t> frame(uint8_t lifesign, uint8_t footer) const
    {
        std::vector<uint8_t> f(plc.in, plc.in + 256);
        f[1] = static_cast<uint8_t>((f[1] & 0xF0) | lifesign);
        f[255] = footer;
        return f;
    }

    CIFXHANDLE driver_ = nullptr, channel_ = nullptr;
    PlcSim plc;
};

TEST_F(CifxCycle, PlcInitializesTheLinkAndTheLifesignSteps)
{
    ASSERT_TRUE(initialize());
    uint8_t lifesigns[3];
    for (uint8_t &l : lifesigns) {
        step();
        l = plc.replyLifesign();
    }
    EXPECT_NE(lifesigns[0], lifesigns[1]);
    EXPECT_NE(lifesigns[1], lifesigns[2]);
    EXPECT_EQ(cifxSimReadCount(), cifxSimWriteCount());
    EXPECT_EQ(inconsistentFrameCount, 0u);
}

TEST_F(CifxCycle, ShortTelegramIsConsistentAtItsOwnFooter)
{
    plc.lengthClientServer = 64;
    plc.lengthServerClient = 64;
    ASSERT_TRUE(initialize());
    EXPECT_EQ(plc.in[255], 0);
    EXPECT_EQ(inconsistentFrameCount, 0u);
    EXPECT_EQ(cifxSimReadCount(), cifxSimWriteCount());  // never re-read
}

TEST_F(CifxCycle, InconsistentReadsAreReadAgainWithinTheCycle)
{
    ASSERT_TRUE(initialize());
    plc.lifesign = 4;
    plc.writeHeader();
    std::vector<uint8_t> good(plc.in, plc.in + 256);
    std::vector<uint8_t> bad1 = frame(4, 0x09), bad2 = frame(4, 0x0B);
    cifxSimQueueInput(bad1.data());
    cifxSimQueueInput(bad2.data());
    cifxSimQueueInput(good.data());
    uint64_t reads = cifxSimReadCount(), writes = cifxSimWriteCount();
    CifxCycleStep(channel_);
    EXPECT_EQ(cifxSimReadCount() - reads, 3u);
    EXPECT_EQ(cifxSimWriteCount() - writes, 1u);  // the library ran once
    EXPECT_EQ(inconsistentFrameCount, 1u);
    std::string log = readFile("/tmp/test.log");
    EXPECT_EQ(Count(log, "inconsistent frame count:"), 1);
    EXPECT_NE(log.find("inconsistent frame count:1, lifesign:0x4, 0xb, Skipping processing,"), std::string::npos);

    // Footers of 16 or more are never consistent: read again until one fits.
    for (int i = 0; i < 5; ++i) cifxSimQueueInput(frame(4, 0x24).data());
    cifxSimQueueInput(good.data());
    reads = cifxSimReadCount();
    CifxCycleStep(channel_);
    EXPECT_EQ(cifxSimReadCount() - reads, 6u);
    EXPECT_EQ(inconsistentFrameCount, 2u);
}

TEST_F(CifxCycle, TornReadIsDiscarded)
{
    ASSERT_TRUE(initialize());
    cifxSimTearReads(1);  // the next read carries the previous frame's last byte
    uint64_t reads = cifxSimReadCount();
    step();
    EXPECT_EQ(cifxSimReadCount() - reads, 2u);
    EXPECT_EQ(inconsistentFrameCount, 1u);
    EXPECT_EQ(plc.telegramState(), 255);
}

TEST_F(CifxCycle, WatchdogZeroImagesLeadTheLibraryTo254)
{
    ASSERT_TRUE(initialize());
    cifxSimSetWatchdog(2);
    cifxSimFailWrites(2);
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(cifxSimBusOn(), 0);  // two reads without a write: off the bus
    for (int i = 0; i < 10 && abSendData320[3] != 254; ++i) CifxCycleStep(channel_);
    EXPECT_EQ(abSendData320[3], 254);
    EXPECT_EQ(abRecvData320[1], 0);
    // After bus-on the PLC's frames arrive again.
    ASSERT_EQ(CifxBusOn(channel_), CIFX_NO_ERROR);
    step();
    EXPECT_EQ(abRecvData320[1] & 0x0F, plc.lifesign);
}

TEST_F(CifxCycle, FailedReadGivesTheLibraryZeros)
{
    ASSERT_TRUE(initialize());
    cifxSimFailReads(1);
    step();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(abRecvData320[i], 0) << i;
}

TEST_F(CifxCycle, BusOnIsRetriedUntilTheCardAccepts)
{
    uint32_t state;
    xChannelBusState(channel_, CIFX_BUS_STATE_OFF, &state, 0);
    cifxSimRefuseBusOn(3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CifxBusOn(channel_), CIFX_NO_ERROR);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "Error setting Bus state lRet = 0x800A0007!"), 3);
    EXPECT_EQ(Count(out, "bus state:0"), 3);
    EXPECT_EQ(cifxSimBusOn(), 1);
}

TEST_F(CifxCycle, EtherCatVariantWritesZerosAndPrintsChanges)
{
    plc.lifesign = 3;
    plc.writeHeader();
    cifxSimSetInput(plc.in);
    testing::internal::CaptureStdout();
    CifxEcatStep(channel_);
    CifxEcatStep(channel_);
    plc.lifesign = 4;
    plc.writeHeader();
    cifxSimSetInput(plc.in);
    CifxEcatStep(channel_);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "IORead Data:"), 2);
    uint8_t written[256];
    cifxSimLastOutput(written);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(written[i], 0) << i;
    EXPECT_EQ(cifxSimWriteCount(), 3u);
}

class CifxThread : public CifxCycle {
protected:
    void SetUp() override
    {
        CifxCycle::SetUp();
        cifXDriverDeinit();
        cifxSimReset();
    }
    std::string runThread()
    {
        testing::internal::CaptureStdout();
        Hilscher_PVL_cifx_thread(nullptr);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(CifxThread, NoCardOrNoChannelEndsTheThread)
{
    cifxSimSetCardPresent(0);
    std::string out = runThread();
    EXPECT_EQ(out.find("IO Demo running"), std::string::npos);
    EXPECT_EQ(cifxSimReadCount(), 0u);

    cifxSimReset();
    cifxSimSetChannelPresent(0);
    out = runThread();
    EXPECT_NE(out.find("Error opening Channel!"), std::string::npos);
    EXPECT_NE(out.find(" State = 0x800A0003"), std::string::npos);
    EXPECT_EQ(out.find("IO Demo running"), std::string::npos);
    EXPECT_EQ(cifxSimReadCount(), 0u);
}

TEST_F(CifxThread, RunsThePlcPeriodUntilStopped)
{
    rci_ctrl_param.inf_param[0] = 1;
    testing::internal::CaptureStdout();
    std::thread t(Hilscher_PVL_cifx_thread, nullptr);
    for (int i = 0; i < 2000 && cifxSimWriteCount() < 20; ++i) usleep(1000);
    kxRCIHalThreadClose();
    t.join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(cifxSimWriteCount(), 20u);
    EXPECT_NE(out.find("appl_time_ms:1\n"), std::string::npos);
    EXPECT_NE(readFile("/tmp/test.log").find("Hilscher_cifx_thread pid: "), std::string::npos);
}

TEST_F(CifxThread, KernelModuleOnlyFromATrustedFile)
{
    struct Case {
        const char *setup;
        const char *logged;
    };
    writeFile("/mod/open.ko", "x");
    chmod(host("/mod/open.ko").c_str(), 0666);
    ASSERT_EQ(symlink(host("/mod/open.ko").c_str(), host("/mod/link.ko").c_str()), 0);
    std::filesystem::create_directories(host("/mod/dir.ko"));
    const Case cases[] = {
        {"/mod/missing.ko", "No such file or directory"},
        {"/mod/link.ko", "Too many levels of symbolic links"},
        {"/mod/open.ko", "not a root-owned file closed to other writers"},
        {"/mod/dir.ko", "not a root-owned file closed to other writers"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CifxLoadKernelModule(c.setup), -1) << c.setup;
        std::string log = readFile("/tmp/test.log");
        EXPECT_NE(log.find(std::string(c.setup) + " not loaded: " + c.logged), std::string::npos) << log;
    }
}

}  // namespace
