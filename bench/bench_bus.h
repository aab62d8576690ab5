#ifndef BENCH_BENCH_BUS_H
#define BENCH_BENCH_BUS_H
// The simulated bus stepped by hand in the benchmarks: one call is one 1 ms
// cycle on a wake time that advances without sleeping.

#include <time.h>

#include "ecathal/jecatbasic/jecatio.h"

inline struct timespec g_busWake = {};

inline void busStep()
{
    g_busWake.tv_nsec += 1000000;
    if (g_busWake.tv_nsec >= 1000000000) {
        g_busWake.tv_nsec -= 1000000000;
        ++g_busWake.tv_sec;
    }
    jecatCycleRun(&g_busWake);
}

#endif
