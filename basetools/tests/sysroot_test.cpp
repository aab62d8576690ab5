#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "basetools/checkedbuild.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "test_root.h"

TEST(SysRoot, ResolvesAbsolutePathsUnderTheRoot)
{
    SysRootSet("/tmp/r/");
    char out[64];
    EXPECT_EQ(0, SysPath("/usr/local/etc/robot/robot.config", out, sizeof out));
    EXPECT_STREQ("/tmp/r/usr/local/etc/robot/robot.config", out);
    EXPECT_EQ("/tmp/r/root/robot", SysPath("/root/robot"));
    EXPECT_EQ("relative/file", SysPath("relative/file"));

    SysRootSet("/");
    EXPECT_EQ("/usr/local", SysPath("/usr/local"));

    char small[8];
    EXPECT_EQ(-1, SysPath("/usr/local/etc", small, sizeof small));
    EXPECT_STREQ("", small);
    SysRootSet(nullptr);
}

TEST(SysRoot, TestRootGivesEachTestItsOwnFolder)
{
    std::string first;
    {
        TestRoot root;
        first = root.dir();
        root.writeFile("/usr/local/etc/controller/x.config", "a = 1\n");
        EXPECT_EQ("a = 1\n", root.readFile("/usr/local/etc/controller/x.config"));
        EXPECT_EQ(first + "/usr/local/etc/controller/x.config",
                  SysPath("/usr/local/etc/controller/x.config"));
    }
    struct stat st;
    EXPECT_NE(0, stat(first.c_str(), &st));
}

namespace {
std::atomic<int> g_ran{0};
std::atomic<int> g_sawRealtime{-1};
std::atomic<int> g_sawNice{100};
void *markBody(void *)
{
    g_sawRealtime = SysThreadIsRealtime();
    errno = 0;
    g_sawNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    g_ran = 1;
    return nullptr;
}
}  // namespace

TEST(SysThread, StartsEvenWhereRealtimeSchedulingIsRefused)
{
    pthread_t tid;
    // A priority and a CPU that may both be refused here: the thread still runs.
    ASSERT_EQ(0, SysThreadCreate(&tid, "test_rt", 1000, 80, 0, markBody, nullptr));
    pthread_join(tid, nullptr);
    EXPECT_EQ(1, g_ran.load());
#ifdef ROBOT_THREAD_CHECKED
    EXPECT_EQ(0, g_sawRealtime.load());  // the thread checker's build asks for no real-time priority
    // but a larger share of the CPU, where the process may raise it.
    if (geteuid() == 0) EXPECT_EQ(-16, g_sawNice.load());
#else
    EXPECT_EQ(1, g_sawRealtime.load());
#endif

    g_ran = 0;
    ASSERT_EQ(0, SysThreadCreate(&tid, "test_plain", 0, 0, 0, markBody, nullptr));
    pthread_join(tid, nullptr);
    EXPECT_EQ(1, g_ran.load());
    EXPECT_EQ(0, g_sawRealtime.load());
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), g_sawNice.load());  // an ordinary thread keeps its weight
}

namespace {
void *affinityBody(void *out)
{
    sched_getaffinity(0, sizeof(cpu_set_t), static_cast<cpu_set_t *>(out));
    return nullptr;
}
}  // namespace

// A CPU number counts within the CPUs the process started on: under a test
// launcher or taskset that gave it a window, CPU 0 and the last are the
// window's own, and one past the window is not pinned at all.
TEST(SysThread, CpuNumbersCountWithinTheProcessCpus)
{
    cpu_set_t start;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof start, &start));
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &start)) cpus.push_back(i);
    ASSERT_FALSE(cpus.empty());
    const struct {
        int number;
        int expectedCpu;  // -1: left on every start CPU
    } cases[] = {{0, cpus.front()}, {(int)cpus.size() - 1, cpus.back()}, {(int)cpus.size(), -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        cpu_set_t seen;
        CPU_ZERO(&seen);
        pthread_t tid;
        ASSERT_EQ(0, SysThreadCreate(&tid, "test_cpu", c.number, 0, 0, affinityBody, &seen));
        pthread_join(tid, nullptr);
        if (c.expectedCpu < 0) {
            EXPECT_TRUE(CPU_EQUAL(&seen, &start));
        } else {
            EXPECT_EQ(1, CPU_COUNT(&seen));
            EXPECT_TRUE(CPU_ISSET(c.expectedCpu, &seen));
        }
    }
}

// A thread that has not begun to run within the bound is named with its CPU
// and priority, on stderr and in the log, and its creator waits on until it
// runs; one that starts in time says nothing.
TEST(SysThread, ALateStartIsNamedAndWaitedFor)
{
    TestRoot root;
    LogModuleResetForTest(0);
    const struct {
        int postAfterMs;  // -1: posted before the wait
        int cpu, priority;
        int warned;
        const char *text;
    } cases[] = {
        {-1, 2, 80, 0, nullptr},
        {300, 2, 80, 1, "thread late has not started within 50 ms (CPU 2, priority 80); still waiting for it"},
        {300, -1, 0, 1, "thread late has not started within 50 ms (any CPU, priority 0); still waiting for it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.postAfterMs);
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog"));
        sem_t started;
        sem_init(&started, 0, 0);
        std::atomic<bool> posted{false};
        std::thread poster;
        if (c.postAfterMs < 0) {
            posted = true;
            sem_post(&started);
        } else {
            poster = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.postAfterMs));
                posted = true;
                sem_post(&started);
            });
        }
        testing::internal::CaptureStderr();
        const int warned = SysThreadAwaitStart(&started, "late", c.cpu, c.priority, 50);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(posted.load());  // the wait lasted until the thread ran
        if (poster.joinable()) poster.join();
        sem_destroy(&started);
        EXPECT_EQ(c.warned, warned);
        LogWriterCycle();
        std::string log;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog"), ec))
            log += root.readFile("/usr/local/etc/controller/rblog/" + e.path().filename().string());
        if (c.text == nullptr) {
            EXPECT_EQ("", err);
            EXPECT_EQ(std::string::npos, log.find("has not started"));
        } else {
            EXPECT_EQ(std::string(c.text) + "\n", err);
            EXPECT_NE(std::string::npos, log.find(std::string("WARN ") + c.text)) << log;
        }
        LogModuleResetForTest(0);
        std::filesystem::remove_all(root.path("/usr/local/etc/controller/rblog"));
    }
    LogModuleResetForTest(1);
}

TEST(SysThread, CycleSleepKeepsAnAbsoluteGridAndRestartsAfterAnOverrun)
{
    struct timespec next;
    SysCycleStart(&next);
    for (int i = 0; i < 5; ++i) {
        struct timespec prev = next;
        if (SysCycleSleep(&next, 1000000L) == 0) {
            // On time: the wake-up lies exactly one period after the last one.
            long long ns = (long long)(next.tv_sec - prev.tv_sec) * 1000000000LL + (next.tv_nsec - prev.tv_nsec);
            EXPECT_EQ(1000000LL, ns);
        }
    }

    next.tv_sec -= 1;  // a second behind the grid
    EXPECT_EQ(1, SysCycleSleep(&next, 1000000L));
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    EXPECT_LE(now.tv_sec - next.tv_sec, 1);  // restarted from now, not a burst of old cycles
}
