/*
 * Checks thread creation, joining, sleeping, thread data and one-time initialisation of gftd.h.
 * The fixture replaces the wait routine of gftm.h with a recorder, so requested waits return at
 * once and land in g_waits. The tests then read that list to see how long the code meant to sleep,
 * or that a refused call did not sleep.
 */
#include "plcsrv/framework/gftd.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <vector>

#include "plcsrv/framework/gftm.h"

namespace {

struct Wait {
    int poll;
    long seconds, nanoseconds;
};
std::vector<Wait> g_waits;

int record_wait(int poll, long seconds, long nanoseconds)
{
    g_waits.push_back({poll, seconds, nanoseconds});
    return 0;
}

class PlcThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_waits.clear();
        GFTM_set_wait_routine(record_wait);
    }
    void TearDown() override { GFTM_set_wait_routine(nullptr); }
};

int g_ran;
void *mark(void *arg)
{
    __atomic_store_n(&g_ran, 1, __ATOMIC_SEQ_CST);
    return arg;
}

int g_onceRuns;
// Shared by two tests. The refusal test passes it with a null routine, which must not use it up,
// or the count would not reach 1 later.
GFTD_ONCE_TYPE g_once = GFTD_ONCE_INIT;
void count_once() { __atomic_add_fetch(&g_onceRuns, 1, __ATOMIC_SEQ_CST); }
// Packs the result code into the thread's return pointer, so a null pointer after the join means
// 0.
void *call_once(void *) { return (void *)(long)GFTD_once_init(&g_once, count_once); }

}  // namespace

TEST_F(PlcThreads, RefusalsTakeNoSleep)
{
    EXPECT_EQ(GFTD_create(mark, nullptr, nullptr), GFTD_INVALID_PARAM);
    KELM_TID t = GFTD_NO_THREAD;
    EXPECT_EQ(GFTD_create(nullptr, nullptr, &t), GFTD_INVALID_PARAM);
    EXPECT_EQ(t, GFTD_NO_THREAD);
    EXPECT_EQ(GFTD_terminate(GFTD_NO_THREAD), GFTD_INVALID_PARAM);
    EXPECT_EQ(GFTD_wait(GFTD_NO_THREAD), GFTD_INVALID_PARAM);
    EXPECT_TRUE(g_waits.empty());
    EXPECT_EQ(GFTD_create_key(nullptr), GFTD_INVALID_PARAM);
    EXPECT_EQ(GFTD_once_init(nullptr, count_once), GFTD_INVALID_PARAM);
    EXPECT_EQ(GFTD_once_init(&g_once, nullptr), GFTD_INVALID_PARAM);
}

TEST_F(PlcThreads, CreateThenWaitJoins)
{
    KELM_TID t = GFTD_NO_THREAD;
    g_ran = 0;
    ASSERT_EQ(GFTD_create(mark, nullptr, &t), 0);
    EXPECT_EQ(GFTD_wait(t), 0);
    EXPECT_EQ(__atomic_load_n(&g_ran, __ATOMIC_SEQ_CST), 1);
    // Creating and joining a thread asks for a single wait of half a second.
    ASSERT_EQ(g_waits.size(), 1u);
    EXPECT_EQ(g_waits[0].poll, 0);
    EXPECT_EQ(g_waits[0].seconds, 0);
    EXPECT_EQ(g_waits[0].nanoseconds, 500000000L);

    g_waits.clear();
    // 1500 ms is split into 1 s and 500000000 ns.
    GFTD_sleep(1500);
    ASSERT_EQ(g_waits.size(), 1u);
    EXPECT_EQ(g_waits[0].seconds, 1);
    EXPECT_EQ(g_waits[0].nanoseconds, 500000000L);
}

TEST_F(PlcThreads, SpecificDataAndOnce)
{
    KELM_KEY key = -1;
    ASSERT_EQ(GFTD_create_key(&key), 0);
    // Starts as a non-null pointer, so the null read back for an unset key was really written. The
    // call must also leave errno alone.
    void *value = &key;
    errno = 1234;
    EXPECT_EQ(GFTD_get_specific_data(key, &value), 0);
    EXPECT_EQ(errno, 1234);
    EXPECT_EQ(value, nullptr);
    int mine = 0;
    EXPECT_EQ(GFTD_set_specific_data(key, &mine), 0);
    EXPECT_EQ(GFTD_get_specific_data(key, &value), 0);
    EXPECT_EQ(value, &mine);

    pthread_t a, b;
    ASSERT_EQ(pthread_create(&a, nullptr, call_once, nullptr), 0);
    ASSERT_EQ(pthread_create(&b, nullptr, call_once, nullptr), 0);
    void *ra = nullptr, *rb = nullptr;
    pthread_join(a, &ra);
    pthread_join(b, &rb);
    // Both callers get 0, although only one of them ran the routine.
    EXPECT_EQ(ra, nullptr);
    EXPECT_EQ(rb, nullptr);
    EXPECT_EQ(g_onceRuns, 1);
}
