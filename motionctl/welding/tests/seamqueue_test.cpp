// The weld-track queue: its ring arithmetic and the look-ahead reads, and a
// command thread clearing and taking while the motion thread appends.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <type_traits>

#include "basetools/sharedword.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

// The record to fill first, then the place after the head.
static_assert(std::is_same<decltype(&jmcWtqReadAtN), int (*)(WELDTRACK_REQUEST *, int)>::value,
              "jmcWtqReadAtN(wr, n)");

WELDTRACK_REQUEST Point(double x)
{
    WELDTRACK_REQUEST wr;
    unitTrsf(&wr.weldGoalPos);
    wr.weldGoalPos.p = VECT{x, 0, 0};
    return wr;
}

void Fill(int n)
{
    for (int i = 0; i < n; ++i) ASSERT_EQ(0, jmcWtqAddToTail(Point(i)));
}

class SeamQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EXPECT_EQ(1, jmcWtqInit());
        mcb.weldControl.laserSensorPeriod = 20;
    }
    void TearDown() override { jmcWtqClear(); }
};

TEST_F(SeamQueueTest, FullAtOneFreeSlotAndClearEmptiesIt)
{
    Fill(65534);
    EXPECT_EQ(0, jmcWeldTrackingQueueIsFull());
    ASSERT_EQ(0, jmcWtqAddToTail(Point(65534)));
    EXPECT_EQ(1, jmcWtqIsFull());
    EXPECT_EQ(1, jmcWeldTrackingQueueIsFull());
    EXPECT_EQ(65535, jmcWtqLength());
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, jmcWtqAddToTail(Point(-1)));
    EXPECT_EQ("The cmd queue is full!!!\n", testing::internal::GetCapturedStdout());
    WELDTRACK_REQUEST wr;
    ASSERT_EQ(0, jmcWtqReadAtN(&wr, 65534));
    EXPECT_EQ(65534, wr.weldGoalPos.p.x);  // the refused point was not stored
    EXPECT_EQ(1, jmcWtqClear());
    EXPECT_EQ(1, jmcWtqIsEmpty());
    EXPECT_EQ(0, jmcWeldTrackingQueueIsFull());
    EXPECT_EQ(0, jmcWtqLength());
    EXPECT_EQ(-1, jmcWtqGetAtHead(&wr));
}

TEST_F(SeamQueueTest, IndicesWrapPastTheEndOfTheSlots)
{
    wtq.head = wtq.tail = 65530;
    Fill(10);
    EXPECT_EQ(4, wtq.tail);
    EXPECT_EQ(10, jmcWtqLength());
    WELDTRACK_REQUEST wr;
    ASSERT_EQ(0, jmcWtqReadAtN(&wr, 8));  // slot 2
    EXPECT_EQ(8, wr.weldGoalPos.p.x);
    EXPECT_EQ(&wtq.wq[2].weldGoalPos.p.x, &wtq.wq[(65530 + 8) & 0xFFFF].weldGoalPos.p.x);
    ASSERT_EQ(0, jmcWtqGetAtN(&wr, 7));
    EXPECT_EQ(7, wr.weldGoalPos.p.x);
    EXPECT_EQ(2, jmcWtqLength());
}

// n against a queue of 10: taken or looked at, what remains.
struct AtNCase {
    bool take;
    int n;
    int ret;
    double x;
    int left;
};

TEST_F(SeamQueueTest, EntriesByPosition)
{
    const AtNCase cases[] = {
        {true, 0, 0, 0, 9},   {true, 3, 0, 3, 6},    {true, 9, 0, 9, 0},    {true, 10, -1, -7, 10},
        {false, 0, 0, 0, 10}, {false, 9, 0, 9, 10}, {false, 10, -1, -7, 10}, {false, -1, -1, -7, 10},
    };
    for (const AtNCase &c : cases) {
        jmcWtqClear();
        Fill(10);
        WELDTRACK_REQUEST wr = Point(-7);
        const int ret = c.take ? jmcWtqGetAtN(&wr, c.n) : jmcWtqReadAtN(&wr, c.n);
        EXPECT_EQ(c.ret, ret) << c.take << " " << c.n;
        EXPECT_EQ(c.x, wr.weldGoalPos.p.x) << c.take << " " << c.n;
        EXPECT_EQ(c.left, jmcWtqLength()) << c.take << " " << c.n;
    }
}

// Sensor period and queue length: the look-ahead entry, or -1 (output kept)
// unless more than k are queued.
struct AheadCase {
    int period;
    int queued;
    int ret;
    double x;
};

TEST_F(SeamQueueTest, LookAheadOfHalfASecondOfReadings)
{
    const AheadCase cases[] = {
        {20, 26, 0, 25}, {20, 25, -1, -7}, {0, 1, 0, 0}, {0, 0, -1, -7}, {1, 501, 0, 500}, {1, 500, -1, -7},
        {10, 60, 0, 50}, {600, 3, 0, 0},
    };
    for (const AheadCase &c : cases) {
        jmcWtqClear();
        Fill(c.queued);
        mcb.weldControl.laserSensorPeriod = c.period;
        WELDTRACK_REQUEST wr = Point(-7);
        EXPECT_EQ(c.ret, jmcWtqReadAtHead(&wr)) << c.period << " " << c.queued;
        EXPECT_EQ(c.x, wr.weldGoalPos.p.x) << c.period << " " << c.queued;
        EXPECT_EQ(c.queued, jmcWtqLength());
    }
}

// The motion thread appends point after point while a command thread clears
// and takes: an entry taken after a clear was appended after it.
TEST_F(SeamQueueTest, NoEntryTakenAfterAClearPredatesIt)
{
    std::atomic<long> appended{0};
    std::atomic<bool> done{false};
    std::atomic<long> stale{0}, taken{0};
    std::thread command([&] {
        while (!done.load()) {
            const long before = appended.load();
            jmcWtqClear();
            WELDTRACK_REQUEST wr;
            for (int i = 0; i < 3; ++i) {
                if (jmcWtqGetAtHead(&wr) != 0) continue;
                ++taken;
                if (wr.weldGoalPos.p.x < before) ++stale;
            }
        }
    });
    testing::internal::CaptureStdout();  // a starved taker lets the ring fill
    // On a loaded machine the command thread may not run at all within the
    // first appends: they go on, within a bound, until it has taken one.
    for (long n = 0; n < 400000 || (taken.load() == 0 && n < 400000000); ++n) {
        jmcWtqAddToTail(Point((double)n));
        appended.store(n + 1);
        WELDTRACK_REQUEST wr;
        if (n % 7 == 0) jmcWtqGetAtHead(&wr);
    }
    done.store(true);
    command.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, stale.load());
    EXPECT_GT(taken.load(), 0);
    EXPECT_LE(jmcWtqLength(), 65535);
}

}  // namespace
