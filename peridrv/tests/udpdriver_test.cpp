// The UDP auxiliary controller link against a simulated peer on loopback:
// frame layouts and CRC, link supervision in stepped cycles with fault
// injection, the settings, and load, unload and reset with the threads.

#include <math.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ecathal/tests/bus_fixture.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"
#include "udppeer_sim.h"

namespace {

using udpsim::Peer;

class UdpLinkTest : public BusTest {
public:
    void SetUp() override
    {
        BusTest::SetUp();
        Fresh();
    }
    void TearDown() override
    {
        jdevUDPDriverReset();
        peer.reset();
        BusTest::TearDown();
    }

    // A new peer and the link set to it with the default supervision, the
    // socket open as the input thread opens it, servo 0 taking part.
    void Fresh()
    {
        jdevUDPDriverReset();
        peer.reset();
        peer = std::make_unique<Peer>();
        ASSERT_EQ(0, jdevSetUDPClientComParam("127.0.0.1", peer->port(), 2, 50, 5, 50, 1, 2, 5, 0));
        uint8_t active[4] = {1, 0, 0, 0};
        jdevSetAuxServoActivationStatus(active);
    }
    void Open() { ASSERT_EQ(0, UDPClientSocketOpen()); }

    // One stepped period: the output frame, then the wait for the answer.
    // The driver waits only a few periods for it; on a loaded machine the
    // peer's thread can take longer, so the period reads once the peer has
    // answered (or stayed silent on purpose).
    void Cycle(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            const int answered = peer->answered();
            UDPClientOutputUpdate();
            WaitForPeerAnswers(answered + 1);
            UDPClientInputUpate();
        }
    }

    // The peer takes the datagrams on its own thread: on a loaded machine a
    // frame just sent may not have reached it yet.
    bool WaitForPeerFrames(int n)
    {
        for (int i = 0; i < 1000 && peer->frames() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return peer->frames() >= n;
    }
    bool WaitForPeerAnswers(int n)
    {
        for (int i = 0; i < 1000 && peer->answered() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return peer->answered() >= n;
    }

    // Good frames until every answer of the peer is taken and the link shows
    // no missing frame (a late answer on a loaded machine is drained first).
    void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            const UDP_LINK_STATE s = Link();
            if (g_auxServoData.udpRecvFrameCount != peer->frames() % 256) UDPClientInputUpate();
            else if (s.curDisconnTime != 0 || s.reconnectState != 0) Cycle();
            else return;
        }
        FAIL() << "the peer's answers do not settle";
    }

    static UDP_LINK_STATE Link()
    {
        UDP_LINK_STATE s;
        jdevUDPGetLinkState(&s);
        return s;
    }
    static uint16_t Din0()
    {
        uint16_t din[8];
        jdevGetAuxDin(din);
        return din[0];
    }
    void SetDin0(uint16_t v)
    {
        udpsim::Inputs in;
        in.din[0] = v;
        peer->setInputs(in);
    }

    std::unique_ptr<Peer> peer;
};

TEST_F(UdpLinkTest, CrcCheckValue)
{
    uint8_t text[] = "123456789";
    EXPECT_EQ(0x4B37, crc16table(text, 9));
}

TEST_F(UdpLinkTest, OutputFrameLayout)
{
    uint8_t none[4] = {0, 0, 0, 0};
    jdevSetAuxServoActivationStatus(none);
    uint16_t control[4] = {0x11, 0x22, 0x33, 0x44}, dout[8] = {1, 2, 3, 4, 5, 6, 7, 0x8000}, aout[4] = {9, 8, 7, 6};
    int64_t pos[4] = {-2, 0x123456789LL, 3, 4};
    float search[4] = {-3.7f, 12.9f, NAN, 5e9f}, latch[4] = {1.5f, 0, 0, 0};
    jdevSetAuxServoControl(control);
    jdevSetAuxServoPos(pos);
    jdevSetAuxServoHomeParam(search, latch);
    jdevSetAuxDout(dout);
    jdevSetAuxAout(aout);
    jdevSetAuxVoltage(21.5f);
    jdevSetAuxCurrent(180.0f);
    Open();
    uint8_t f[UDP_AUX_OUT_FRAME_LEN];
    UDPClientBuildOutputFrame(f);
    EXPECT_EQ(0x5A5A, udpsim::Get16(f, 0));
    for (int i = 2; i < 114; ++i) ASSERT_EQ(0, f[i]) << "offset " << i << " with no servo activated";
    EXPECT_EQ(0x8000, udpsim::Get16(f, 128));
    EXPECT_EQ(6, udpsim::Get16(f, 136));
    float v;
    uint32_t bits = udpsim::Get32(f, 138);
    memcpy(&v, &bits, 4);
    EXPECT_EQ(21.5f, v);
    bits = udpsim::Get32(f, 142);
    memcpy(&v, &bits, 4);
    EXPECT_EQ(180.0f, v);
    EXPECT_EQ(50, udpsim::Get16(f, 146));
    EXPECT_EQ(5, udpsim::Get16(f, 148));
    EXPECT_EQ(udpsim::FrameCrc(f, 74), udpsim::Get16(f, 152));

    uint8_t all[4] = {1, 1, 1, 1};
    jdevSetAuxServoActivationStatus(all);
    UDPClientBuildOutputFrame(f);
    EXPECT_EQ(0x22, udpsim::Get16(f, 2 + 28));
    EXPECT_EQ(0xFFFFFFFEu, udpsim::Get32(f, 4));
    EXPECT_EQ(0x23456789u, udpsim::Get32(f, 2 + 28 + 2));  // the low 32 bits
    const uint32_t velocities[4] = {0, 12, 0, 0xFFFFFFFFu};  // -3.7, 12.9, NaN, above the range
    for (int k = 0; k < 4; ++k) EXPECT_EQ(velocities[k], udpsim::Get32(f, 2 + 28 * k + 8)) << k;
    EXPECT_EQ(1u, udpsim::Get32(f, 2 + 12));
    for (int i = 16; i < 28; ++i) EXPECT_EQ(0, f[2 + i]);

    // The peer's own CRC accepts every frame, the counter runs 0 to 255 and wraps.
    Cycle(3);
    EXPECT_TRUE(WaitForPeerFrames(3));
    EXPECT_EQ(3, peer->frames());
    EXPECT_EQ(0, peer->badFrames());
    EXPECT_EQ(2, udpsim::Get16(peer->lastFrame().data(), 150));
    g_auxServoData.udpSendFrameCount = 255;
    Cycle();
    EXPECT_TRUE(WaitForPeerFrames(4));
    EXPECT_EQ(255, udpsim::Get16(peer->lastFrame().data(), 150));
    EXPECT_EQ(0, g_auxServoData.udpSendFrameCount);
}

TEST_F(UdpLinkTest, InputFrameAppliedToTheRecord)
{
    udpsim::Inputs in;
    in.status[0] = 0x1234;
    in.pos[0] = -100000;
    in.homeStatus[0] = 3;
    in.search[0] = 2.5f;
    in.latch[0] = 0.5f;
    in.error[0] = 77;
    in.status[1] = 0x5555;  // servo 1 takes no part
    for (int i = 0; i < 8; ++i) in.din[i] = (uint16_t)(0x100 + i);
    in.ain[3] = 4095;
    in.current = 150.5f;
    in.voltage = 19.25f;
    peer->setInputs(in);
    Open();
    // One exchange, the answer read once it is in the socket (the driver's
    // own wait is the 2 ms period, short on a loaded machine).
    UDPClientOutputUpdate();
    ASSERT_TRUE(WaitForPeerAnswers(1));
    UDPClientInputUpate();
    int64_t pos[4];
    uint16_t status[4], home[4], err[4], din[8], ain[4];
    float search[4], latch[4], current, voltage;
    jdevGetAuxServoPos(pos);
    jdevGetAuxServoStatus(status);
    jdevGetAuxServoHomeStatus(home);
    jdevGetAuxServoHomeParam(search, latch);
    jdevGetAuxErrorCode(err);
    jdevGetAuxDin(din);
    jdevGetAuxAin(ain);
    jdevGetAuxActualCurrent(&current);
    jdevGetAuxActualVoltage(&voltage);
    EXPECT_EQ(-100000, pos[0]);
    EXPECT_EQ(0x1234, status[0]);
    EXPECT_EQ(0, status[1]);
    EXPECT_EQ(3, home[0]);
    EXPECT_EQ(2.5f, search[0]);
    EXPECT_EQ(0.5f, latch[0]);
    EXPECT_EQ(77, err[0]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0x100 + i, din[i]);
    EXPECT_EQ(4095, ain[3]);
    EXPECT_EQ(150.5f, current);
    EXPECT_EQ(19.25f, voltage);
    const UDP_LINK_STATE s = Link();
    EXPECT_EQ(0, s.comState);
    EXPECT_EQ(0, s.lossedPkgCount);
    EXPECT_EQ(1, g_auxServoData.udpRecvFrameCount);
}

// Each row: a fresh link, good frames, the faults, and what the link shows after.
TEST_F(UdpLinkTest, SupervisionOfReceivedFrames)
{
    struct Row {
        const char *name;
        std::function<void(UdpLinkTest &)> run;
        uint8_t comState;
        int lost;
        uint16_t din;  // DI word 0 after the run
        int lostAfter;  // after two more good frames
    };
    auto withFault = [](Peer::Fault f, int n = 1) {
        return [f, n](UdpLinkTest &t) {
            t.SetDin0(1);
            t.Cycle(3);
            t.SetDin0(2);
            t.peer->inject(f, n);
            t.Cycle(n);
        };
    };
    const Row rows[] = {
        {"five lost frames of 26 keep the link", withFault(Peer::BAD_CRC, 5), 0, 5, 1, 5},
        {"the sixth lost frame of 26 fails it", withFault(Peer::BAD_CRC, 6), 2, 6, 1, 6},
        {"a window passed clears the marks",
         [](UdpLinkTest &t) {
             t.peer->inject(Peer::BAD_CRC, 5);
             t.Cycle(5 + 21);  // slots 0 to 25, then back at slot 0
             t.SetDin0(2);
             t.Cycle(5);
             t.peer->inject(Peer::BAD_CRC, 5);
             t.Cycle(5);
         },
         0, 5, 2, 5},
        {"counter one ahead, right CRC: lost, applied, resynchronised",
         [](UdpLinkTest &t) {
             t.Cycle(2);
             t.SetDin0(2);
             t.peer->inject(Peer::COUNTER_JUMP);
             t.Cycle(4);
         },
         0, 1, 2, 1},
        {"expected counter, wrong CRC: lost, not applied", withFault(Peer::BAD_CRC), 0, 1, 1, 1},
        {"error word 1 fails at once", withFault(Peer::ERROR_WORD), 2, 0, 1, 0},
        {"a datagram from 127.0.0.2 changes nothing", withFault(Peer::OTHER_ADDRESS), 0, 0, 2, 0},
        {"a short datagram is lost, not applied", withFault(Peer::SHORT), 0, 1, 1, 1},
        // Ignored whole: the expected counter stays, so the next frame is one ahead.
        {"a wrong head is ignored", withFault(Peer::WRONG_HEAD), 0, 0, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Open();
        row.run(*this);
        const UDP_LINK_STATE s = Link();
        EXPECT_EQ(row.comState, s.comState);
        EXPECT_EQ(row.lost, s.lossedPkgCount);
        EXPECT_EQ(row.din, Din0());
        if (row.comState != 0) {
            EXPECT_EQ(1, s.driverExit);
            EXPECT_EQ(-1, s.sockfd);
        } else {
            // The link goes on with good frames.
            Cycle(2);
            EXPECT_EQ(0, Link().comState);
            EXPECT_EQ(row.lostAfter, Link().lossedPkgCount);
        }
    }
}

TEST_F(UdpLinkTest, TimeOutsStartTheReconnectionWaits)
{
    Open();
    Cycle();
    Settle();
    peer->inject(Peer::SILENT, 1000);
    for (int k = 1; k <= 5; ++k) {
        Cycle();
        EXPECT_EQ(10 * k, Link().curDisconnTime);
        EXPECT_EQ(1, Link().reconnectState);
        EXPECT_EQ(0, Link().comState);
    }
    CaptureLog();
    const auto start = std::chrono::steady_clock::now();
    Cycle();  // the sixth time-out: five waits of 10 ms, each with a 2 ms pause
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(10 + 5 * 12));
    EXPECT_EQ(1, Link().comState);
    EXPECT_EQ(1, Link().driverExit);
    EXPECT_EQ(-1, Link().sockfd);

    // A datagram during the waits reconnects; the next frame confirms it.
    // The waits here last 50 times a second, so that the datagram, sent once
    // the driver is in them (past the 50 ms time-out), lands inside them
    // however late a loaded machine runs the sending thread; the driver
    // leaves them as soon as it has the datagram.
    Fresh();
    ASSERT_EQ(0, jdevSetUDPClientComParam("127.0.0.1", peer->port(), 2, 50, 5, 50, 1, 1000, 50, 0));
    Open();
    Cycle();
    Settle();
    peer->inject(Peer::SILENT, 6);
    Cycle(5);
    std::thread late([this] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Link().curDisconnTime <= 50 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        peer->sendNow();
    });
    Cycle();
    late.join();
    EXPECT_EQ(0, Link().comState);
    EXPECT_EQ(0, Link().curDisconnTime);
    EXPECT_NE(std::string::npos, CapturedLog().find("udp driver auto reconnected"));

    // Reconnection disabled: the sixth time-out fails the link.
    Fresh();
    ASSERT_EQ(0, jdevSetUDPClientComParam("127.0.0.1", peer->port(), 2, 50, 5, 50, 0, 2, 5, 0));
    Open();
    Cycle();
    Settle();
    peer->inject(Peer::SILENT, 1000);
    Cycle(5);
    EXPECT_EQ(0, Link().comState);
    Cycle();
    EXPECT_EQ(1, Link().comState);
}

TEST_F(UdpLinkTest, SettingsAndTheirRanges)
{
    struct Bad {
        int period;
        uint16_t lossTime, lossNum, disconnect;
        uint8_t reconnect;
        uint16_t reconnPeriod, reconnNum;
    } bad[] = {{0, 50, 5, 50, 1, 2, 5},    {2, 1001, 5, 50, 1, 2, 5}, {2, 50, 0, 50, 1, 2, 5},
               {2, 50, 21, 50, 1, 2, 5},   {2, 50, 5, 1001, 1, 2, 5}, {2, 50, 5, 50, 2, 2, 5},
               {2, 50, 5, 50, 1, 1001, 5}, {2, 50, 5, 50, 1, 2, 51}};
    for (const Bad &b : bad)
        EXPECT_EQ(4, jdevSetUDPClientComParam("10.0.0.9", 1, b.period, b.lossTime, b.lossNum, b.disconnect, b.reconnect,
                                              b.reconnPeriod, b.reconnNum, 0));
    char ip[20];
    int port, period;
    uint16_t lossTime, lossNum, disconnect, reconnPeriod, reconnNum;
    uint8_t reconnect, selfStart;
    jdevGetUDPClientComParam(ip, &port, &period, &lossTime, &lossNum, &disconnect, &reconnect, &reconnPeriod, &reconnNum,
                             &selfStart);
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(peer->port(), port);

    ASSERT_EQ(0, jdevSetUDPClientComParam("192.168.100.200.300.400", 7, 1, 1000, 20, 0, 1, 1000, 50, 1));
    jdevGetUDPClientComParam(ip, &port, &period, &lossTime, &lossNum, &disconnect, &reconnect, &reconnPeriod, &reconnNum,
                             &selfStart);
    EXPECT_STREQ("192.168.100.200.300", ip);  // 19 characters kept
    EXPECT_EQ(1, period);
    EXPECT_EQ(1, selfStart);
    EXPECT_EQ(999, Link().chkLossPkgNum);  // a 1000 ms window at 1 ms ends at the last slot

    // That window in use: the slot index stays within the 1000 slots.
    EXPECT_EQ(1, jdevLoadUDPDriver());  // the address is not IPv4: state 1, not loaded
    EXPECT_EQ(1, Link().comState);
    EXPECT_EQ(0, Link().loaded);
    jdevUDPClientComClose();
    g_auxServoData.frameHead = UDP_AUX_FRAME_HEAD;
    udpsim::Inputs in;
    uint16_t maxSlot = 0;
    for (int i = 0; i < 2500; ++i) {
        const std::vector<uint8_t> f = udpsim::InputFrame(in, (uint16_t)(i % 256));
        UDPClientProcessInputFrame(f.data(), (int)f.size());
        maxSlot = std::max(maxSlot, Link().curPkgNum);
    }
    EXPECT_EQ(999, maxSlot);
    EXPECT_EQ(2500 % 1000, Link().curPkgNum);
    EXPECT_EQ(0, Link().lossedPkgCount);
}

TEST_F(UdpLinkTest, LoadUnloadAndResetWithTheThreads)
{
    // Patient supervision (a second without frames, then 50 retries 100 ms
    // apart): a test program starved of the CPU must not see the link fail
    // by silence, which unloads the driver, between the steps below; only
    // the error word fails it here. The defaults give up after about 120 ms.
    ASSERT_EQ(0, jdevSetUDPClientComParam("127.0.0.1", peer->port(), 2, 1000, 20, 1000, 1, 100, 50, 0));
    SetDin0(0x0F0F);
    ASSERT_EQ(0, jdevLoadUDPDriver());
    EXPECT_EQ(-1, jdevLoadUDPDriver());
    uint8_t loaded = 0;
    jdevGetUDPDriverState(&loaded);
    EXPECT_EQ(1, loaded);
    for (int i = 0; i < 500 && (peer->frames() < 20 || Din0() != 0x0F0F); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(0x0F0F, Din0());
    EXPECT_EQ(0, peer->badFrames());

    // Reset of a good link only logs.
    CaptureLog();
    EXPECT_EQ(0, jdevUDPClientComReset());
    EXPECT_NE(std::string::npos, CapturedLog().find("UDP Client Com Reset"));
    jdevGetUDPDriverState(&loaded);
    EXPECT_EQ(1, loaded);

    // Unload keeps the record and the counters; a second unload is refused.
    EXPECT_EQ(0, jdevUnloadUDPDriver());
    jdevGetUDPDriverState(&loaded);
    EXPECT_EQ(0, loaded);
    EXPECT_EQ(0x0F0F, Din0());
    const uint16_t sent = g_auxServoData.udpSendFrameCount;
    EXPECT_EQ(-1, jdevUnloadUDPDriver());
    // A frame sent just before the unload may still be on its way to the
    // peer's thread: every frame the counter counts is taken first.
    for (int i = 0; i < 5000 && peer->frames() % 256 != sent; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(sent, peer->frames() % 256);
    const int frames = peer->frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(frames, peer->frames()) << "no thread sends after the unload";

    // Loaded again, the counter goes on; an error word fails the link, which
    // clears the record, and the reset loads it again.
    ASSERT_EQ(0, jdevLoadUDPDriver());
    for (int i = 0; i < 500 && peer->frames() < frames + 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int onFrom = (udpsim::Get16(peer->lastFrame().data(), 150) - sent + 256) % 256;
    EXPECT_TRUE(onFrom >= 4 && onFrom < 100) << "the send counter goes on from " << sent;
    peer->inject(Peer::ERROR_WORD);
    for (int i = 0; i < 500 && Link().loaded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    uint8_t state = 0, reconnect = 0;
    jdevGetUDPClientComState(&state, &reconnect);
    EXPECT_EQ(2, state);
    EXPECT_EQ(0, Link().loaded);
    EXPECT_EQ(0, Din0());
    EXPECT_EQ(0, jdevUDPClientComReset());
    jdevGetUDPDriverState(&loaded);
    EXPECT_EQ(1, loaded);
    jdevGetUDPClientComState(&state, &reconnect);
    EXPECT_EQ(0, state);
    for (int i = 0; i < 500 && Din0() != 0x0F0F; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(0x0F0F, Din0());
    EXPECT_EQ(0, jdevUnloadUDPDriver());
}

}  // namespace
