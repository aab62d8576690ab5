// Laser-sensor access of device scripts: connection commands, control
// bytes, reported states and raw exchanges against a simulated sensor.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>

#include <chrono>
#include <string>

#include "exthal/kxexhalDrvapp.h"
#include "peridrv/jdevlaserdriver.h"
#include "peridrv/jdevlaserscript.h"
#include "tcppeer_sim.h"

namespace {

using tcpsim::Answer;
using tcpsim::Bytes;
using tcpsim::Peer;

class LaserScriptTest : public ::testing::Test {
protected:
    void SetUp() override { memset(&ltsb, 0, sizeof ltsb); }
    void TearDown() override { jcmSetLaserSensorCom(101, "127.0.0.1", 0, 10, 199, 0, 1, 1, 1); }
};

TEST_F(LaserScriptTest, ScriptOperations)
{
    // An unknown connection command still stores the settings.
    EXPECT_EQ(-1, jcmSetLaserSensorCom(7, "127.0.0.1", 1, 20, 199, 1, 5, 2, 3));
    EXPECT_EQ(1, g_lts_refcoord);

    // Not connected: nothing is sent and the reply is 30 zeros.
    uint8_t request[21] = {1, 2, 3};
    uint8_t reply[LASER_REPLY_SIZE];
    memset(reply, 0xAA, sizeof reply);
    EXPECT_EQ(0, jcmReadLaserSensorRegs(3, request, reply));
    for (uint8_t b : reply) EXPECT_EQ(0, b);

    // A script clears one served request by its index.
    ltsb.weld_config_flag = ltsb.track_off_flag = 1;
    uint8_t ctrl[LASER_CTRL_BYTES] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, jcmSetLaserSensorCtrl(199, ctrl, 5));
    uint8_t now[LASER_CTRL_BYTES];
    EXPECT_EQ(0, jcmGetLaserSensorCtrl(now));
    EXPECT_EQ(std::string({1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}), std::string((char *)now, LASER_CTRL_BYTES));

    // The script's measured state.
    uint8_t bytes[LASER_SCRIPT_STATE_BYTES] = {1, 0, 1, 0, 1, 9, 0, 0};
    float values[LASER_SCRIPT_STATE_FLOATS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(1, jcmGetLaserSensorState(200, bytes, values));
    EXPECT_EQ(102, ltsb.protocol_id);
    EXPECT_EQ(1, ltsb.camera_ref_weld_pos.idenify);
    EXPECT_FLOAT_EQ(6.0f, ltsb.camera_ref_weld_pos.c);
    EXPECT_EQ(0, ltsb.laser_ref_weld_pos.idenify);
    EXPECT_FLOAT_EQ(7.0f, ltsb.laser_ref_weld_pos.x);
    EXPECT_EQ(1, ltsb.camera_status.laser_state);
    EXPECT_EQ(1, ltsb.camera_status.track_state);
    EXPECT_EQ(9, jexhGetWeldConfig());
    EXPECT_EQ(1, jcmGetLaserSensorState(199, bytes, values));
    EXPECT_EQ(101, ltsb.protocol_id);

    // Two-byte conversions, high byte first.
    uint8_t two[2] = {0x80, 0x00};
    EXPECT_EQ(-32768, jcmWriteLaserSensorRegs(2, two, nullptr));
    two[0] = 0xFF;
    two[1] = 0xFE;
    EXPECT_EQ(-2, jcmWriteLaserSensorRegs(2, two, nullptr));
    uint8_t word[2] = {0x12, 0x34};
    EXPECT_EQ(4660, jcmSetTwoByte(word));

    // A close command clears the link error although nothing is connected.
    uint16_t error = 9;
    EXPECT_EQ(1, jcmSetLaserSensorCom(1, "127.0.0.1", tcpsim::ClosedPort(), 20, 199, 0, 5, 2, 3));
    jexhGetLTSErrorState(&error);
    EXPECT_EQ(1, error);
    EXPECT_EQ(0, jcmSetLaserSensorCom(101, "127.0.0.1", 0, 20, 199, 0, 5, 2, 3));
    jexhGetLTSErrorState(&error);
    EXPECT_EQ(0, error);
}

TEST_F(LaserScriptTest, RawExchangesOnTheScriptsConnection)
{
    Peer sensor([](const std::string &r) { return Answer{"ok:" + r}; });
    ASSERT_EQ(0, jcmSetLaserSensorCom(1, "127.0.0.1", sensor.port(), 20, 199, 0, 7, 3, 4));
    EXPECT_EQ(1, g_lts_con_state);
    EXPECT_EQ(1, ltsb.weld_pos_query_flag);
    int idle = 0, interval = 0, count = 0, on = 0;
    socklen_t len = sizeof idle;
    getsockopt(clientSocket, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    getsockopt(clientSocket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
    getsockopt(clientSocket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
    getsockopt(clientSocket, IPPROTO_TCP, TCP_KEEPCNT, &count, &len);
    EXPECT_EQ(1, on);
    EXPECT_EQ(7, idle);
    EXPECT_EQ(3, interval);
    EXPECT_EQ(4, count);

    uint8_t request[21] = {'a', 'b'};
    uint8_t reply[LASER_REPLY_SIZE];
    EXPECT_EQ(0, jcmReadLaserSensorRegs(2, request, reply));
    EXPECT_EQ("ok:ab", std::string((char *)reply));
    // Longer than the request buffer, or negative: -1 and nothing sent.
    EXPECT_EQ(-1, jcmReadLaserSensorRegs(21, request, reply));
    EXPECT_EQ(-1, jcmReadLaserSensorRegs(-1, request, reply));
    EXPECT_EQ(1u, sensor.requests().size());
    EXPECT_EQ(1, g_lts_con_state);

    // Reconnecting opens a fresh connection.
    EXPECT_EQ(1, jcmReconnectLaserSensorCom(1, "127.0.0.1", (uint16_t)sensor.port(), 1, 2));
    EXPECT_EQ(0, jcmReconnectLaserSensorCom(1, "127.0.0.1", (uint16_t)tcpsim::ClosedPort(), 0, 1));
}

TEST_F(LaserScriptTest, CommandCyclePassOnASilentSensorIsBounded)
{
    Peer silent;
    ASSERT_EQ(0, jcmSetLaserSensorCom(1, "127.0.0.1", silent.port(), 20, 101, 0, 5, 2, 3));
    uint8_t bytes[LASER_SCRIPT_STATE_BYTES] = {0};
    float values[LASER_SCRIPT_STATE_FLOATS] = {0};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, jcmGetLaserSensorState(101, bytes, values));  // one pass: the position query
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Bounded by the receive time-out (0.5 s), with room for a loaded machine.
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(0, g_lts_con_state);
    uint16_t error = 0;
    jexhGetLTSErrorState(&error);
    EXPECT_EQ(1, error);  // a connect command stands and the link is lost
}

}  // namespace
