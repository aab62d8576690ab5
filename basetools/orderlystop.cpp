// A one-shot timer that sends the process its termination signal: the stop
// then runs exactly as one from outside does.

#include "basetools/orderlystop.h"

#include <signal.h>
#include <time.h>

int OrderlyStopAfter(int delayMs)
{
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGTERM;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) return -1;
    struct itimerspec when = {};
    when.it_value.tv_sec = delayMs / 1000;
    when.it_value.tv_nsec = (long)(delayMs % 1000) * 1000000L;
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // 0 disarms
    if (timer_settime(timer, 0, &when, nullptr) != 0) {
        timer_delete(timer);
        return -1;
    }
    return 0;  // the timer ends with the process
}
