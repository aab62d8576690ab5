#ifndef CMDIFACE_TASKMODULES_JTCCLOCKCOUNT_H
#define CMDIFACE_TASKMODULES_JTCCLOCKCOUNT_H

// Task-cycle clock: a counter raised once per 10 ms task cycle.

// Sets the counter; 0.
int SetClockCount(int count);
// The counter now.
int GetClockCount(void);
// Sleeps in 1 ms steps until the counter is at least count.
void WaitClockCount(int count);

#endif
