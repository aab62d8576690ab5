#include "basetools/systhread.h"

#include <errno.h>
#include <sched.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "basetools/checkedbuild.h"
#include "basetools/tools_log.h"

namespace {

// A thread that has not begun to run this long after its creation is named
// in a warning: its CPU is likely held by a real-time program.
const int kStartWarnMs = 3000;

thread_local int t_realtime = 0;
std::atomic<int> g_fifoRefusedLogged{0};
std::atomic<int> g_cpuRefusedLogged{0};

struct ThreadStart {
    void *(*body)(void *);
    void *arg;
    int realtime;
    int nice;  // under the thread checker: the weight that stands in for the real-time priority
    char name[16];
    sem_t *named;  // posted once the thread has its name; the creator waits for it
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
    // Refused without the privilege: the thread then keeps the ordinary weight.
    if (start.nice != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), start.nice);
    // Named by itself, before its creator goes on: naming another thread
    // goes through that thread's file under /proc, which cost a command
    // interpreter's start some 0.1 ms.
    if (start.name[0] != '\0') pthread_setname_np(pthread_self(), start.name);
    sem_post(start.named);
    void *result = nullptr;
    pthread_cleanup_push(clearStackRedZones, nullptr);
    result = start.body(start.arg);
    pthread_cleanup_pop(0);
    return result;
}

// The CPUs the process was started on, read before main while no thread is
// pinned yet. A thread's CPU number names the n-th of them, so that a
// controller started on part of the machine (taskset, or a test launcher that
// spreads tests side by side over the CPUs) keeps its threads inside it; on
// the whole machine the n-th CPU is CPU n.
const cpu_set_t &startCpus()
{
    static const cpu_set_t set = [] {
        cpu_set_t s;
        CPU_ZERO(&s);
        if (sched_getaffinity(0, sizeof s, &s) != 0) {
            const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
            for (long i = 0; i < cpus && i < CPU_SETSIZE; ++i) CPU_SET(i, &s);
        }
        return s;
    }();
    return set;
}
const cpu_set_t &g_startCpusAtLoad = startCpus();

// The CPU that thread CPU number n stands for, or -1 when the process has
// fewer CPUs.
int nthStartCpu(int n)
{
    const cpu_set_t &set = startCpus();
    for (int i = 0, seen = 0; i < CPU_SETSIZE; ++i) {
        if (!CPU_ISSET(i, &set)) continue;
        if (seen++ == n) return i;
    }
    return -1;
}

void warnOnce(std::atomic<int> &flag, const char *what, const char *name, int err)
{
    if (flag.exchange(1) == 0) {
        Write_Log(LOG_WARN, "%s refused for thread %s (%s): running with ordinary scheduling",
                  what, name != NULL ? name : "?", strerror(err));
    }
}

}  // namespace

int SysThreadRunOutside(const int *cpus, int count)
{
    cpu_set_t set = startCpus();
    for (int k = 0; k < count; ++k) {
        const int onCpu = nthStartCpu(cpus[k]);
        if (onCpu >= 0) CPU_CLR(onCpu, &set);
    }
    if (CPU_COUNT(&set) == 0) return EINVAL;
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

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
#ifdef ROBOT_THREAD_CHECKED
    // ThreadSanitizer's runtime guards its own records with spin locks that
    // yield: a real-time thread spinning there on a holder of lower priority
    // on its CPU never lets it finish. Under it every thread runs at normal
    // priority; the scheduling is not what it checks. A would-be real-time
    // thread gets a larger share of its CPU instead: on two CPUs shared by
    // forty checked threads the bus thread at the ordinary weight was held
    // off for 100 motion cycles, and the drives' supervision stopped the arm.
    // The higher the real-time priority, the larger the share.
    const int niceValue = wantFifo ? -(fifoPriority < 95 ? fifoPriority / 5 : 19) : 0;
    wantFifo = false;
#else
    const int niceValue = 0;
#endif
    if (wantFifo) {
        struct sched_param sp;
        memset(&sp, 0, sizeof sp);
        sp.sched_priority = fifoPriority;
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        pthread_attr_setschedparam(&attr, &sp);
    }
    bool pinned = false;
    const int onCpu = cpu >= 0 ? nthStartCpu(cpu) : -1;
    if (onCpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(onCpu, &set);
        pinned = pthread_attr_setaffinity_np(&attr, sizeof set, &set) == 0;
    } else if (cpu >= 0) {
        warnOnce(g_cpuRefusedLogged, "CPU affinity", name, EINVAL);
    }

    sem_t named;
    sem_init(&named, 0, 0);
    ThreadStart *start = new ThreadStart{body, arg, wantFifo ? 1 : 0, niceValue, {}, &named};
    if (name != NULL) strncpy(start->name, name, sizeof start->name - 1);
    int rc = pthread_create(out, &attr, threadTrampoline, start);
    if (rc != 0 && wantFifo) {
        // Real-time scheduling refused (no privilege or no RT budget).
        warnOnce(g_fifoRefusedLogged, "SCHED_FIFO", name, rc);
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        rc = pthread_create(out, &attr, threadTrampoline, start);
    }
    if (rc != 0 && pinned) {
        warnOnce(g_cpuRefusedLogged, "CPU affinity", name, rc);
        pthread_attr_setaffinity_np(&attr, sizeof(cpu_set_t), &startCpus());
        rc = pthread_create(out, &attr, threadTrampoline, start);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        sem_destroy(&named);
        return rc;
    }
    SysThreadAwaitStart(&named, name, cpu, wantFifo ? fifoPriority : 0, kStartWarnMs);
    sem_destroy(&named);
    return 0;
}

int SysThreadAwaitStart(sem_t *started, const char *name, int cpu, int fifoPriority, int warnAfterMs)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += warnAfterMs / 1000;
    until.tv_nsec += (long)(warnAfterMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        until.tv_sec += 1;
    }
    int rc;
    while ((rc = sem_clockwait(started, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return 0;
    // On the terminal too: a start that hangs here has opened no port yet.
    char cpuText[32] = "any CPU";
    if (cpu >= 0) snprintf(cpuText, sizeof cpuText, "CPU %d", cpu);
    fprintf(stderr, "thread %s has not started within %d ms (%s, priority %d); still waiting for it\n",
            name != NULL ? name : "?", warnAfterMs, cpuText, fifoPriority);
    Write_Log(LOG_WARN, "thread %s has not started within %d ms (%s, priority %d); still waiting for it",
              name != NULL ? name : "?", warnAfterMs, cpuText, fifoPriority);
    while (sem_wait(started) != 0 && errno == EINTR) {
    }
    return 1;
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
