// The data lock shared by the real-time fieldbus cycle and the bridge's
// ordinary threads.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv_interface.h"

namespace {

// The kernel's current priority of a thread (the "priority" field of its
// stat line): 20 + nice for an ordinary thread, -1 - its real-time priority
// for a real-time one, and a boosted thread shows the priority it was lent.
int CurrentPriority(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 1000;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 0; i <= 15 && fields >> field; ++i) {
    }
    return std::stoi(field);
}

struct Waiter {
    std::atomic<bool> *done;
};

void *WaitForTheLock(void *arg)
{
    RL_DataLockScope hold;
    static_cast<Waiter *>(arg)->done->store(true);
    return nullptr;
}

}  // namespace

TEST(LibraryDataLock, HolderRunsAtTheRealTimeWaitersPriority)
{
    std::atomic<bool> held{false}, release{false}, waiterDone{false};
    std::atomic<pid_t> holderTid{0};
    std::thread holder([&] {
        RL_DataLockScope hold;
        holderTid = (pid_t)syscall(SYS_gettid);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = CurrentPriority(holderTid);

    // The fieldbus cycle's kind of thread: SCHED_FIFO, priority 10.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    sched_param param = {};
    param.sched_priority = 10;
    pthread_attr_setschedparam(&attr, &param);
    Waiter w{&waiterDone};
    pthread_t waiter;
    const int created = pthread_create(&waiter, &attr, WaitForTheLock, &w);
    pthread_attr_destroy(&attr);
    if (created != 0) {
        release = true;
        holder.join();
        GTEST_SKIP() << "no real-time thread allowed here (" << created << ")";
    }

    // Lent while the real-time thread waits; the holder's own priority after.
    int lent = before;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((lent = CurrentPriority(holderTid)) != -11 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(-11, lent) << "the holder kept priority " << before;
    EXPECT_FALSE(waiterDone.load());
    release = true;
    holder.join();
    pthread_join(waiter, nullptr);
    EXPECT_TRUE(waiterDone.load());
}

// The bridge's link threads live as long as the process and take the lock
// until its very end: the process exits while one of them holds and
// releases it, and the lock must still be there for them.
TEST(LibraryDataLock, ThreadsStillTakingTheLockWhileTheProcessExits)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> running{false};
            std::thread link([&] {
                for (;;) {
                    {
                        RL_DataLockScope hold;
                        running = true;
                    }
                    pvl_set_stop_completed();  // as a state frame of the controller does
                }
            });
            link.detach();
            while (!running) std::this_thread::yield();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
