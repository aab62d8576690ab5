#ifndef MOTIONCTL_CONTROLLER_JMCWAKELATENESS_H
#define MOTIONCTL_CONTROLLER_JMCWAKELATENESS_H

// How late the motion thread wakes against its absolute 1 ms grid: a
// histogram of 1 us buckets that the thread fills after each sleep (no
// allocation, no lock, no system call) and that is read once the thread has
// been joined.

#include <stdint.h>
#include <time.h>

#define JMC_LATENESS_BUCKETS 10000  // 0..9999 us; the last bucket holds all later wakes

typedef struct {
    uint32_t bucket[JMC_LATENESS_BUCKETS];  // wakes per whole microsecond of lateness
    uint64_t wakes;
    int64_t maxNs;  // latest wake seen, exact
} JMC_WAKE_LATENESS;

extern JMC_WAKE_LATENESS jmcWakeLateness;

void jmcLatenessReset(void);
// One wake: `due` the grid time asked for, `woke` the clock read after it.
void jmcLatenessRecord(const struct timespec *due, const struct timespec *woke);
// Lateness in whole microseconds below which the fraction q (0..1] of the
// wakes fall, as a histogram of 1 us buckets gives it; 0 with no wakes.
uint32_t jmcLatenessPercentileUs(double q);
// One log line with the wakes, p50, p99, p99.9 and the maximum.
void jmcLatenessLog(void);

#endif
