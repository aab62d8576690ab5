/*
 * Checks the time conversions, formatting, clock reads, delays and timers of gftm.h. The fixture
 * pins the time zone, and tests put a fixed or failing clock and a recording wait routine in
 * place, which TearDown takes out again. Output variables often start with marker values such as
 * -9 or "untouched", so a refused call can be seen to leave them as they were. The timer test is
 * different: it uses real time and a real SIGALRM.
 */
#include "plcsrv/framework/gftm.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "work_folder.h"

namespace {

// Local time in UTC for every case.
class PlcTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // The C library picks up the changed TZ here; expected texts such as 08:05:38 depend on
        // it.
        tzset();
    }
    void TearDown() override
    {
        GFTM_set_wait_routine(nullptr);
        GFTM_set_clock_routine(nullptr);
    }
};

struct Wait {
    int poll;
    long seconds, nanoseconds;
};
std::vector<Wait> g_waits;
// What record_wait reports back. Both values persist between calls, so a test sets them before it
// relies on them.
int g_waitResult;
int g_waitErrno;

int record_wait(int poll, long seconds, long nanoseconds)
{
    g_waits.push_back({poll, seconds, nanoseconds});
    // Set after push_back, whose allocation could change errno.
    errno = g_waitErrno;
    return g_waitResult;
}

struct timeval g_now;
int fixed_clock(struct timeval *now)
{
    *now = g_now;
    return 0;
}
int failing_clock(struct timeval *)
{
    // Leaves the caller's timeval unwritten, so a reader that ignored the -1 would use garbage.
    errno = EPERM;
    return -1;
}

KELM_timestamp stamp(long sec, long usec)
{
    KELM_timestamp s;
    s.tm_sec = sec;
    s.tm_usec = usec;
    return s;
}

}  // namespace

TEST_F(PlcTime, ConversionsTable)
{
    char text[32];
    // The microseconds are printed in two groups: 123456 becomes 123ms and 456us.
    EXPECT_EQ(GFTM_time_to_string(stamp(1797235538, 123456), text), 0);
    EXPECT_STREQ(text, "12/14/2026 08:05:38+123ms+456us");
    EXPECT_EQ(GFTM_time_to_string(stamp(0, 5), text), 0);
    EXPECT_STREQ(text, "01/01/1970 00:00:00+000ms+005us");
    EXPECT_EQ(GFTM_time_to_string(stamp(0, -1), text), GFTM_INVALID_PARAM);
    EXPECT_EQ(GFTM_time_to_string(stamp(0, 0), nullptr), GFTM_INVALID_PARAM);

    KELM_timestamp sum = stamp(-9, -9);
    // 700000 + 400000 = 1100000 microseconds, so one second is carried: 10 + 5 + 1 = 16 and 100000
    // remain.
    EXPECT_EQ(GFTM_timestamp_add(stamp(10, 700000), stamp(5, 400000), &sum), 0);
    EXPECT_EQ(sum.tm_sec, 16);
    EXPECT_EQ(sum.tm_usec, 100000);
    sum = stamp(-9, -9);
    // 4000000000 seconds do not fit the 32-bit range, and the result keeps its markers.
    EXPECT_EQ(GFTM_timestamp_add(stamp(2000000000, 0), stamp(2000000000, 0), &sum),
              GFTM_SYSTEM_FAILURE);
    EXPECT_EQ(sum.tm_sec, -9);
    // The seconds alone still fit; the carry from 600000 + 600000 takes them past 2147483647.
    EXPECT_EQ(GFTM_timestamp_add(stamp(2147483647, 600000), stamp(0, 600000), &sum),
              GFTM_SYSTEM_FAILURE);
    EXPECT_EQ(GFTM_timestamp_add(stamp(0, 0), stamp(0, 0), nullptr), GFTM_INVALID_PARAM);

    KELM_timestamp from = stamp(-9, -9);
    EXPECT_EQ(GFTM_timestamp_fromseconds(1.75, &from), 0);
    EXPECT_EQ(from.tm_sec, 1);
    EXPECT_EQ(from.tm_usec, 750000);
    EXPECT_EQ(GFTM_timestamp_fromseconds(-0.5, nullptr), GFTM_INVALID_PARAM);
    EXPECT_EQ(GFTM_timestamp_fromseconds(0.5, nullptr), GFTM_INVALID_PARAM);
    double secs = 0;
    EXPECT_EQ(GFTM_timestamp_toseconds(stamp(3, 250000), &secs), 0);
    EXPECT_DOUBLE_EQ(secs, 3.25);
    EXPECT_EQ(GFTM_timestamp_toseconds(stamp(3, 0), nullptr), GFTM_INVALID_PARAM);

    // 2026-12-13 is a Sunday.
    GFTM_STANDARD_TIME_STRUCT st;
    // The fill gives fields that are not written a value that matches none of the expected ones.
    memset(&st, 0x7F, sizeof st);
    // 1797120000 is midnight, 20800 whole days of 86400 seconds, and 3661 adds 1 hour, 1 minute
    // and 1 second. week counts from Sunday as 0.
    EXPECT_EQ(GFTM_timestamp_to_standard_time(stamp(1797120000 + 3661, 999), &st), 0);
    EXPECT_EQ(st.year, 2026);
    EXPECT_EQ(st.month, 12);
    EXPECT_EQ(st.day, 13);
    EXPECT_EQ(st.hour, 1);
    EXPECT_EQ(st.minute, 1);
    EXPECT_EQ(st.second, 1);
    EXPECT_EQ(st.week, 0);
    EXPECT_EQ(GFTM_timestamp_to_standard_time(stamp(-1, 0), &st), GFTM_INVALID_PARAM);
    EXPECT_EQ(GFTM_timestamp_to_standard_time(stamp(0, 0), nullptr), GFTM_INVALID_PARAM);
}

TEST_F(PlcTime, FormatTable)
{
    // An empty format succeeds and yields an empty text. %s, the E modifier, a lone % at the end
    // and a null format are refused before the buffer is touched. Both formatting functions must
    // give the same answers.
    struct Case {
        const char *format;
        int result;
        const char *text;
    } cases[] = {
        {"%Y-%m-%d", 0, "2026-12-14"}, {"", 0, ""},
        {"%%%H", 0, "%08"},            {"%s", GFTM_INVALID_PARAM, "untouched"},
        {"%Ey", GFTM_INVALID_PARAM, "untouched"}, {"%Y%", GFTM_INVALID_PARAM, "untouched"},
        {nullptr, GFTM_INVALID_PARAM, "untouched"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format != nullptr ? c.format : "null");
        char text[64] = "untouched";
        EXPECT_EQ(GFTM_format_time(stamp(1797235538, 0), sizeof text, c.format, text), c.result);
        EXPECT_STREQ(text, c.text);
        // The first call may have changed the buffer, so it is reset before the second function is
        // tried.
        strcpy(text, "untouched");
        EXPECT_EQ(GFTM_string_format_time(stamp(1797235538, 0), sizeof text, c.format, text),
                  c.result);
        EXPECT_STREQ(text, c.text);
    }
    char text[8] = "x";
    EXPECT_EQ(GFTM_format_time(stamp(0, 0), 0, "%Y", text), GFTM_INVALID_PARAM);
    EXPECT_EQ(GFTM_format_time(stamp(-1, 0), 8, "%Y", text), GFTM_INVALID_PARAM);
}

TEST_F(PlcTime, ClockReadsThroughTheSeam)
{
    GFTM_set_clock_routine(fixed_clock);
    g_now.tv_sec = 102;
    g_now.tv_usec = 100000;
    KELM_timestamp d = stamp(-9, -9);
    // 102.100000 - 100.900000 needs a borrow: 1 second and 200000 microseconds.
    EXPECT_EQ(GFTM_timeinterval_elapsed(stamp(100, 900000), &d), 0);
    EXPECT_EQ(d.tm_sec, 1);
    EXPECT_EQ(d.tm_usec, 200000);
    EXPECT_EQ(GFTM_timeinterval_elapsed(stamp(0, 0), nullptr), GFTM_INVALID_PARAM);

    KELM_timestamp s = stamp(-9, -9);
    EXPECT_EQ(GFTM_get_timestamp(&s), 0);
    EXPECT_EQ(s.tm_sec, 102);
    EXPECT_EQ(GFTM_timeinterval_start(&s), 0);
    EXPECT_EQ(GFTM_get_timestamp(nullptr), GFTM_INVALID_PARAM);
    EXPECT_EQ(GFTM_timeinterval_start(nullptr), GFTM_INVALID_PARAM);
    // A clock that reads before 1970 counts as a failure of the system, not of the caller, and the
    // output stays unwritten.
    g_now.tv_sec = -5;
    s = stamp(7, 7);
    EXPECT_EQ(GFTM_get_timestamp(&s), GFTM_SYSTEM_FAILURE);
    EXPECT_EQ(s.tm_sec, 7);

    GFTM_set_clock_routine(failing_clock);
    EXPECT_EQ(GFTM_get_timestamp(&s), GFTM_SYSTEM_FAILURE);
    EXPECT_EQ(s.tm_sec, 7);
    EXPECT_EQ(GFTM_timeinterval_elapsed(stamp(0, 0), &d), GFTM_SYSTEM_FAILURE);

    KELM_LONG ticks = 0;
    EXPECT_EQ(GFTM_get_clock_ticks(&ticks), 0);
    EXPECT_EQ(ticks, sysconf(_SC_CLK_TCK));
    EXPECT_EQ(GFTM_get_clock_ticks(nullptr), GFTM_INVALID_PARAM);
}

TEST_F(PlcTime, DelaySplitsAtThirtySeconds)
{
    // From 30 s on, whole seconds are waited for with poll 0 and the rest with poll 1, so 30500 ms
    // gives 30 s and then 500000000 ns. Shorter delays use one poll 1 wait. A whole number of
    // seconds still makes the second call, with zero time. One day is the longest delay accepted.
    struct Case {
        unsigned int ms;
        int result;
        std::vector<Wait> waits;
    } cases[] = {
        {30500, 0, {{0, 30, 0}, {1, 0, 500000000}}},
        {29999, 0, {{1, 29, 999000000}}},
        {86400000, 0, {{0, 86400, 0}, {1, 0, 0}}},
        {86400001, GFTM_INVALID_PARAM, {}},
    };
    GFTM_set_wait_routine(record_wait);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        g_waits.clear();
        g_waitResult = 0;
        EXPECT_EQ(GFTM_delay(c.ms), c.result);
        // Must be fatal: the loop below indexes g_waits by the expected size.
        ASSERT_EQ(g_waits.size(), c.waits.size());
        for (size_t i = 0; i < c.waits.size(); i++) {
            EXPECT_EQ(g_waits[i].poll, c.waits[i].poll);
            EXPECT_EQ(g_waits[i].seconds, c.waits[i].seconds);
            EXPECT_EQ(g_waits[i].nanoseconds, c.waits[i].nanoseconds);
        }
    }
    // A signal ends the wait early and counts as success; other failures do not.
    g_waitResult = -1;
    g_waitErrno = EINTR;
    EXPECT_EQ(GFTM_delay(10), 0);
    g_waitErrno = EINVAL;
    EXPECT_EQ(GFTM_delay(10), GFTM_INVALID_PARAM);
}

TEST_F(PlcTime, RefusalGoesToTheEventLog)
{
    WorkFolder work;
    // Runs without the recorder, so the range check has to come before the wait; otherwise the
    // test would sleep for a day.
    EXPECT_EQ(GFTM_delay(86400001), GFTM_INVALID_PARAM);
    const std::string log = WorkFolder::read("Log/EH/logging.dat");
    EXPECT_NE(log.find("SYSTEM_ERROR                : GF-0701 \n"), std::string::npos);
    EXPECT_NE(log.find("DETAIL                      : delay period is out of range.\n"),
              std::string::npos);
    // The match ends after the source file name, so what follows on that line may change.
    EXPECT_NE(log.find("PROCESS                     : plcsrv_framework_tests(" +
                       std::to_string(getpid()) + ") --> gftm.cpp : "),
              std::string::npos);
}

namespace {
// Holds the signal number rather than a plain flag, so the test also sees which signal ran the
// routine. 0 means it has not run.
volatile sig_atomic_t g_fired;
void on_alarm(int sig) { g_fired = sig; }
}  // namespace

TEST_F(PlcTime, TimerRunsItsRoutine)
{
    KELM_TIMER_ID id = 0;
    ASSERT_EQ(GFTM_create_timer(&id), 0);
    EXPECT_NE(id, 0);
    g_fired = 0;
    ASSERT_EQ(GFTM_timer_start(id, 20, on_alarm, nullptr), 0);
    // Polls for up to 1 s; usleep may return early when the signal arrives, which only shortens
    // the wait.
    for (int i = 0; i < 200 && g_fired == 0; i++) usleep(5000);
    EXPECT_EQ(g_fired, SIGALRM);
    // Cancelled before it expires, it does not run.
    g_fired = 0;
    ASSERT_EQ(GFTM_timer_start(id, 30, on_alarm, nullptr), 0);
    EXPECT_EQ(GFTM_timer_cancel(id), 0);
    // Sleeps twice the cancelled timer's 30 ms, so a timer that was still armed would have fired
    // by now.
    usleep(60000);
    EXPECT_EQ(g_fired, 0);
    EXPECT_EQ(GFTM_timer_delete(id), 0);
    signal(SIGALRM, SIG_DFL);

    // The calls run in order while the array is built, after id was deleted. An id that is zero or
    // negative is a parameter error, while a deleted one gets as far as the system and fails
    // there.
    struct Refusal {
        int got, want;
    } refusals[] = {
        {GFTM_create_timer(nullptr), GFTM_INVALID_PARAM},
        {GFTM_timer_start(0, 20, on_alarm, nullptr), GFTM_INVALID_PARAM},
        {GFTM_timer_start(id, -1, on_alarm, nullptr), GFTM_INVALID_PARAM},
        {GFTM_timer_start(id, 20, nullptr, nullptr), GFTM_INVALID_PARAM},
        {GFTM_timer_cancel(0), GFTM_INVALID_PARAM},
        {GFTM_timer_delete(-3), GFTM_INVALID_PARAM},
        {GFTM_timer_delete(id), GFTM_SYSTEM_FAILURE},
        {GFTM_timer_start(id, 20, on_alarm, nullptr), GFTM_SYSTEM_FAILURE},  // cannot be armed
    };
    for (const Refusal &r : refusals) EXPECT_EQ(r.got, r.want);
    // Puts the default action back once more, whatever the start calls above left installed.
    signal(SIGALRM, SIG_DFL);
}
