// Queue records on a private queue, the mutex block seen from another
// library, the UDP channel monitor and loss warning on an injected clock,
// and the state-frame check.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhalcycledataprocess.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_app.h"
#include "test_root.h"

namespace {

// Everything the log files under the current root hold.
std::string LogText()
{
    LogWriterCycle();
    std::string text;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(SysPath("/usr/local/etc/controller/rblog/"), ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

class PrivateQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        id = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        ASSERT_GE(id, 0);
    }
    void TearDown() override
    {
        msgctl(id, IPC_RMID, nullptr);
        LogModuleResetForTest(1);
    }
    TestRoot root;
    int id = -1;
};

TEST_F(PrivateQueueTest, BodyLimitsOfTheRecord)
{
    // A 2048-byte text fills the body: no terminator arrives.
    std::string full(2048, 'x');
    ASSERT_EQ(0, msg_send(full.c_str(), 3000, id, 1));
    char got[2100];
    memset(got, 'z', sizeof got);
    EXPECT_EQ(1, msg_recv(got, 2048, 1, id, 0));
    EXPECT_EQ(full, std::string(got, 2048));
    EXPECT_EQ('z', got[2048]);

    // Messages of the inter-process channel carry the first 1032 bytes only.
    std::string longText(1500, 'y');
    ASSERT_EQ(0, msg_send(longText.c_str(), (int)longText.size(), id, INTER_MSG_TYPE));
    msg_data raw;
    memset(&raw, 0x55, sizeof raw);
    ssize_t size = msgrcv(id, &raw, sizeof raw - sizeof(long), 0, 0);
    EXPECT_EQ(1032, size);
    EXPECT_EQ(std::string(1032, 'y'), std::string(raw.msg, 1032));

    // Receiving by type leaves the others waiting.
    ASSERT_EQ(0, msg_send("a", 1, id, 5));
    ASSERT_EQ(0, msg_send("b", 1, id, 6));
    char one[4] = {0};
    EXPECT_EQ(6, msg_recv(one, 2, 1, id, 6));
    EXPECT_STREQ("b", one);
    EXPECT_EQ(5, msg_recv(one, 2, 0, id, 0));
}

TEST_F(PrivateQueueTest, EmptyQueueWithoutWaitIsSilent)
{
    Write_Log(LOG_WARN, "start");
    std::string before = LogText();
    char buf[16];
    EXPECT_EQ(-1, msg_recv(buf, sizeof buf, 0, id, 0));
    EXPECT_EQ(before, LogText());
    // A waiting receive on a queue that is gone fails and says so.
    msgctl(id, IPC_RMID, nullptr);
    EXPECT_EQ(-1, msg_recv(buf, sizeof buf, 1, id, 0));
    EXPECT_NE(std::string::npos, LogText().find("msg_recv: msg queue revc failed!, msg_id: "));
}

TEST(MutexBlock, OneInstanceSeenThroughTheAccessor)
{
    EXPECT_EQ(&g_Thread, GetThreadMutrex());
    EXPECT_EQ(&thread_id_com, GetThreadidCom());
    EXPECT_EQ(&g_FileInfo, GetFileInfo());
    ASSERT_EQ(0, InitMutex());
    pthread_mutex_lock(&GetThreadMutrex()->mutex_udp_20007);
    EXPECT_EQ(EBUSY, pthread_mutex_trylock(&g_Thread.mutex_udp_20007));
    pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
    EXPECT_EQ(0, unInstMutex());
    // Reserved members keep their places in the block.
    EXPECT_LT(offsetof(THREAD_MUTEX, mutex_web_fbkstate), offsetof(THREAD_MUTEX, mutex_web_ctrlstate));
    EXPECT_LT(offsetof(THREAD_MUTEX, mutexSendCTLState), offsetof(THREAD_MUTEX, condSendCTLState));
    EXPECT_LT(offsetof(THREAD_MUTEX, condSendCTLState), offsetof(THREAD_MUTEX, mutex_cycledata_8061_8081));
}

// ---- UDP channel state ----

time_t g_now = 0;
time_t FakeClock() { return g_now; }

class UdpStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogModuleResetForTest(0);
        ASSERT_EQ(0, InitMutex());
        // A usable socket of its own, so the monitor has nothing to re-create.
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        g_UDP_CmdSocketInfo.listensocket = fd;
        g_UDP_CmdSocketInfo.connsocket = 1;
        last_recv_time = 0;
        udp_is_rcved = 0;
        clearUDPCmdLossWarning();
        uint16_t w;
        updateUDPCmdstate(&w);  // forget the flag of earlier tests
        exhalUdpMonitorReset();
        g_now = 1000;
        exhalSetUdpClock(FakeClock);
    }
    void TearDown() override
    {
        exhalSetUdpClock(nullptr);
        close(fd);
        g_UDP_CmdSocketInfo.listensocket = -1;
        unInstMutex();
        LogModuleResetForTest(1);
    }
    void Receive()
    {
        last_recv_time = g_now;
        g_UDP_CmdSocketInfo.connsocket = 1;
        udp_is_rcved = 1;
    }
    uint16_t Warning()
    {
        uint16_t w = 0xFFFF;
        updateUDPCmdstate(&w);
        return w;
    }
    TestRoot root;
    int fd = -1;
};

TEST_F(UdpStateTest, SilenceRaisesTheWarningUntilTwoReceivingPackets)
{
    Receive();
    EXPECT_EQ(0, Warning());
    g_now += 30;
    EXPECT_EQ(1, udp_connection_monitor_pass());
    EXPECT_EQ(1, g_UDP_CmdSocketInfo.connsocket);  // 30 s are not yet too long
    g_now += 1;
    udp_connection_monitor_pass();
    EXPECT_EQ(0, g_UDP_CmdSocketInfo.connsocket);
    EXPECT_EQ(1, Warning());
    // The next pass finds the socket usable: active again, warning held.
    udp_connection_monitor_pass();
    EXPECT_EQ(1, g_UDP_CmdSocketInfo.connsocket);
    EXPECT_EQ(1, Warning());

    Receive();
    EXPECT_EQ(1, Warning());
    EXPECT_EQ(0, Warning());

    // The clear command drops a raised warning at once.
    g_now += 31;
    udp_connection_monitor_pass();
    EXPECT_EQ(1, Warning());
    clearUDPCmdLossWarning();
    EXPECT_EQ(0, Warning());
}

TEST_F(UdpStateTest, NeverReceivingNeverWarns)
{
    for (int pass = 0; pass < 6; ++pass) {
        g_now += 40;
        udp_connection_monitor_pass();
        EXPECT_EQ(0, Warning());
    }
}

TEST(CycleDataCheck, HeadAndCounters)
{
    TestRoot root;
    LogModuleResetForTest(0);
    std::string frame(CYCLE_DATA_SIZE, '\0');
    frame.replace(0, 7, "/f/bIII");
    int32_t counters[2] = {42, 42};
    memcpy(&frame[7], counters, sizeof counters);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, cycle_data_update(frame.data()));
    counters[1] = 41;
    memcpy(&frame[7], counters, sizeof counters);
    frame[0] = 'X';
    EXPECT_EQ(-1, cycle_data_update(frame.data()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("frame_len = 42, frameNOSRL = 42"));
    EXPECT_NE(std::string::npos, out.find("sync ok"));
    EXPECT_NE(std::string::npos, out.find("sync error, err num="));
    LogModuleResetForTest(1);
}

}  // namespace
