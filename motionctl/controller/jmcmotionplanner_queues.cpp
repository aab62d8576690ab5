// The small record rings of the motion controller and the per-motion resets
// that a stop runs. The producers of a ring take turns: the conveyor and
// streamed set-point rings have one (the motion thread), while the external
// axis and soft PLC I/O rings take requests from every command thread
// (XML-RPC connections, the command lines, programs), one at a time under the
// ring's append mutex. Only an add writes the slots and the tail; one
// consumer moves the head on, without a lock; Clear, from the
// motion thread's stop paths (the producer's own thread for the conveyor and
// streamed set-point rings), empties a ring by moving the head up to the
// tail. Clear and take move the head by one compare-exchange each, and
// nothing but add writes the tail: a clear that stored both indices lost
// itself under a producer's add that had loaded the tail before it and
// stored it after.
//
// The head word holds the slot of the first record in its low bits and,
// above them, a count of the head's moves, so that a reader sees any move
// between two loads of it. A slot is rewritten only after the head has moved
// past it, so a reader that copied a slot between two equal loads of the
// head copied one whole record: peeks copy again when the head moved, and a
// take whose step finds the head moved returns nothing (a clear took the
// record with the rest). Slots are copied word by word through atomic
// accesses, which is what lets a reader copy a slot the producer may be
// rewriting; the words are plain moves on x86.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionplanner_testhooks.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

EXAXIS_QUEUE exq;
CONVEYOR_QUEUE ctq;
SOFTPLC_IO_QUEUE ioq;
SERVOJPARA_QUEUE servojparaq;

namespace {

constexpr int kSlotBits = 8;
constexpr int kSlots = 1 << kSlotBits;

// Runs between a reader's copy of a slot and its check of the head; only
// tests set it.
std::atomic<RingSeamFn> s_ringSeam{nullptr};

void ringSeam(void)
{
    if (RingSeamFn seam = s_ringSeam.load(std::memory_order_relaxed)) seam();
}

// A word of a slot, which may alias any record.
typedef uint32_t __attribute__((may_alias)) SlotWord;

// The ring operations over the slot array and indices of one queue record.
template <typename Queue, typename Record, Record (Queue::*Slots)[kSlots]>
struct Ring {
    static_assert(sizeof(Record) % sizeof(SlotWord) == 0 && alignof(Record) >= alignof(SlotWord),
                  "a slot is copied in whole words");
    static constexpr unsigned long kWords = sizeof(Record) / sizeof(SlotWord);

    static int slotOf(int head) { return head & (kSlots - 1); }
    // The head word that puts the first record at slot, one move later.
    static int movedTo(int head, int slot) {
        return (int)((((unsigned)head >> kSlotBits) + 1u) << kSlotBits | (unsigned)slot);
    }
    static int lengthAt(int head, int tail) { return (tail - slotOf(head) + kSlots) % kSlots; }

    static void storeSlot(Record &slot, const Record &r) {
        SlotWord *to = (SlotWord *)&slot;
        const SlotWord *from = (const SlotWord *)&r;
        for (unsigned long i = 0; i < kWords; ++i) __atomic_store_n(&to[i], from[i], __ATOMIC_RELEASE);
    }
    static void loadSlot(Record *r, const Record &slot) {
        SlotWord *to = (SlotWord *)r;
        const SlotWord *from = (const SlotWord *)&slot;
        for (unsigned long i = 0; i < kWords; ++i) to[i] = __atomic_load_n(&from[i], __ATOMIC_ACQUIRE);
    }

    static int clear(Queue &q) {
        for (;;) {
            const int head = SharedLoad(q.head);
            if (SharedCompareExchange(q.head, head, movedTo(head, SharedLoad(q.tail)))) return 1;
        }
    }
    static int length(const Queue &q) { return lengthAt(SharedLoad(q.head), SharedLoad(q.tail)); }
    static int isEmpty(const Queue &q) { return length(q) == 0 ? 1 : 0; }
    static int isFull(const Queue &q) { return length(q) == kSlots - 1 ? 1 : 0; }
    // producers, for a ring that more than one thread appends to, is held
    // from the room check to the tail's publication.
    static int add(Queue &q, const Record &r, const char *fullLine, std::mutex *producers = nullptr) {
        std::unique_lock<std::mutex> turn;
        if (producers != nullptr) turn = std::unique_lock<std::mutex>(*producers);
        if (isFull(q)) {
            printf("%s\n", fullLine);
            return -1;
        }
        // The slot is written before the tail that hands it over.
        const int tail = SharedLoad(q.tail);
        storeSlot((q.*Slots)[tail], r);
        SharedStore(q.tail, (tail + 1) % kSlots);
        return 0;
    }
    // The tail is loaded after the head, so the n-th record lies before it.
    static int readAt(const Queue &q, Record *r, int n) {
        for (;;) {
            const int head = SharedLoad(q.head);
            if (n < 0 || n >= lengthAt(head, SharedLoad(q.tail))) return -1;
            Record copy;
            loadSlot(&copy, (q.*Slots)[(slotOf(head) + n) % kSlots]);
            ringSeam();
            if (SharedLoad(q.head) == head) {
                *r = copy;
                return 0;
            }
        }
    }
    static int take(Queue &q, Record *r) {
        const int head = SharedLoad(q.head);
        if (lengthAt(head, SharedLoad(q.tail)) == 0) return -1;
        Record copy;
        loadSlot(&copy, (q.*Slots)[slotOf(head)]);
        ringSeam();
        if (!SharedCompareExchange(q.head, head, movedTo(head, (slotOf(head) + 1) % kSlots))) return -1;
        *r = copy;
        return 0;
    }
};

using ExRing = Ring<EXAXIS_QUEUE, EXAXIS_REQUEST, &EXAXIS_QUEUE::eq>;
using CtRing = Ring<CONVEYOR_QUEUE, CONVEYOR_REQUEST, &CONVEYOR_QUEUE::cq>;
using IoRing = Ring<SOFTPLC_IO_QUEUE, SOFTPLC_IO_REQUEST, &SOFTPLC_IO_QUEUE::io>;
using SjRing = Ring<SERVOJPARA_QUEUE, SERVOJPARA_REQUEST, &SERVOJPARA_QUEUE::paraq>;

const char kQueueFull[] = "The cmd queue is full!!!";

// The append turns of the rings the command threads fill.
std::mutex exqAppendMutex;
std::mutex ioqAppendMutex;

}  // namespace

void jmcSetRingSeamForTest(RingSeamFn fn) { s_ringSeam.store(fn); }

int jmcExqInit(void) { return ExRing::clear(exq); }
int jmcExqClear(void) { return ExRing::clear(exq); }
int jmcExqLength(void) { return ExRing::length(exq); }
int jmcExqIsEmpty(void) { return ExRing::isEmpty(exq); }
int jmcExqIsFull(void) { return ExRing::isFull(exq); }
int jmcExqAddToTail(EXAXIS_REQUEST er) { return ExRing::add(exq, er, kQueueFull, &exqAppendMutex); }
int jmcExqGetAtHead(EXAXIS_REQUEST *er) { return ExRing::take(exq, er); }

int jmcCtqInit(void) { return CtRing::clear(ctq); }
int jmcCtqClear(void) { return CtRing::clear(ctq); }
int jmcCtqLength(void) { return CtRing::length(ctq); }
int jmcCtqIsEmpty(void) { return CtRing::isEmpty(ctq); }
int jmcCtqIsFull(void) { return CtRing::isFull(ctq); }
int jmcCtqAddToTail(CONVEYOR_REQUEST cr) { return CtRing::add(ctq, cr, kQueueFull); }
int jmcCtqGetAtHead(CONVEYOR_REQUEST *cr) { return CtRing::take(ctq, cr); }

int jmcIOqInit(void) { return IoRing::clear(ioq); }
int jmcIOqClear(void) {
    IoRing::clear(ioq);
    // The program thread polls its input wait and counts the queued moves
    // meanwhile.
    SharedStore(mcb.sPLCInFlag, -1);
    SOFTPLC_IO_CONTROL &ctl = mcb.softPLCIOControl;
    ctl.softPLCInFlag = 0;
    ctl.softPLCInCount = 0;
    // One exchange against the program thread's count of the moves it queues:
    // an increment either counts before the clear or after it, never over it.
    SharedExchange(ctl.motionCmdNum, 0);
    return 1;
}
int jmcIOqLength(void) { return IoRing::length(ioq); }
int jmcIOqIsEmpty(void) { return IoRing::isEmpty(ioq); }
int jmcIOqIsFull(void) { return IoRing::isFull(ioq); }
int jmcIOqAddToTail(SOFTPLC_IO_REQUEST io) { return IoRing::add(ioq, io, kQueueFull, &ioqAppendMutex); }
int jmcIOqGetAtHead(SOFTPLC_IO_REQUEST *io) { return IoRing::take(ioq, io); }
int jmcIOqReadAtHead(SOFTPLC_IO_REQUEST *io) { return IoRing::readAt(ioq, io, 0); }

int jmcServoJParaqInit(void) { return SjRing::clear(servojparaq); }
int jmcServoJParaqClear(void) { return SjRing::clear(servojparaq); }
int jmcServoJParaqLength(void) { return SjRing::length(servojparaq); }
int jmcServoJParaqIsEmpty(void) { return SjRing::isEmpty(servojparaq); }
int jmcServoJParaqIsFull(void) { return SjRing::isFull(servojparaq); }
int jmcServoJParaqAddToTail(SERVOJPARA_REQUEST para) {
    if (jmcDragState() == 1) return -1;
    return SjRing::add(servojparaq, para, "The cmd servojpara queue is full!!!");
}
int jmcServoJParaqGetAtHead(SERVOJPARA_REQUEST *para) { return SjRing::take(servojparaq, para); }
int jmcServoJParaqReadAtN(SERVOJPARA_REQUEST *para, int n) { return SjRing::readAt(servojparaq, para, n); }

int resetExAxisPara(void) {
    EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisMotionStatus != 0) {
        memset(&ex.exAxisRequest, 0, sizeof(ex.exAxisRequest));
        ex.exAxisMotionCount = 0;
        ex.exAxisMotionTotalCount = 0;
        ex.exAxisMotionStatus = 0;
        ex.exAxisPauseCalcuFlag = 0;
    }
    return 0;
}

int resetConveyorPara(void) {
    // The command threads set these while the motion thread runs.
    SharedStore(mcb.conveyorPara.objDetectFlag, 0);
    SharedStore(mcb.conveyorPara.objCatch, 0);
    SharedStore(mcb.conveyorPara.conveyorTrack, 0);
    return 0;
}

int jmcResetFocusPara(void) {
    // With tracking off the tracing state is left as it is.
    if (mcb.focusCtl == 1) {
        mcb.focusCtl = 0;
        kxmcAutoFocusTraceInit(&mpb.focusCtlPara);
    }
    return 0;
}

int jmcResetFindSurfaceCenterPara(void) {
    memset(&mpb.findSurfaceCenter, 0, sizeof(mpb.findSurfaceCenter));
    return 0;
}

int jmcResetJSplinePSpeedFlag(void) {
    SharedStore(mpb.jSplinePSpeed.speedFlag, 0);
    return 0;
}
