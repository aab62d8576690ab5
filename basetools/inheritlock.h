#ifndef BASETOOLS_INHERITLOCK_H
#define BASETOOLS_INHERITLOCK_H

// A mutex that lends its holder the priority of its highest waiter, for data
// that a real-time thread shares with ordinary ones: a holder preempted on a
// loaded machine would otherwise keep the real-time thread waiting. Header
// only, so that the programs and libraries that link no base tools can use
// it. Meets BasicLockable (std::lock_guard, std::unique_lock).

#include <pthread.h>

class InheritingLock {
public:
    InheritingLock()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&mu_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~InheritingLock() { pthread_mutex_destroy(&mu_); }
    InheritingLock(const InheritingLock &) = delete;
    InheritingLock &operator=(const InheritingLock &) = delete;
    void lock() { pthread_mutex_lock(&mu_); }
    void unlock() { pthread_mutex_unlock(&mu_); }

private:
    pthread_mutex_t mu_;
};

#endif
