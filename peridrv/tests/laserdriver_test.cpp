// Laser seam-sensor driver against a raw simulated sensor on loopback: the
// command cycle stepped pass by pass with fault injection, the TCP client
// helpers, and the driver thread following a seam.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "exthal/kxexhalDrvapp.h"
#include "peridrv/jdevlaserdriver.h"
#include "peridrv/jdevtcpclient.h"
#include "tcppeer_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
using tcpsim::Answer;
using tcpsim::Bytes;
using tcpsim::Peer;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool WaitFor(const std::function<bool()> &done, int ms = 3000)
{
    for (int i = 0; i < ms && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// A protocol-101 sensor that acknowledges every command and reports a seam
// at x = 1.00 for the position queries.
Answer Sensor101(const std::string &r)
{
    if (r.size() < 4) return {};
    int cmd = (unsigned char)r[2];
    std::string reply = "RRT" + Bytes({cmd, 1});
    if (cmd == 9 || cmd == 10) reply += Bytes({0x00, 0x64});
    return {reply};
}

class LaserDriverTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        jdevCloseTcpIpSocket();
        jdevTcpIpDriverDelete();
    }

    void Use(const Peer &sensor, int protocol, uint8_t frame, int periodMs = 10)
    {
        LASERSENSOR_INFO info = {};
        strcpy(info.ip, "127.0.0.1");
        info.port = sensor.port();
        info.period_ms = periodMs;
        info.protocol_id = protocol;
        info.ref_coordsys = frame;
        ASSERT_EQ(0, kxexhalSetLaserSensorInfo(info));
    }

    static int Cmd(const std::string &request) { return (unsigned char)request[2]; }
};

TEST_F(LaserDriverTest, OnePassSendsThePendingCommandsInOrder)
{
    Peer sensor(Sensor101);
    Use(sensor, 101, 0);
    ASSERT_EQ(0, jdevLaserDriverOpen());
    uint8_t state = 0;
    jexhGetLTSConnectionState(&state);
    EXPECT_EQ(1, state);
    EXPECT_EQ(0, jexhLaserTrackingLaserControl(1, 7));
    EXPECT_EQ(0, jexhLaserTrackingTrackControl(1));
    EXPECT_EQ(1, jexhLaserTrackingSearchControl(2));  // no such flag value: nothing changes
    jdevProcessCmd();
    auto got = sensor.requests();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(Bytes({4, 1, 1, 7}), got[0]);  // seam program 7 first
    EXPECT_EQ(2, Cmd(got[1]));               // then the laser
    EXPECT_EQ(6, Cmd(got[2]));               // then tracking
    EXPECT_EQ(9, Cmd(got[3]));               // the position, camera frame
    EXPECT_EQ(0, ltsb.weld_config_flag);
    EXPECT_EQ(0, ltsb.laser_on_flag);
    EXPECT_EQ(0, ltsb.track_on_flag);
    EXPECT_EQ(0, ltsb.search_start_flag);
    EXPECT_EQ(1, ltsb.weld_pos_query_flag);  // polled every pass
    WELD_POS pos = {};
    EXPECT_EQ(0, jexhGetWeldPos(1, &pos));  // the active frame decides, not refer
    EXPECT_EQ(1, pos.idenify);
    EXPECT_FLOAT_EQ(1.0f, pos.x);

    // Another frame than camera or laser copies nothing.
    g_lts_refcoord = 2;
    WELD_POS untouched;
    memset(&untouched, 0x7F, sizeof untouched);
    WELD_POS before = untouched;
    EXPECT_EQ(1, jexhGetWeldPos(0, &untouched));
    EXPECT_EQ(0, memcmp(&before, &untouched, sizeof before));
}

TEST_F(LaserDriverTest, ProtocolWithoutACameraQuerySendsNothingAndStaysUp)
{
    Peer sensor([](const std::string &) { return Answer{}; });
    Use(sensor, 103, 0);
    ASSERT_EQ(0, jdevLaserDriverOpen());
    for (int pass = 0; pass < 3; ++pass) jdevProcessCmd();
    EXPECT_TRUE(sensor.requests().empty());
    EXPECT_EQ(1, g_lts_con_state);
    EXPECT_EQ(0, s_tcpip_driver_exit);
}

TEST_F(LaserDriverTest, SilentSensorEndsTheLinkWithinTheTimeOutKeepingLaterFlags)
{
    Peer sensor([](const std::string &) { return Answer{}; });
    Use(sensor, 101, 1);
    ASSERT_EQ(0, jdevLaserDriverOpen());
    jexhLaserTrackingLaserControl(1, 3);
    jexhLaserTrackingSearchControl(1);
    Clock::time_point start = Clock::now();
    jdevProcessCmd();
    double took = Seconds(start);
    // The receive time-out (0.5 s) ends the wait, not a read that blocks:
    // the upper bound leaves room for a loaded machine, where a checked run
    // at idle priority took more than a second.
    EXPECT_GE(took, 0.4);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(1u, sensor.requests().size());
    EXPECT_EQ(0, g_lts_con_state);
    EXPECT_EQ(1, s_tcpip_driver_exit);
    EXPECT_EQ(-1, clientSocket);
    EXPECT_EQ(1, ltsb.weld_config_flag);  // the unanswered command stays pending
    EXPECT_EQ(1, ltsb.laser_on_flag);
    EXPECT_EQ(1, ltsb.search_start_flag);
}

TEST_F(LaserDriverTest, ClosingSensorEndsTheLinkAtTheNextFailingCall)
{
    Peer sensor([](const std::string &r) {
        Answer a = Sensor101(r);
        a.close = true;
        return a;
    });
    Use(sensor, 101, 1);
    ASSERT_EQ(0, jdevLaserDriverOpen());
    jdevProcessCmd();  // answered, then the sensor closes
    EXPECT_EQ(1, g_lts_con_state);
    int passes = 1;
    while (g_lts_con_state == 1 && passes < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        jdevProcessCmd();
        ++passes;
    }
    EXPECT_EQ(0, g_lts_con_state);
    EXPECT_LE(passes, 3);
    EXPECT_EQ(1, ltsb.laser_ref_weld_pos.idenify);  // the last seam stays
}

TEST(TcpClient, ReceiveTimeOutsAreSetAsWholeSecondsOrMicroseconds)
{
    Peer silent;
    int fd = tcp_socket_connect("127.0.0.1", silent.port());
    ASSERT_GE(fd, 0);
    char buf[8];
    struct Case {
        float timeout;
        long sec, usec;
    } cases[] = {{1.5f, 1, 0}, {0.25f, 0, 250000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeout);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(-2, tcp_socket_recv(fd, buf, sizeof buf, c.timeout));
        EXPECT_GE(Seconds(start), c.sec + c.usec / 1e6 - 0.05);
        struct timeval tv = {};
        socklen_t len = sizeof tv;
        ASSERT_EQ(0, getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len));
        EXPECT_EQ(c.sec, tv.tv_sec);
        // The kernel keeps the time-out in clock ticks (at most 10 ms).
        EXPECT_GE(tv.tv_usec, c.usec);
        EXPECT_LT(tv.tv_usec, c.usec + 10000);
    }
    EXPECT_EQ(-1, tcp_socket_recv(-1, buf, sizeof buf, 0.5f));
    EXPECT_EQ(-1, tcp_socket_send(-1, buf, 1));
    uint8_t raw[4];
    EXPECT_EQ(-1, timeout_recv(-1, raw, sizeof raw, 1));  // cannot set the time-out: -1, the process goes on
    close(fd);
}

TEST(TcpClient, ConnectToAClosedPortFailsAfterFiveAttempts)
{
    testing::internal::CaptureStdout();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(-1, tcp_socket_connect("127.0.0.1", tcpsim::ClosedPort()));
    double took = Seconds(start);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("timeout_cnt:5,"));
    EXPECT_EQ(std::string::npos, out.find("timeout_cnt:6"));
    EXPECT_GE(took, 5 * 0.2 - 0.05);  // each failed attempt pauses
}

TEST(TcpClient, LongFrameThroughASlowlyDrainedSocketArrivesWhole)
{
    std::string received;
    std::atomic<bool> done{false};
    int port = 0;
    int listenFd = tcpsim::BoundLoopback(&port);
    int small = 2048;
    setsockopt(listenFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    listen(listenFd, 1);
    std::string frame(4136, '\0');
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (char)('a' + i % 26);
    std::thread reader([&] {
        int c = accept(listenFd, nullptr, nullptr);
        char buf[256];
        while (received.size() < frame.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            received.append(buf, (size_t)n);
        }
        close(c);
        done = true;
    });
    int fd = tcp_socket_connect("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // With a send time-out the kernel hands back part of the frame at a time.
    struct timeval tv = {0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    EXPECT_EQ(0, tcp_socket_send(fd, frame.data(), (int)frame.size()));
    reader.join();
    EXPECT_EQ(frame, received);
    close(fd);
    close(listenFd);
}

// The driver thread on a protocol-103 sensor in the laser frame: the seam
// position read back follows what the sensor reports, period by period.
TEST_F(LaserDriverTest, DriverThreadFollowsTheSeamTheSensorReports)
{
    std::atomic<int> y{100};  // hundredths of mm
    Peer sensor([&](const std::string &r) {
        if (r.size() < 12 || (unsigned char)r[0] != 0x46) return Answer{};
        int v = y.load();
        // Registers 2 to 6: found, y, z, two unused.
        return Answer{Bytes({0x46, 0x63, 0, 0, 0, 13, 1, 3, 10, 0, 1, (v >> 8) & 0xFF, v & 0xFF, 0, 50, 0, 0, 0, 0})};
    });
    Use(sensor, 103, 1, 5);
    ASSERT_EQ(0, jexhTcpIpDriverCreate());
    ASSERT_TRUE(WaitFor([] {
        uint8_t up = 0;
        jexhGetLTSConnectionState(&up);
        return up == 1;
    }));
    for (int value : {100, 250, -75}) {
        y = value;
        SCOPED_TRACE(value);
        EXPECT_TRUE(WaitFor([value] {
            WELD_POS pos = {};
            return jexhGetWeldPos(1, &pos) == 0 && pos.idenify == 1 && pos.y == (float)(value * 0.01) &&
                   pos.z == 0.5f;
        }));
    }
    EXPECT_EQ(103, jexhGetLaserSensorProtocolID());
    jexhCloseTcpIpSocket();
    EXPECT_EQ(0, jexhTcpIpDriverDelete());
    uint8_t state = 1;
    jexhGetLTSConnectionState(&state);
    EXPECT_EQ(0, state);
}

}  // namespace
