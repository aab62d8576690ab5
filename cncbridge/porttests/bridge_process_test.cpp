// The bridge as a process between the controller's queues and the simulated
// CNC as a process: connect, cycle start, and a dropped link.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cncbridge/msg_queue_app.h"
#include "exthal_types.h"
#include "basetools/tests/test_paths.h"

namespace {

pid_t Spawn(const char *path, const char *arg, const std::string &root)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ROBOT_ROOT", root.c_str(), 1);
        freopen("/dev/null", "w", stdout);
        execl(path, path, arg, (char *)nullptr);
        _exit(127);
    }
    return pid;
}

uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}

// One control line to the simulated CNC; its reply.
std::string Control(uint16_t port, const std::string &line)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, (sockaddr *)&a, sizeof a) == 0) {
        std::string l = line + "\n";
        send(fd, l.data(), l.size(), MSG_NOSIGNAL);
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    }
    close(fd);
    return reply;
}

void RemoveQueue(key_t key)
{
    int id = msgget(key, 0);
    if (id >= 0) msgctl(id, IPC_RMID, nullptr);
}

class BridgeProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveQueue(BRIDGE_TO_HAL_KEY);
        RemoveQueue(BRIDGE_FROM_HAL_KEY);
        char tmpl[] = "/tmp/bridgeproc.XXXXXX";
        root_ = mkdtemp(tmpl);
        std::filesystem::create_directories(root_ + "/usr/local/etc/controller/rblog");
        port_ = FreePort();
        sim_ = Spawn(FOCASSIM_PATH, std::to_string(port_).c_str(), root_);
        toHal_ = msgget(BRIDGE_TO_HAL_KEY, IPC_CREAT | 0660);
        fromHal_ = msgget(BRIDGE_FROM_HAL_KEY, IPC_CREAT | 0660);
        bridge_ = Spawn(CNCBRIDGE_PATH, nullptr, root_);
        for (int i = 0; i < 100 && Control(port_, "CTL WRITES").empty(); ++i) usleep(20000);
    }
    void TearDown() override
    {
        for (pid_t p : {bridge_, sim_}) {
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        }
        RemoveQueue(BRIDGE_TO_HAL_KEY);
        RemoveQueue(BRIDGE_FROM_HAL_KEY);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void SendFrame(FOCAS_CTRL f)
    {
        uint16_t crc = GetQuickCRC16((const uint8_t *)&f, 61);
        f.crc_h = (uint8_t)(crc >> 8);
        f.crc_l = (uint8_t)(crc & 0xFF);
        bridge_msg m;
        memset(&m, 0, sizeof m);
        m.msg_type = 1;
        memcpy(m.msg, &f, sizeof f);
        msgsnd(fromHal_, &m, BRIDGE_MSG_SEND_SIZE, 0);
    }
    // Waits up to ms for a state frame that passes the test.
    template <typename Pred>
    bool WaitState(int ms, Pred pred)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        bridge_msg m;
        while (std::chrono::steady_clock::now() < end) {
            if (msgrcv(toHal_, &m, BRIDGE_MSG_SEND_SIZE, 5, IPC_NOWAIT) < 0) {
                usleep(1000);
                continue;
            }
            FOCAS_SYS_STATE s;
            memcpy(&s, m.msg, sizeof s);
            uint16_t crc = GetQuickCRC16((const uint8_t *)&s, 25);
            if (s.crc_h == (crc >> 8) && s.crc_l == (crc & 0xFF) && pred(s)) return true;
        }
        return false;
    }
    std::string root_;
    uint16_t port_ = 0;
    pid_t sim_ = -1, bridge_ = -1;
    int toHal_ = -1, fromHal_ = -1;
};

TEST_F(BridgeProcessTest, ConnectStartTheCycleAndLoseTheLink)
{
    ASSERT_GE(toHal_, 0);
    // Before any connection only the heartbeat's com_state 1 comes.
    EXPECT_TRUE(WaitState(2000, [](const FOCAS_SYS_STATE &s) { return s.com_state == 1; }));
    FOCAS_CTRL f;
    memset(&f, 0, sizeof f);
    f.frame_head = 0x5A5A;
    f.device_type = 5;
    f.device_manucfactor = 1;
    f.com_connect = 1;
    f.emergency = 1;
    f.run = 1;
    strcpy(f.CNCip, "127.0.0.1");
    f.port = port_;
    // Slow answers, as from a loaded CNC: the run control's twelve writes
    // then outlast its pause and are sent again.
    Control(port_, "CTL DELAY 20");
    SendFrame(f);
    EXPECT_TRUE(WaitState(5000, [](const FOCAS_SYS_STATE &s) {
        return s.com_state == 0 && s.run_state == 1 && s.frame_head == 0xA5A5;
    }));
    // The CNC reports the run from the first of the run control's writes on,
    // so the state frame can show it while the bridge still writes the rest:
    // the writes are counted once they make whole groups of twelve.
    auto runWrites = [&](std::string *writes) {
        *writes = Control(port_, "CTL WRITES");
        size_t g7 = 0;
        for (size_t p = writes->find("G7=4"); p != std::string::npos; p = writes->find("G7=4", p + 1)) ++g7;
        return g7;
    };
    std::string writes;
    size_t g7 = runWrites(&writes);
    for (int k = 0; k < 250 && (g7 < 12 || g7 % 12 != 0); ++k) {
        usleep(20000);
        g7 = runWrites(&writes);
    }
    EXPECT_GE(g7, 12u) << writes;
    EXPECT_EQ(g7 % 12, 0u) << writes;
    Control(port_, "CTL DROP");
    EXPECT_TRUE(WaitState(3000, [](const FOCAS_SYS_STATE &s) { return s.com_state != 0; }));
}

TEST_F(BridgeProcessTest, SigtermEndsTheBridgeWithZero)
{
    // Running: its heartbeat frames come.
    ASSERT_TRUE(WaitState(2000, [](const FOCAS_SYS_STATE &s) { return s.com_state == 1; }));
    kill(bridge_, SIGTERM);
    int status = 0;
    waitpid(bridge_, &status, 0);
    bridge_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
