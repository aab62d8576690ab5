// CNC link against a stand-in bridge on private queues: the frames it sends,
// the state frames it keeps or drops, its watchdog and the disconnect error.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/msg.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/jdevCNCDrv_testhooks.h"
#include "exthal/tests/cncbridge_sim.h"
#include "peridrv/jdevopenlua.h"
#include "test_root.h"

namespace {

class CncLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        // A fatal failure in SetUp makes googletest skip the test body, so the link is not started
        // on queues that could not be made.
        ASSERT_TRUE(bridge.ok());
        CncLinkResetForTest();
        SetCNCChuckType(0);
        exDeviceIPC_data_start();
    }
    void TearDown() override
    {
        // The chuck test ends with type 1 set, so the type goes back to 0 here.
        SetCNCChuckType(0);
        LogModuleResetForTest(1);
    }
    // Lets the link take in one state frame.
    int Feed(const FOCAS_SYS_STATE &s, long type = FOCAS_STATE_MSG_TYPE)
    {
        bridge.Post(s, type);
        // Post does not wait and the step runs in the same thread, so the result tells at once
        // what became of the frame: 1 when it was kept, 0 when it was dropped.
        return exDeviceIPC_data_step();
    }
    FOCAS_SYS_STATE Kept()
    {
        FOCAS_SYS_STATE s;
        // Filled with 0x77 first, so that a field the call leaves unwritten cannot pass for a 0.
        memset(&s, 0x77, sizeof s);
        jcmGetCNCStatus(1, &s);
        return s;
    }
    TestRoot root;
    CncBridgeSim bridge;
};

TEST(CncFrames, CrcOfTheCheckString)
{
    const char *text = "123456789";
    // The published CRC-16/MODBUS check value of this text is 0x4B37; the function returns it with
    // its two bytes exchanged.
    EXPECT_EQ(0x374B, GetQuickCRC16((const uint8_t *)text, 9));
    // The empty state frame carries 4D C4.
    FOCAS_SYS_STATE s = CncBridgeSim::Frame(0);
    EXPECT_EQ(0x4D, s.crc_h);
    EXPECT_EQ(0xC4, s.crc_l);
}

TEST_F(CncLinkTest, RunFrameBytesAndTheManufacturerLatch)
{
    // Before any connection request the latch reads 0: nothing goes out.
    EXPECT_EQ(0, jcmCNCGetmanufacturer());
    // The call returns 0 here and also below, where a frame does go out, so only the queue shows
    // whether something was sent.
    EXPECT_EQ(0, jcmCNCSetOpt(jcmCNCGetmanufacturer(), 1));
    FOCAS_CTRL f;
    EXPECT_FALSE(bridge.Take(&f));

    EXPECT_EQ(0, jcmCNCSetOpt(1, 1));
    ASSERT_TRUE(bridge.Take(&f));
    // Written out as raw bytes, not read through the fields, so that a change of field order,
    // packing or byte order shows.
    const uint8_t head[12] = {0x5A, 0x5A, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
    const uint8_t *b = (const uint8_t *)&f;
    EXPECT_EQ(0, memcmp(head, b, sizeof head));
    for (int i = 12; i <= 60; ++i) EXPECT_EQ(0, b[i]) << "byte " << i;
    EXPECT_EQ(0x60, b[61]);
    EXPECT_EQ(0xC1, b[62]);
    EXPECT_EQ(1, jcmCNCGetmanufacturer());
}

TEST_F(CncLinkTest, ChuckCommandFollowsTheChuckTypeAndIsSentOnce)
{
    struct Case {
        // Type 1 exchanges the two commands: value 1 gives 101 under type 0 but 100 under type 1.
        int16_t chuckType, value, axis4;
    } cases[] = {{0, 1, 101}, {0, 0, 100}, {1, 1, 100}, {1, 0, 101}};
    for (const Case &c : cases) {
        SetCNCChuckType(c.chuckType);
        jcmCNCSetChuck(1, c.value);
        FOCAS_CTRL f;
        ASSERT_TRUE(bridge.Take(&f));
        EXPECT_EQ(+c.axis4, +f.axis4) << "chuck type " << c.chuckType << " value " << c.value;
        jcmCNCSetDoor(1, 1);
        ASSERT_TRUE(bridge.Take(&f));
        // The door frame that follows carries axis4 0 again, so a chuck command is not repeated by
        // later frames.
        EXPECT_EQ(0, +f.axis4);
        EXPECT_EQ(1, +f.door);
    }
    // Another manufacturer changes nothing.
    jcmCNCSetChuck(2, 1);
    FOCAS_CTRL f;
    EXPECT_FALSE(bridge.Take(&f));
}

TEST_F(CncLinkTest, ConnectWritesTheWholeAddressFieldAndRefusesLongAddresses)
{
    luaCNCComConnect(1, FOCAS_COM_CONNECT, "192.168.100.200", 8193);
    luaCNCComConnect(1, FOCAS_COM_CONNECT, "10.0.0.1", 8193);
    FOCAS_CTRL f;
    ASSERT_TRUE(bridge.Take(&f));
    // The second Take overwrites f with the shorter address. Comparing all 30 bytes shows that the
    // "100.200" left over from the first address is gone.
    ASSERT_TRUE(bridge.Take(&f));
    char expect[30] = "10.0.0.1";
    EXPECT_EQ(0, memcmp(expect, f.CNCip, sizeof expect));
    EXPECT_EQ(8193, +f.port);
    EXPECT_EQ(1, +f.com_connect);
    EXPECT_EQ(1, +f.emergency);

    // 30 characters and the terminator need 31 bytes and are refused; 29 need exactly the field's
    // 30 and go out.
    luaCNCComConnect(1, FOCAS_COM_DISCONNECT, std::string(30, '1').c_str(), 1);
    EXPECT_FALSE(bridge.Take(&f));
    luaCNCComConnect(1, FOCAS_COM_DISCONNECT, std::string(29, '1').c_str(), 1);
    ASSERT_TRUE(bridge.Take(&f));
    EXPECT_EQ(1001, +f.com_connect);
}

TEST_F(CncLinkTest, PmcRequestsOutsideTheFrameSendNothing)
{
    struct Case {
        int16_t first, last, len;
        bool sent;
    } cases[] = {{0, 0, 1, true}, {255, 255, 5, true}, {0, 0, 0, false},
                 {0, 0, 6, false}, {256, 256, 1, false}, {-1, 0, 1, false}, {0, 300, 1, false}};
    // The addresses run from 0 to 255 and the length from 1 to 5. Length 5 at address 255 is
    // accepted, so the limit is on the addresses given, not on address plus length.
    for (const Case &c : cases) {
        uint8_t in[5] = {7, 8, 9, 10, 11};
        luafocaswrite('Y', c.first, c.last, c.len, in);
        FOCAS_CTRL f;
        EXPECT_EQ(c.sent, bridge.Take(&f)) << c.first << " " << c.last << " " << c.len;
        if (c.sent) {
            EXPECT_EQ('Y', f.type_a_wr);
            EXPECT_EQ(c.len, f.len_wr);
            EXPECT_EQ(0, memcmp(in, f.value_wr, c.len));
        }
    }
    uint8_t out[5] = {0};
    luafocasread('X', 3, 3, 9, out);
    FOCAS_CTRL f;
    EXPECT_FALSE(bridge.Take(&f));
}

TEST_F(CncLinkTest, PmcReadReturnsTheLatestStateBytesAndStaysInTheFrame)
{
    FOCAS_SYS_STATE s = CncBridgeSim::Frame(0);
    const uint8_t value[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    memcpy(s.read_value, value, 5);
    ASSERT_EQ(1, Feed(CncBridgeSim::Seal(s)));
    uint8_t out[5] = {0};
    // The bytes come from the state frame taken in beforehand, not from an answer to this request,
    // which is still waiting in the bridge's queue. Two are copied, so out[2] stays 0.
    luafocasread('G', 10, 11, 2, out);
    EXPECT_EQ(0x12, out[0]);
    EXPECT_EQ(0x34, out[1]);
    EXPECT_EQ(0, out[2]);
    FOCAS_CTRL f;
    ASSERT_TRUE(bridge.Take(&f));
    EXPECT_EQ('G', f.type_a_rd);
    // Unlike the chuck command, the read request stays in the frames that follow.
    jcmCNCSetOpt(1, 0);
    ASSERT_TRUE(bridge.Take(&f));
    EXPECT_EQ('G', f.type_a_rd);
    EXPECT_EQ(10, f.addr_s_rd);
    EXPECT_EQ(2, f.len_rd);
}

TEST_F(CncLinkTest, StateFramesKeptOrDropped)
{
    FOCAS_SYS_STATE good = CncBridgeSim::Frame(0, 1);
    good.CNC_type[0] = 'M';
    good.door_state = 1;
    good = CncBridgeSim::Seal(good);
    FOCAS_SYS_STATE lost = good;
    lost.com_state = -16;
    lost.run_state = 0;
    lost = CncBridgeSim::Seal(lost);
    // The run state differs from the kept 1, so taking this frame in would show. Its CRC bytes are
    // 4D and C4; were they equal, the swap would change nothing.
    FOCAS_SYS_STATE swapped = CncBridgeSim::Frame(0, 0);
    std::swap(swapped.crc_h, swapped.crc_l);
    struct Case {
        const char *what;
        FOCAS_SYS_STATE frame;
        long type;
        int step;
        int16_t comState, runState;
    } cases[] = {
        {"accepted", good, 5, 1, 0, 1},
        {"swapped CRC bytes", swapped, 5, 0, 0, 1},
        {"manufacturer 2", CncBridgeSim::Frame(3, 0, 2), 5, 0, 0, 1},
        {"another message type", CncBridgeSim::Frame(3, 0), 4, 0, 0, 1},
        {"not connected", lost, 5, 1, -16, 0},
    };
    // The order of the rows matters, because the record lives on from one to the next: the three
    // dropped frames must leave what "accepted" stored.
    for (const Case &c : cases) {
        EXPECT_EQ(c.step, Feed(c.frame, c.type)) << c.what;
        FOCAS_SYS_STATE k = Kept();
        EXPECT_EQ(c.comState, +k.com_state) << c.what;
        EXPECT_EQ(c.runState, +k.run_state) << c.what;
        EXPECT_EQ('M', k.CNC_type[0]) << c.what;
        EXPECT_EQ(1, +k.door_state) << c.what;
        // Head, type and CRC of the kept record are not taken over.
        EXPECT_EQ(0, +k.frame_head) << c.what;
    }
    // A manufacturer other than 1 leaves the destination alone.
    FOCAS_SYS_STATE untouched;
    memset(&untouched, 0x55, sizeof untouched);
    EXPECT_EQ(0, jcmGetCNCStatus(0, &untouched));
    EXPECT_EQ(0x5555, (uint16_t)+untouched.com_state);
}

TEST_F(CncLinkTest, WatchdogMarksSilenceAndFailedReceivesAsLost)
{
    ASSERT_EQ(1, Feed(CncBridgeSim::Frame(0, 1)));
    exDeviceIPC_cmd_step();
    EXPECT_EQ(0, Kept().com_state);
    // Any arriving message keeps the link alive.
    Feed(CncBridgeSim::Frame(0), 9);
    // Each watchdog step uses up the sign of life. The type 9 message was dropped but still counts
    // for this step; the next one finds nothing new and reports the loss.
    exDeviceIPC_cmd_step();
    EXPECT_EQ(0, Kept().com_state);
    // Silence: com_state 1, the other fields as they were.
    exDeviceIPC_cmd_step();
    EXPECT_EQ(1, Kept().com_state);
    EXPECT_EQ(1, Kept().run_state);

    // A receive that fails (the queue is gone) is no sign of a bridge.
    ASSERT_EQ(1, Feed(CncBridgeSim::Frame(0)));
    // Uses up the frame just fed, so the last step below can judge by the failed receives alone.
    exDeviceIPC_cmd_step();
    int broken = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    msgctl(broken, IPC_RMID, nullptr);
    int kept = from_exdevice_msg_id;
    from_exdevice_msg_id = broken;
    EXPECT_EQ(-1, exDeviceIPC_data_step());
    EXPECT_EQ(-1, exDeviceIPC_data_step());
    from_exdevice_msg_id = kept;
    exDeviceIPC_cmd_step();
    EXPECT_EQ(1, Kept().com_state);
}

TEST_F(CncLinkTest, DisconnectErrorNeedsAConnectedReadingThenTwoLost)
{
    struct Case {
        const char *what;
        std::vector<int16_t> readings;
        uint8_t runFlag;
        uint8_t raised;
        int (*reset)(void);  // the link's own reset, or the device tasks' reset of every error
    } cases[] = {
        {"0,1,1 during a job", {0, 1, 1}, 1, 1, jcmCNCDisConnectStateReset},
        {"0,1,1 during a job, every error reset", {0, 1, 1}, 1, 1, jtcDeviceResetAllError},
        {"0,1,0 during a job", {0, 1, 0}, 1, 0, jcmCNCDisConnectStateReset},
        {"1,1,1 from start-up", {1, 1, 1}, 1, 0, jcmCNCDisConnectStateReset},
        {"0,1,1 without a job", {0, 1, 1}, 0, 0, jcmCNCDisConnectStateReset},
    };
    for (const Case &c : cases) {
        // The detector remembers earlier readings, so each row needs a fresh start.
        CncLinkResetForTest();
        luaCNCComConnect(1, FOCAS_COM_CONNECT, "10.0.0.2", 8193);  // latch the manufacturer
        jcmCNCSetRunFlag(c.runFlag);
        for (int16_t r : c.readings) {
            ASSERT_EQ(1, Feed(CncBridgeSim::Frame(r)));
            jcmCNCDisConnectDetect();
        }
        // Starts at 9, so a getter that writes nothing fails the check.
        uint8_t state = 9;
        jcmCNCGetDisConnectState(&state);
        EXPECT_EQ(c.raised, state) << c.what;
        EXPECT_EQ(0, c.reset());
        jcmCNCGetDisConnectState(&state);
        EXPECT_EQ(0, state);
    }
    // Without the latch com_state reads 0: nothing is ever raised.
    CncLinkResetForTest();
    jcmCNCSetRunFlag(1);
    for (int16_t r : {0, 1, 1}) {
        Feed(CncBridgeSim::Frame(r));
        jcmCNCDisConnectDetect();
    }
    uint8_t state = 9;
    jcmCNCGetDisConnectState(&state);
    EXPECT_EQ(0, state);
}

TEST_F(CncLinkTest, ThreadsFollowTheBridgeAndResendAFrameThatFailedBeforeStart)
{
    // A frame built while the queue is not open yet.
    int kept = to_exdevice_msg_id;
    to_exdevice_msg_id = -1;
    luaCNCComConnect(1, FOCAS_COM_CONNECT, "10.0.0.3", 8193);
    to_exdevice_msg_id = kept;

    bridge.comState_ = 0;
    bridge.runState_ = 1;
    bridge.Start();
    ASSERT_EQ(0, exDeviceIPC_thread_create());
    FOCAS_SYS_STATE s;
    memset(&s, 0, sizeof s);
    for (int i = 0; i < 200; ++i) {
        jcmGetCNCStatus(1, &s);
        // The zeroed com_state already reads 0, so it is run state 1 that proves a bridge frame
        // arrived. The wait is at most 200 times 10 ms, 2 seconds.
        if (s.com_state == 0 && s.run_state == 1) break;
        usleep(10000);
    }
    EXPECT_EQ(0, +s.com_state);
    EXPECT_EQ(1, +s.run_state);
    // The status can come back before the resent frame reached the bridge.
    for (int i = 0; i < 200 && bridge.Received().empty(); ++i) usleep(10000);
    // The link's threads end before the bridge stops, so its last look at the queue catches
    // whatever they sent.
    EXPECT_EQ(0, exDeviceIPC_thread_join());
    bridge.Stop();
    std::vector<FOCAS_CTRL> got = bridge.Received();
    // Exactly one: the failed frame is sent again once, not on each turn of the thread. Being
    // fatal, the check also guards got[0].
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1, got[0].com_connect);
    EXPECT_STREQ("10.0.0.3", got[0].CNCip);
}

}  // namespace
