#include "basetools/systhread.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "basetools/tools_log.h"

namespace {

thread_local int t_realtime = 0;
std::atomic<int> g_fifoRefusedLogged{0};
std::atomic<int> g_cpuRefusedLogged{0};

struct ThreadStart {
    void *(*body)(void *);
    void *arg;
    int realtime;
};

#if defined(__SANITIZE_ADDRESS__)
// A cancelled thread unwinds its frames without their epilogues, which under
// AddressSanitizer are what clear the frames' red zones; the thread's exit
// code then runs on that stack and trips over the stale zones. The frames
// are dead by then: the whole stack is cleared.
void clearStackRedZones(void *)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void *base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) ASAN_UNPOISON_MEMORY_REGION(base, size);
    pthread_attr_destroy(&attr);
}
#else
void clearStackRedZones(void *) {}
#endif

void *threadTrampoline(void *p)
{
    ThreadStart start = *static_cast<ThreadStart *>(p);
    delete static_cast<ThreadStart *>(p);
    t_realtime = start.realtime;
    void *result = nullptr;
    pthread_cleanup_push(clearStackRedZones, nullptr);
    result = start.body(start.arg);
    pthread_cleanup_pop(0);
    return result;
}

void warnOnce(std::atomic<int> &flag, const char *what, const char *name, int err)
{
    if (flag.exchange(1) == 0) {
        Write_Log(LOG_WARN, "%s refused for thread %s (%s): running with ordinary scheduling",
                  what, name != NULL ? name : "?", strerror(err));
    }
}

}  // namespace

int SysThreadCreate(pthread_t *tid, const char *name, int cpu, int fifoPriority,
                    int detached, void *(*body)(void *), void *arg)
{
    pthread_t local;
    pthread_t *out = tid != NULL ? tid : &local;
    if (body == NULL) {
        return EINVAL;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (detached) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    }
    bool wantFifo = fifoPriority > 0;
    if (wantFifo) {
        struct sched_param sp;
        memset(&sp, 0, sizeof sp);
        sp.sched_priority = fifoPriority;
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        pthread_attr_setschedparam(&attr, &sp);
    }
    bool pinned = false;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpu >= 0 && cpu < cpus && cpu < CPU_SETSIZE) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pinned = pthread_attr_setaffinity_np(&attr, sizeof set, &set) == 0;
    } else if (cpu >= 0) {
        warnOnce(g_cpuRefusedLogged, "CPU affinity", name, EINVAL);
    }

    ThreadStart *start = new ThreadStart{body, arg, wantFifo ? 1 : 0};
    int rc = pthread_create(out, &attr, threadTrampoline, start);
    if (rc != 0 && wantFifo) {
        // Real-time scheduling refused (no privilege or no RT budget).
        warnOnce(g_fifoRefusedLogged, "SCHED_FIFO", name, rc);
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        rc = pthread_create(out, &attr, threadTrampoline, start);
    }
    if (rc != 0 && pinned) {
        warnOnce(g_cpuRefusedLogged, "CPU affinity", name, rc);
        cpu_set_t all;
        CPU_ZERO(&all);
        for (long i = 0; i < cpus && i < CPU_SETSIZE; ++i) {
            CPU_SET(i, &all);
        }
        pthread_attr_setaffinity_np(&attr, sizeof all, &all);
        rc = pthread_create(out, &attr, threadTrampoline, start);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return rc;
    }
    if (name != NULL) {
        char shortName[16];
        strncpy(shortName, name, sizeof shortName - 1);
        shortName[sizeof shortName - 1] = '\0';
        pthread_setname_np(*out, shortName);
    }
    return 0;
}

int SysThreadIsRealtime(void)
{
    return t_realtime;
}

void SysThreadMarkRealtime(int realtime)
{
    t_realtime = realtime != 0;
}

void SysCycleStart(struct timespec *next)
{
    clock_gettime(CLOCK_MONOTONIC, next);
}

int SysCycleSleep(struct timespec *next, long periodNs)
{
    next->tv_nsec += periodNs;
    while (next->tv_nsec >= 1000000000L) {
        next->tv_nsec -= 1000000000L;
        next->tv_sec += 1;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long lagNs = (long long)(now.tv_sec - next->tv_sec) * 1000000000LL +
                      (now.tv_nsec - next->tv_nsec);
    if (lagNs > periodNs) {
        *next = now;
        return 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, NULL) == EINTR) {
    }
    return 0;
}
