// The weld-track queue. One slot always stays free, so head == tail means
// empty and 65535 entries fill it.

#include "motionctl/welding/jmcweldtrackqueue.h"

#include <pthread.h>
#include <stdio.h>

#include "basetools/sharedword.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

WELDTRACK_QUEUE wtq;

namespace {

constexpr int kMask = MAX_WQ_ENTRIES - 1;
// Look-ahead of the posture slope, ms of readings.
constexpr int kPostureJudgeMs = 500;

pthread_mutex_t *queueLock()
{
    // Priority inheritance: the motion thread must not wait behind a command
    // thread preempted while it holds the lock.
    static pthread_mutex_t lock = [] {
        pthread_mutex_t m;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&m, &attr);
        pthread_mutexattr_destroy(&attr);
        return m;
    }();
    return &lock;
}

struct Locked {
    Locked() { pthread_mutex_lock(queueLock()); }
    ~Locked() { pthread_mutex_unlock(queueLock()); }
};

int lengthOf(int head, int tail) { return (tail - head + MAX_WQ_ENTRIES) & kMask; }

int emptyRing()
{
    Locked hold;
    SharedStore(wtq.head, 0);
    SharedStore(wtq.tail, 0);
    return 1;
}

// Entry n after the head into *wr; false when n is not queued. Under the lock.
bool peek(int n, WELDTRACK_REQUEST *wr)
{
    const int head = wtq.head;
    if (n < 0 || n >= lengthOf(head, wtq.tail)) return false;
    *wr = wtq.wq[(head + n) & kMask];
    return true;
}

}  // namespace

int jmcWtqInit(void) { return emptyRing(); }

int jmcWtqClear(void) { return emptyRing(); }

int jmcWtqLength(void) { return lengthOf(SharedLoad(wtq.head), SharedLoad(wtq.tail)); }

int jmcWtqIsEmpty(void) { return SharedLoad(wtq.head) == SharedLoad(wtq.tail) ? 1 : 0; }

int jmcWtqIsFull(void) { return ((SharedLoad(wtq.tail) + 1) & kMask) == SharedLoad(wtq.head) ? 1 : 0; }

int jmcWeldTrackingQueueIsFull(void) { return jmcWtqIsFull(); }

int jmcWtqAddToTail(WELDTRACK_REQUEST wr)
{
    {
        Locked hold;
        const int tail = wtq.tail;
        if (((tail + 1) & kMask) != wtq.head) {
            wtq.wq[tail] = wr;
            SharedStore(wtq.tail, (tail + 1) & kMask);
            return 0;
        }
    }
    printf("The cmd queue is full!!!\n");
    return -1;
}

int jmcWtqGetAtHead(WELDTRACK_REQUEST *wr) { return jmcWtqGetAtN(wr, 0); }

int jmcWtqGetAtN(WELDTRACK_REQUEST *wr, int n)
{
    Locked hold;
    if (!peek(n, wr)) return -1;
    SharedStore(wtq.head, (wtq.head + n + 1) & kMask);
    return 0;
}

int jmcWtqReadAtHead(WELDTRACK_REQUEST *wr)
{
    const int period = SharedLoad(mcb.weldControl.laserSensorPeriod);
    const int k = period > 0 ? kPostureJudgeMs / period : 0;
    Locked hold;
    return peek(k, wr) ? 0 : -1;
}

int jmcWtqReadAtN(WELDTRACK_REQUEST *wr, int n)
{
    Locked hold;
    return peek(n, wr) ? 0 : -1;
}

int jmcWtqReadEach(const int *at, int count, WELDTRACK_REQUEST *out)
{
    Locked hold;
    const int length = lengthOf(wtq.head, wtq.tail);
    for (int i = 0; i < count; ++i)
        if (at[i] < 0 || at[i] >= length) return -1;
    for (int i = 0; i < count; ++i) out[i] = wtq.wq[(wtq.head + at[i]) & kMask];
    return 0;
}
