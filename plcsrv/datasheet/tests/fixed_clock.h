#ifndef PLCSRV_DATASHEET_TESTS_FIXED_CLOCK_H
#define PLCSRV_DATASHEET_TESTS_FIXED_CLOCK_H

// The wall clock of the library fixed at one instant, read in UTC, and the
// log queue emptied, while the object lives.

#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/framework/gftm.h"

class FixedClock {
public:
    // Tuesday 2024-03-05 09:05:12 UTC.
    static const time_t DEFAULT_SECONDS = 1709629512;

    explicit FixedClock(time_t seconds = DEFAULT_SECONDS)
    {
        seconds_ = seconds;
        setenv("TZ", "UTC", 1);
        tzset();
        GFTM_set_clock_routine(&FixedClock::read);
        drainLog();
    }
    ~FixedClock()
    {
        drainLog();
        GFTM_set_clock_routine(nullptr);
    }
    static void drainLog()
    {
        while (!RL_charLogData.is_empty())
            RL_LogPop();
    }

private:
    static int read(struct timeval *now)
    {
        now->tv_sec = seconds_;
        now->tv_usec = 250000;
        return 0;
    }
    static time_t seconds_;
};

inline time_t FixedClock::seconds_ = FixedClock::DEFAULT_SECONDS;

#endif
