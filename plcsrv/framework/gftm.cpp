// Time services: stamps, conversions, delay and SIGALRM timers.

#include "plcsrv/framework/gftm.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "plcsrv/framework/kelm.h"

namespace {

// Two ways to wait behind one signature: with pollWait set, a poll without descriptors that can
// only time out, otherwise nanosleep. Both give 0 after the full span and -1 with errno set, so
// GFTM_delay can treat them alike.
int real_wait(int pollWait, long seconds, long nanoseconds)
{
    if (pollWait) {
        // Nanoseconds are cut to whole milliseconds: 1 s and 500000000 ns give 1500, and a rest
        // below 1000000 ns is dropped.
        long ms = seconds * 1000 + nanoseconds / 1000000;
        // The cap matters because poll takes an int and reads a negative timeout as "wait for
        // ever", which a plain cast of a large value could produce.
        int rc = poll(nullptr, 0, ms > INT_MAX ? INT_MAX : (int)ms);
        return rc < 0 ? -1 : 0;
    }
    struct timespec span = {seconds, nanoseconds};
    // The unslept remainder is not asked for, so a sleep that a signal cuts short is not resumed
    // here.
    return nanosleep(&span, nullptr);
}

// Adapts gettimeofday, with its second parameter, to the one-argument GFTM_CLOCK_ROUTINE.
int real_clock(struct timeval *now) { return gettimeofday(now, nullptr); }

// Both pointers are process-wide and never null, because the setters put the real routine in place
// of null; the callers rely on that and call without a check.
GFTM_WAIT_ROUTINE s_wait = real_wait;
GFTM_CLOCK_ROUTINE s_clock = real_clock;

// Has to stay a macro: as a function it would log its own file and line instead of those of the
// refusing call.
#define GFTM_LOG(code, ...) KELM_logging((code), __FILE__, __LINE__, __VA_ARGS__)

// Reads the wall clock; the messages of the clock failure are the caller's.
int read_clock(KELM_timestamp *out, int &err)
{
    struct timeval now;
    // errno is copied at once, before the caller's logging can change it. The output is written
    // only after a successful read.
    if (s_clock(&now) != 0) {
        err = errno;
        return -1;
    }
    out->tm_sec = (KELM_LONG)now.tv_sec;
    out->tm_usec = (KELM_LONG)now.tv_usec;
    return 0;
}

// False when localtime_r cannot express the seconds, for instance when the year does not fit an
// int. Depends on the process's time zone.
bool local_time(KELM_LONG seconds, struct tm *out)
{
    time_t t = (time_t)seconds;
    memset(out, 0, sizeof *out);
    return localtime_r(&t, out) != nullptr;
}

// Every "%" followed by one of the accepted conversions; an empty format is
// accepted, a "%" at its end is not.
bool format_accepted(const char *format)
{
    static const char kAccepted[] = "%AaBbcDdeFGgHhIjklMmnpRrSTtUuVWwXxYyZz";
    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%') continue;
        p++;
        // The end of the text has to be tested before strchr, which would otherwise find the
        // terminator of kAccepted and accept a trailing "%". "%H:%M" and "%%" pass; "%s" and "%-d"
        // are refused.
        if (*p == '\0' || strchr(kAccepted, *p) == nullptr) return false;
    }
    return true;
}

// A kernel timer id is a small non-negative number; it is handed out one
// higher, so that 0 is never a timer.
timer_t timer_of(KELM_TIMER_ID id) { return (timer_t)(intptr_t)(id - 1); }

// Arms the timer to expire once after ms milliseconds; 0 disarms it.
int arm_once(KELM_TIMER_ID id, KELM_INT32 ms)
{
    struct itimerspec spec;
    // The cleared it_interval is what makes the timer fire once instead of repeating.
    memset(&spec, 0, sizeof spec);
    spec.it_value.tv_sec = ms / 1000;
    // The nanosecond field must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns. The flags value 0 in the next call makes the time relative to now.
    spec.it_value.tv_nsec = (long)(ms % 1000) * 1000000L;
    return timer_settime(timer_of(id), 0, &spec, nullptr);
}

int refuse_timer_id()
{
    GFTM_LOG(GFTM_INVALID_PARAM, "timer id is invalid.");
    return GFTM_INVALID_PARAM;
}

}  // namespace

int GFTM_wait(int pollWait, long seconds, long nanoseconds)
{
    return s_wait(pollWait, seconds, nanoseconds);
}

void GFTM_set_wait_routine(GFTM_WAIT_ROUTINE routine)
{
    s_wait = routine != nullptr ? routine : real_wait;
}

void GFTM_set_clock_routine(GFTM_CLOCK_ROUTINE routine)
{
    s_clock = routine != nullptr ? routine : real_clock;
}

int GFTM_get_timestamp(KELM_timestamp *stamp)
{
    if (stamp == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "time_stamp is NULL.");
        return GFTM_INVALID_PARAM;
    }
    // Read into a local first, so that the caller's stamp keeps its old value on each failure
    // path.
    KELM_timestamp now;
    int err = 0;
    if (read_clock(&now, err) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "Get current time failure,errno:%d", err);
        return GFTM_SYSTEM_FAILURE;
    }
    if (now.tm_sec < 0 || now.tm_usec < 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE,
                 "Current time is out of range(may beyond 2038 or return to 1970 ^_^),please "
                 "check current system time.");
        return GFTM_SYSTEM_FAILURE;
    }
    *stamp = now;
    return 0;
}

int GFTM_timestamp_to_standard_time(KELM_timestamp stamp, GFTM_STANDARD_TIME_STRUCT *out)
{
    if (out == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "time_struct is null.");
        return GFTM_INVALID_PARAM;
    }
    if (stamp.tm_sec < 0) {
        GFTM_LOG(GFTM_INVALID_PARAM, "time_stamp is error.");
        return GFTM_INVALID_PARAM;
    }
    struct tm tmv;
    if (!local_time(stamp.tm_sec, &tmv)) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "time_stamp is error.");
        return GFTM_SYSTEM_FAILURE;
    }
    // struct tm counts years from 1900 and months from 0, so both are shifted here; week stays as
    // it comes, with 0 for Sunday.
    out->year = tmv.tm_year + 1900;
    out->month = tmv.tm_mon + 1;
    out->day = tmv.tm_mday;
    out->hour = tmv.tm_hour;
    out->minute = tmv.tm_min;
    out->second = tmv.tm_sec;
    out->week = tmv.tm_wday;
    return 0;
}

int GFTM_time_to_string(KELM_timestamp stamp, char *text)
{
    struct tm tmv;
    // local_time stands last because it fills tmv, which the code below uses, and must run only on
    // seconds that passed the sign check.
    if (text == nullptr || stamp.tm_sec < 0 || stamp.tm_usec < 0 || !local_time(stamp.tm_sec, &tmv)) {
        GFTM_LOG(GFTM_INVALID_PARAM, "Parameter error.");
        return GFTM_INVALID_PARAM;
    }
    // Formatted apart and cut to the caller's 32 bytes, so that a year past
    // 9999 or a microsecond field past 999999 cannot overrun them.
    char date[64] = "";
    strftime(date, sizeof date, "%m/%d/%Y %H:%M:%S", &tmv);
    char whole[128];
    // The microsecond field is shown in two groups: 123456 becomes "+123ms+456us".
    snprintf(whole, sizeof whole, "%s+%03ldms+%03ldus", date, stamp.tm_usec / 1000,
             stamp.tm_usec % 1000);
    // An ordinary text such as "01/02/2024 03:04:05+123ms+456us" has exactly 31 characters, so
    // with the terminator it fills the 32 bytes and nothing is cut.
    const size_t n = strnlen(whole, 31);
    memcpy(text, whole, n);
    text[n] = '\0';
    return 0;
}

int GFTM_format_time(KELM_timestamp stamp, int length, const char *format, char *text)
{
    struct tm tmv;
    if (text == nullptr || length <= 0 || stamp.tm_sec < 0 || stamp.tm_usec < 0 ||
        format == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "Parameter error.");
        return GFTM_INVALID_PARAM;
    }
    if (!format_accepted(format)) {
        GFTM_LOG(GFTM_INVALID_PARAM, "invalid format string.");
        return GFTM_INVALID_PARAM;
    }
    if (!local_time(stamp.tm_sec, &tmv)) {
        GFTM_LOG(GFTM_INVALID_PARAM, "Parameter error.");
        return GFTM_INVALID_PARAM;
    }
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified, so it is
    // made an empty string. The call still reports success: a caller sees a too small length only
    // as empty text.
    if (strftime(text, (size_t)length, format, &tmv) == 0) text[0] = '\0';
    return 0;
}

int GFTM_string_format_time(KELM_timestamp stamp, int length, const char *format, char *text)
{
    return GFTM_format_time(stamp, length, format, text);
}

int GFTM_timestamp_fromseconds(double seconds, KELM_timestamp *dest)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(seconds >= 0.0)) {
        GFTM_LOG(GFTM_INVALID_PARAM, "seconds < 0.");
        return GFTM_INVALID_PARAM;
    }
    if (dest == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "dest_time is null.");
        return GFTM_INVALID_PARAM;
    }
    // Past the range of the seconds field the conversion has no value.
    if (seconds >= 9.2e18) {
        GFTM_LOG(GFTM_INVALID_PARAM, "seconds is out of range.");
        return GFTM_INVALID_PARAM;
    }
    dest->tm_sec = (KELM_LONG)seconds;
    // The fraction is cut, not rounded: 2.5 gives 2 s and 500000 us.
    dest->tm_usec = (KELM_LONG)((seconds - (double)dest->tm_sec) * 1000000.0);
    return 0;
}

int GFTM_timestamp_toseconds(KELM_timestamp stamp, double *seconds)
{
    if (seconds == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "seconds is null.");
        return GFTM_INVALID_PARAM;
    }
    *seconds = (double)stamp.tm_sec + (double)stamp.tm_usec / 1000000.0;
    return 0;
}

int GFTM_timestamp_add(KELM_timestamp first, KELM_timestamp second, KELM_timestamp *dest)
{
    if (dest == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "dest is null.");
        return GFTM_INVALID_PARAM;
    }
    // 32-bit sums with wrap-around, as the stamps' fields were once 32 bits.
    int32_t sec = (int32_t)((uint32_t)first.tm_sec + (uint32_t)second.tm_sec);
    int32_t usec = (int32_t)((uint32_t)first.tm_usec + (uint32_t)second.tm_usec);
    // Must be noted before the carry: a seconds sum that wrapped to -1 would become 0 with the
    // carry and look valid.
    bool overflow = sec < 0;
    // One subtraction is enough as long as both inputs hold less than a million microseconds. 1 s
    // 700000 us plus 2 s 600000 us gives 3 s 1300000 us, then 4 s 300000 us.
    if (usec > 999999) {
        usec -= 1000000;
        sec = (int32_t)((uint32_t)sec + 1u);
    }
    // The second test catches the case where the carry itself wraps, from 2147483647 to a negative
    // number.
    if (overflow || sec < 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "the des is overflow.");
        return GFTM_SYSTEM_FAILURE;
    }
    dest->tm_sec = sec;
    dest->tm_usec = usec;
    return 0;
}

int GFTM_timeinterval_start(KELM_timestamp *start)
{
    if (start == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "parameter is NULL.");
        return GFTM_INVALID_PARAM;
    }
    int err = 0;
    // Unlike GFTM_get_timestamp, this does not check the sign of the time read.
    if (read_clock(start, err) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "Get current time failure,errno:%d", err);
        return GFTM_SYSTEM_FAILURE;
    }
    return 0;
}

int GFTM_timeinterval_elapsed(KELM_timestamp start, KELM_timestamp *duration)
{
    if (duration == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "duration_time parameter is NULL.");
        return GFTM_INVALID_PARAM;
    }
    KELM_timestamp now;
    int err = 0;
    if (read_clock(&now, err) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "Get current time failure,errno:%d", err);
        return GFTM_SYSTEM_FAILURE;
    }
    // Borrows one second when the microseconds would go negative: from 10 s 900000 us to 12 s
    // 100000 us, now becomes 11 s 1100000 us and the result is 1 s 200000 us. Since the wall clock
    // is read, a clock change in between is counted in.
    if (now.tm_usec < start.tm_usec) {
        now.tm_usec += 1000000;
        now.tm_sec -= 1;
    }
    duration->tm_sec = now.tm_sec - start.tm_sec;
    duration->tm_usec = now.tm_usec - start.tm_usec;
    return 0;
}

int GFTM_delay(unsigned int milliseconds)
{
    if (milliseconds > GFTM_DELAY_MAX) {
        GFTM_LOG(GFTM_INVALID_PARAM, "delay period is out of range.");
        return GFTM_INVALID_PARAM;
    }
    long pollMs = milliseconds;
    if (milliseconds >= 30000) {
        // The result is ignored on purpose of flow: a signal that ends this sleep does not end the
        // delay, and the part below one second is still polled. 45250 ms is 45 s slept and 250 ms
        // polled; 29999 ms is a single poll.
        GFTM_wait(0, (long)(milliseconds / 1000), 0);
        pollMs = milliseconds % 1000;
    }
    if (GFTM_wait(1, pollMs / 1000, (pollMs % 1000) * 1000000L) != 0) {
        // Saved before the logging call, which makes system calls of its own.
        int err = errno;
        if (err == EINTR) {
            GFTM_LOG(0, "poll syscall error interrupt by a signal.");
            return 0;
        }
        GFTM_LOG(GFTM_INVALID_PARAM, "poll syscall error, and errno = %d.", err);
        return GFTM_INVALID_PARAM;
    }
    return 0;
}

int GFTM_get_clock_ticks(KELM_LONG *ticks)
{
    if (ticks == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "parameter pointer is NULL.");
        return GFTM_INVALID_PARAM;
    }
    // sysconf may return -1 without touching errno, so it is cleared to keep a stale value out of
    // the log.
    errno = 0;
    long rate = sysconf(_SC_CLK_TCK);
    if (rate == -1) {
        *ticks = -1;
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "Failure to determine clock ticks per second,errno:%d", errno);
        return GFTM_SYSTEM_FAILURE;
    }
    *ticks = rate;
    return 0;
}

int GFTM_create_timer(KELM_TIMER_ID *id)
{
    if (id == nullptr) {
        GFTM_LOG(GFTM_INVALID_PARAM, "timer id is NULL.");
        return GFTM_INVALID_PARAM;
    }
    struct sigevent ev;
    memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGALRM;
    timer_t t;
    if (timer_create(CLOCK_REALTIME, &ev, &t) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "Create timer failure,errno=%d", errno);
        return GFTM_SYSTEM_FAILURE;
    }
    intptr_t raw = (intptr_t)t;
    // The id handed out is raw + 1 and must fit 32 bits, so INT32_MAX itself is refused too.
    if (raw < 0 || raw >= INT32_MAX) {
        // The kernel timer already exists here and would stay allocated, as the caller gets no id
        // to delete it with. No system call failed, hence the fixed EOVERFLOW in the message.
        timer_delete(t);
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "Create timer failure,errno=%d", EOVERFLOW);
        return GFTM_SYSTEM_FAILURE;
    }
    *id = (KELM_TIMER_ID)(raw + 1);
    return 0;
}

int GFTM_timer_start(KELM_TIMER_ID id, KELM_INT32 period, TIMERFUNCPTR routine, void *parameter)
{
    (void)parameter;
    if (id <= 0) return refuse_timer_id();
    // A period of 0 is accepted: the handler is installed, but the timer is left disarmed.
    if (routine == nullptr || period < 0) {
        GFTM_LOG(GFTM_INVALID_PARAM, "routine is null or period < 0.");
        return GFTM_INVALID_PARAM;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // The handler belongs to the process, not to the timer: the routine of the latest start serves
    // every timer that raises SIGALRM.
    sa.sa_handler = routine;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART a signal interrupts blocking calls, which is how a running GFTM_delay can
    // end early.
    sa.sa_flags = 0;
    // Has to come before arming, because the default action of SIGALRM ends the process.
    if (sigaction(SIGALRM, &sa, nullptr) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "install SIGALRM failure.");
        return GFTM_SYSTEM_FAILURE;
    }
    if (arm_once(id, period) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "start timer failure,errno=%d", errno);
        return GFTM_SYSTEM_FAILURE;
    }
    return 0;
}

// Disarms without deleting: the id can be started again, and the SIGALRM handler stays installed.
int GFTM_timer_cancel(KELM_TIMER_ID id)
{
    if (id <= 0) return refuse_timer_id();
    if (arm_once(id, 0) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "cancel timer failure,errno=%d", errno);
        return GFTM_SYSTEM_FAILURE;
    }
    return 0;
}

// The id must not be used afterwards, since the kernel may give the same number to a later timer.
int GFTM_timer_delete(KELM_TIMER_ID id)
{
    if (id <= 0) return refuse_timer_id();
    if (timer_delete(timer_of(id)) != 0) {
        GFTM_LOG(GFTM_SYSTEM_FAILURE, "timer deleate failure,errno:%d", errno);
        return GFTM_SYSTEM_FAILURE;
    }
    return 0;
}
