// Wake-up lateness of the motion thread, kept in a fixed histogram.

#include "motionctl/controller/jmcwakelateness.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotioncontroller.h"

JMC_WAKE_LATENESS jmcWakeLateness;

void jmcLatenessReset(void)
{
    memset(&jmcWakeLateness, 0, sizeof jmcWakeLateness);
}

void jmcLatenessRecord(const struct timespec *due, const struct timespec *woke)
{
    int64_t ns = (int64_t)(woke->tv_sec - due->tv_sec) * 1000000000LL + (woke->tv_nsec - due->tv_nsec);
    if (ns < 0) ns = 0;  // the sleep never returns early; guard the index all the same
    int64_t us = ns / 1000;
    if (us >= JMC_LATENESS_BUCKETS) us = JMC_LATENESS_BUCKETS - 1;
    ++jmcWakeLateness.bucket[us];
    ++jmcWakeLateness.wakes;
    if (ns > jmcWakeLateness.maxNs) jmcWakeLateness.maxNs = ns;
}

uint32_t jmcLatenessPercentileUs(double q)
{
    if (jmcWakeLateness.wakes == 0) return 0;
    // The first bucket at which the running count reaches q of all wakes.
    uint64_t need = (uint64_t)ceil(q * (double)jmcWakeLateness.wakes);
    if (need == 0) need = 1;
    uint64_t seen = 0;
    for (uint32_t us = 0; us < JMC_LATENESS_BUCKETS; ++us) {
        seen += jmcWakeLateness.bucket[us];
        if (seen >= need) return us;
    }
    return JMC_LATENESS_BUCKETS - 1;
}

void jmcLatenessLog(void)
{
    Write_Log(LOG_INFO,
              "motion wake-up lateness: wakes %llu p50 %u us p99 %u us p99.9 %u us max %lld us late cycles %lu dropped %lu",
              (unsigned long long)jmcWakeLateness.wakes, jmcLatenessPercentileUs(0.5),
              jmcLatenessPercentileUs(0.99), jmcLatenessPercentileUs(0.999),
              (long long)(jmcWakeLateness.maxNs / 1000), jmcLateCycleCount, jmcDroppedCycleCount);
}
