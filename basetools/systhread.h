#ifndef BASETOOLS_SYSTHREAD_H
#define BASETOOLS_SYSTHREAD_H

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

// Creates one of the controller's threads: named, pinned to a CPU and, with a
// priority above 0, scheduled SCHED_FIFO. cpu counts among the CPUs the
// process was started on (on the whole machine: CPU cpu). Where the OS
// refuses real-time scheduling or the CPU does not exist, this is logged
// once at WARN and the thread starts with ordinary scheduling. cpu < 0 leaves the affinity alone;
// detached != 0 starts it detached. Returns 0, or the pthread error when the
// thread itself could not be started.
// The creator waits until the new thread runs; one that has not begun within
// a few seconds (its CPU held by a real-time program) is named in a warning
// on stderr and in the log, with its CPU and priority, and the wait goes on.
int SysThreadCreate(pthread_t *tid, const char *name, int cpu, int fifoPriority,
                    int detached, void *(*body)(void *), void *arg);

// That wait: until started is posted. After warnAfterMs the warning names the
// thread, its CPU number (cpu < 0: any) and priority (0: ordinary), and the
// wait goes on without bound. 0 when it started in time, 1 after a warning.
int SysThreadAwaitStart(sem_t *started, const char *name, int cpu, int fifoPriority, int warnAfterMs);

// Lets the calling thread run on every CPU the process was started on but
// the count CPU numbers in cpus (numbered as for SysThreadCreate). Returns 0,
// or the error of the affinity call (EINVAL when no CPU would be left).
int SysThreadRunOutside(const int *cpus, int count);

// 1 on a thread started with a real-time priority (bus, motion, timed and
// task cycles): such callers must never block on a shared resource.
int SysThreadIsRealtime(void);

// Marks the calling thread as real-time or not (tests stepping a cycle body
// on their own thread use it to run under the same rules).
void SysThreadMarkRealtime(int realtime);

// Absolute-grid sleep of cyclic threads: advances *next by periodNs and sleeps
// until then on CLOCK_MONOTONIC. If the grid has fallen more than one period
// behind, it restarts from now instead of bursting through missed cycles and
// returns 1 (an overrun); else returns 0. Start with SysCycleStart.
void SysCycleStart(struct timespec *next);
int SysCycleSleep(struct timespec *next, long periodNs);

#endif
