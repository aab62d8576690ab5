#ifndef PLCSRV_FRAMEWORK_GFTM_H
#define PLCSRV_FRAMEWORK_GFTM_H

// Time services of the PLC library's framework: wall-clock stamps, their
// arithmetic and local-time texts, a millisecond delay, the clock-tick rate,
// interval measurement and one-shot SIGALRM timers. Every refusal is also
// written to the event log.

#include <sys/time.h>

#include "plcsrv/framework/kelm_type.h"

#define GFTM_SYSTEM_FAILURE 0x47460700  // a system call failed, or a time is out of range
#define GFTM_INVALID_PARAM 0x47460701   // null pointer, value out of range, bad format
#define GFTM_DELAY_MAX 86400000U        // milliseconds (one day)

// Runs as the process's SIGALRM handler.
typedef void (*TIMERFUNCPTR)(int signalNumber);

int GFTM_get_timestamp(KELM_timestamp *stamp);
// Local time of the stamp's seconds (the microseconds are not used).
int GFTM_timestamp_to_standard_time(KELM_timestamp stamp, GFTM_STANDARD_TIME_STRUCT *out);
// "%m/%d/%Y %H:%M:%S+%03dms+%03dus" local time; text holds 32 bytes.
int GFTM_time_to_string(KELM_timestamp stamp, char *text);
// strftime of the local time into at most length bytes; only the
// conversions the framework accepts.
int GFTM_format_time(KELM_timestamp stamp, int length, const char *format, char *text);
int GFTM_string_format_time(KELM_timestamp stamp, int length, const char *format, char *text);
int GFTM_timestamp_fromseconds(double seconds, KELM_timestamp *dest);
int GFTM_timestamp_toseconds(KELM_timestamp stamp, double *seconds);
// Sum with 32-bit seconds; a negative seconds sum is an overflow.
int GFTM_timestamp_add(KELM_timestamp first, KELM_timestamp second, KELM_timestamp *dest);

int GFTM_timeinterval_start(KELM_timestamp *start);
int GFTM_timeinterval_elapsed(KELM_timestamp start, KELM_timestamp *duration);

// Waits up to GFTM_DELAY_MAX ms: from 30000 on, the whole seconds are slept
// and the rest polled; below, one poll. A signal ends it early (success).
int GFTM_delay(unsigned int milliseconds);
int GFTM_get_clock_ticks(KELM_LONG *ticks);

int GFTM_create_timer(KELM_TIMER_ID *id);
// Installs routine as the SIGALRM handler and arms the timer once after
// period ms. The parameter is not used.
int GFTM_timer_start(KELM_TIMER_ID id, KELM_INT32 period, TIMERFUNCPTR routine, void *parameter);
int GFTM_timer_cancel(KELM_TIMER_ID id);
int GFTM_timer_delete(KELM_TIMER_ID id);

// The one wait of GFTM_delay and GFTD_sleep: a sleep (poll 0) or a poll on
// no descriptors (poll 1) of seconds and nanoseconds. Returns 0, or -1 with
// errno set (EINTR: ended by a signal).
typedef int (*GFTM_WAIT_ROUTINE)(int poll, long seconds, long nanoseconds);
int GFTM_wait(int poll, long seconds, long nanoseconds);
// The wall-clock read of the stamps: 0, or -1 with errno set.
typedef int (*GFTM_CLOCK_ROUTINE)(struct timeval *now);

// Test seams: replace the wait and the clock read; null puts back the real ones.
void GFTM_set_wait_routine(GFTM_WAIT_ROUTINE routine);
void GFTM_set_clock_routine(GFTM_CLOCK_ROUTINE routine);

#endif
