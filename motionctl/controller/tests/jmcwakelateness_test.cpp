// The motion thread's wake-up lateness record and its percentiles.

#include <gtest/gtest.h>

#include "motionctl/controller/jmcwakelateness.h"

namespace {

struct timespec At(long long ns)
{
    struct timespec t;
    t.tv_sec = (time_t)(ns / 1000000000LL);
    t.tv_nsec = (long)(ns % 1000000000LL);
    return t;
}

// Records one wake `lateNs` after a due time just below a second boundary,
// so that the difference crosses tv_sec.
void Wake(long long lateNs)
{
    const long long due = 5LL * 1000000000LL - 300;
    const struct timespec d = At(due), w = At(due + lateNs);
    jmcLatenessRecord(&d, &w);
}

TEST(WakeLateness, BucketsPercentilesAndMaximum)
{
    jmcLatenessReset();
    EXPECT_EQ(0u, jmcLatenessPercentileUs(0.5));
    // 998 wakes at 3.9 us, one at 250 us, one far beyond the last bucket.
    for (int i = 0; i < 998; ++i) Wake(3900);
    Wake(250000);
    Wake(20000000);
    EXPECT_EQ(1000u, jmcWakeLateness.wakes);
    EXPECT_EQ(998u, jmcWakeLateness.bucket[3]);
    EXPECT_EQ(1u, jmcWakeLateness.bucket[250]);
    EXPECT_EQ(1u, jmcWakeLateness.bucket[JMC_LATENESS_BUCKETS - 1]);
    EXPECT_EQ(20000000, jmcWakeLateness.maxNs);
    EXPECT_EQ(3u, jmcLatenessPercentileUs(0.5));
    EXPECT_EQ(3u, jmcLatenessPercentileUs(0.998));
    EXPECT_EQ(250u, jmcLatenessPercentileUs(0.999));
    EXPECT_EQ((uint32_t)JMC_LATENESS_BUCKETS - 1, jmcLatenessPercentileUs(1.0));
}

TEST(WakeLateness, AClockBehindTheDueTimeCountsAsOnTime)
{
    jmcLatenessReset();
    Wake(-2000);
    EXPECT_EQ(1u, jmcWakeLateness.bucket[0]);
    EXPECT_EQ(0, jmcWakeLateness.maxNs);
}

}  // namespace
