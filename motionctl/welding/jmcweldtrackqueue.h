#ifndef MOTIONCTL_WELDING_JMCWELDTRACKQUEUE_H
#define MOTIONCTL_WELDING_JMCWELDTRACKQUEUE_H

// The weld-track queue: one global ring of seam points in robot coordinates,
// filled by the seam reading of the motion cycle and emptied by the seam
// compensation, the external-axis seam adjustment, the laser-record replay
// and the record start point. Command threads clear it and take from it while
// the motion thread appends, so every operation holds one short lock for its
// index update and its one entry copy; head and tail are also published
// whole, so the empty test reads without the lock.

#include "welding_types.h"

#define MAX_WQ_ENTRIES 0x10000

typedef struct {
    WELDTRACK_REQUEST wq[MAX_WQ_ENTRIES];
    int size;  // not used
    int head;  // oldest entry
    int tail;  // slot the next append fills
    int spaceReserved;  // not used
} WELDTRACK_QUEUE;

extern WELDTRACK_QUEUE wtq;

// Empty the ring; both return 1.
int jmcWtqInit(void);
int jmcWtqClear(void);
// Number of entries, 0 to 65535.
int jmcWtqLength(void);
// 1 when empty (full), else 0.
int jmcWtqIsEmpty(void);
int jmcWtqIsFull(void);
int jmcWeldTrackingQueueIsFull(void);
// Appends a copy; 0, or -1 (nothing stored, a console line) when full.
int jmcWtqAddToTail(WELDTRACK_REQUEST wr);
// Takes the oldest seam point off the queue; 0, or -1 when empty.
int jmcWtqGetAtHead(WELDTRACK_REQUEST *wr);
// Takes entry n (0 the oldest) and drops the n before it; 0, or -1 when n is
// not queued.
int jmcWtqGetAtN(WELDTRACK_REQUEST *wr, int n);
// A look at the entry k = 500 / sensor period places after the head (k 0 for
// period 0) without taking it; 0, or -1 unless more than k are queued.
int jmcWtqReadAtHead(WELDTRACK_REQUEST *wr);
// A look at entry n (0 the oldest) without taking it; 0, or -1 when n is not
// queued.
int jmcWtqReadAtN(WELDTRACK_REQUEST *wr, int n);
// The entries at[0..count-1] places after the head, looked at together under
// one lock; 0, or -1 (out untouched) unless all are queued.
int jmcWtqReadEach(const int *at, int count, WELDTRACK_REQUEST *out);

#endif
