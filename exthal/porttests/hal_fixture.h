#ifndef EXTHAL_PORTTESTS_HAL_FIXTURE_H
#define EXTHAL_PORTTESTS_HAL_FIXTURE_H

// The library started in a temporary working folder and root, its servers
// on loopback, with raw clients and helpers on the task-side queues.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_app.h"
#include "exthal/shm_app.h"
#include "test_root.h"

inline std::string Frame(const std::string &content, int id = 201)
{
    return "/f/bIII1III" + std::to_string(id) + "III" + std::to_string(content.size()) + "III" + content + "III/b/f";
}

inline bool WaitFor(const std::function<bool()> &done, int ms = 3000)
{
    for (int waited = 0; waited < ms; ++waited) {
        if (done()) return true;
        usleep(1000);
    }
    return done();
}

class HalPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        char cwd[4096];
        oldCwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        ASSERT_EQ(0, chdir(root.dir().c_str()));
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
    }

    void TearDown() override
    {
        if (started_) Stop();
        for (int fd : clients_) close(fd);
        if (shm_p != nullptr) shmdt(shm_p);
        shm_p = nullptr;
        if (shmid_task >= 0) shmctl(shmid_task, IPC_RMID, nullptr);
        if (semid_task >= 0) semctl(semid_task, 0, IPC_RMID);
        shmid_task = semid_task = -1;
        unsetenv(EXHAL_LOOPBACK_ENV);
        if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
        LogModuleResetForTest(1);
    }

    void WriteSettings(const std::string &text)
    {
        std::ofstream(root.dir() + "/controller.config") << text;
    }

    // Starts the library and waits until the fixed TCP ports listen.
    void Start(bool waitPorts = true)
    {
        InitexHAL();
        msg_queue_drain(to_inter_msg_id);
        msg_queue_drain(from_inter_msg_id);
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        exHALThreadCreate();
        // The start blocks the stop signals as the controller wants them;
        // the test program keeps answering its runner's.
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        started_ = true;
        if (!waitPorts) return;
        for (SOCKINFO *info : {&g_TP_CmdSocketInfo, &g_TP_FileSocketInfo})
            ASSERT_TRUE(WaitFor([info] { return SharedLoad(info->listensocket) >= 0; }));
        usleep(20000);
    }

    void Stop()
    {
        exHALThreadJoin();
        CloseSocket();
        unInstMutex();
        started_ = false;
    }

    // A raw client of a loopback port; -1 when it cannot connect.
    int Connect(int port, int rcvbuf = 0, int attempts = 300)
    {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
            struct sockaddr_in addr = {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons((uint16_t)port);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0) {
                clients_.push_back(fd);
                struct timeval tv = {2, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                return fd;
            }
            close(fd);
            usleep(10000);
        }
        return -1;
    }

    // Connects and waits until the port's server has accepted.
    int ConnectServed(int port, SOCKINFO *info, int rcvbuf = 0)
    {
        int fd = Connect(port, rcvbuf);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(WaitFor([info] { return SharedLoad(info->bconnect) == 1; }));
        return fd;
    }

    void SendText(int fd, const std::string &text) { ASSERT_EQ((ssize_t)text.size(), send(fd, text.data(), text.size(), MSG_NOSIGNAL)); }

    // Next message on queue 3001 (type, text), or type -1 after the wait.
    std::pair<long, std::string> TakeFromTask(int ms = 3000) { return TakeFrom(to_task_msg_id, ms); }

    // Waits ms of the clock, not a count of polls: on a loaded machine each
    // poll's pause lasts longer, and "nothing within ms" would wait past
    // the moment it is about.
    static std::pair<long, std::string> TakeFrom(int queue, int ms)
    {
        char buf[MSG_BODY_SIZE + 1];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            memset(buf, 0, sizeof buf);
            int type = msg_recv(buf, MSG_BODY_SIZE, 0, queue, 0);
            if (type >= 0) return {type, std::string(buf)};
            if (std::chrono::steady_clock::now() >= deadline) return {-1, ""};
            usleep(1000);
        }
    }

    void Reply(long type, const std::string &text)
    {
        ASSERT_EQ(0, msg_send(text.c_str(), (int)text.size(), from_task_msg_id, type));
    }

    // Reads what arrives within the socket's time-out, up to n bytes.
    static std::string ReadSome(int fd, size_t n, int timeoutMs = 2000)
    {
        struct timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string got;
        char buf[4096];
        while (got.size() < n) {
            ssize_t r = recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, r);
        }
        return got;
    }

    std::string LogText()
    {
        LogWriterCycle();
        std::string text;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog/"), ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    TestRoot root;
    bool started_ = false;
    std::vector<int> clients_;
    std::string oldCwd_;
};

#endif
