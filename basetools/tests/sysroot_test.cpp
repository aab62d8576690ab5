#include <gtest/gtest.h>
#include <string.h>

#include <atomic>

#include "basetools/sysroot.h"
#include "basetools/systhread.h"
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
void *markBody(void *)
{
    g_sawRealtime = SysThreadIsRealtime();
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
    EXPECT_EQ(1, g_sawRealtime.load());

    g_ran = 0;
    ASSERT_EQ(0, SysThreadCreate(&tid, "test_plain", 0, 0, 0, markBody, nullptr));
    pthread_join(tid, nullptr);
    EXPECT_EQ(1, g_ran.load());
    EXPECT_EQ(0, g_sawRealtime.load());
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
