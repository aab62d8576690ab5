// The fates of the motion queue's requests (see the header).

#include "motionctl/motiondata/jmcmoveledger.h"

#include <math.h>

#include "basetools/sharedrecord.h"
#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// One word a number, in a ring far longer than the queue: the number in the
// high bits, its fate in the low three. A word is rewritten only once the
// number 4096 later is decided, which no wait is slow enough to miss.
constexpr unsigned kFateBits = 3;
constexpr uint64_t kFateMask = (1u << kFateBits) - 1;
constexpr unsigned kRecords = 4096;
uint64_t s_fates[kRecords];

uint64_t s_issueCount = 0;
uint64_t s_lastIssued = 0;
thread_local uint64_t t_lastIssuedHere = 0;

// Motion thread only (read by no other thread, kept in shared words because
// tests drive the queue from theirs).
uint64_t s_takenUpTo = 0;  // the last number taken out of the queue
uint64_t s_pending = 0;    // the number of the pending request, 0 for none
uint64_t s_running = 0;    // the number of the running motion, 0 for none
uint64_t s_held = 0;       // the number of the held-back copy, 0 for none
// The move that ended last while nothing has started after it: the arm may
// still be on its way to the end command.
uint64_t s_settling = 0;

uint64_t &recordOf(uint64_t seq) { return s_fates[seq % kRecords]; }

bool decided(uint64_t seq) { return (SharedLoad(recordOf(seq)) >> kFateBits) == seq; }

void decide(uint64_t seq, int fate)
{
    if (seq == 0 || decided(seq)) return;
    SharedStore(recordOf(seq), seq << kFateBits | (uint64_t)fate);
}

// Every number up to here is decided (motion thread).
uint64_t s_decidedFloor = 0;

// Decides every undecided number above the floor up to last, and raises the
// floor to last: requests run and are dropped in queue order, so what is
// still undecided below a number that ends or is cut shares its fate.
void decideUpTo(uint64_t last, int fate)
{
    const uint64_t floor = SharedLoad(s_decidedFloor);
    if (last <= floor) return;
    const uint64_t first = last - floor > kRecords ? last - kRecords + 1 : floor + 1;
    for (uint64_t seq = first; seq <= last; ++seq) decide(seq, fate);
    SharedStore(s_decidedFloor, last);
}

// A disable asked (and not yet undone by an enable) or drives found off
// names the cut; every other cut is a stop's.
int cutFate(void)
{
    const bool disabled = SharedLoad(mcb.enableReqBuff) == 0 || SharedLoad(mcb.enabled) == 0;
    return disabled ? MOVE_CUT_DISABLED : MOVE_CUT_STOPPED;
}

double doneRange(void)
{
    const double range = SharedLoad(mpb.posCmdDoneRange);
    return range < 1e-6 ? POSCMDDONEVALUE : range;
}

// The measured joints stand within the done range of the commanded ones.
bool armAtCommand(void)
{
    const double range = doneRange();
    for (int i = 0; i < 6; i++) {
        if (!(fabs(SharedLoad(mpb.jC.v[i]) - SharedLoad(mpb.j6.v[i])) < range)) return false;
    }
    return true;
}

// The arrivals of moves that ended at rest, one word a number as the fates.
uint64_t s_arrivals[kRecords];

uint64_t &arrivalOf(uint64_t seq) { return s_arrivals[seq % kRecords]; }

void setArrival(uint64_t seq, int arrival) { SharedStore(arrivalOf(seq), seq << kFateBits | (uint64_t)arrival); }

// A set-point that moves less than this in a cycle stands still: far below
// any speed a move blends at, far above the rounding of a standing one.
constexpr double kRestStep = 1e-6;

// The awaited arrival (motion thread, in shared words as the records above):
// its number, its end command and the cycles it has been awaited. Moves that
// end at rest on the same end command one after the other (a move to where
// the one before it ended) share one arrival: the first of them and the last.
uint64_t s_awaitedFirst = 0;
uint64_t s_awaited = 0;
double s_awaitedEnd[6];
uint32_t s_awaitedCycles = 0;

// The last missed arrival, for the alarm its waiters raise.
struct MissedArrival {
    uint64_t first, last;  // the moves that shared it
    int joint;             // 0-based, the one farthest off the end
    double command;
    double measured;
};
SharedRecord<MissedArrival> s_missed;

// Gives every move still awaiting the shared arrival its outcome.
void decideAwaited(int arrival)
{
    const uint64_t last = SharedLoad(s_awaited);
    for (uint64_t seq = SharedLoad(s_awaitedFirst); seq != 0 && seq <= last; ++seq) {
        if (jmcMoveArrival(seq) == ARRIVAL_AWAITED) setArrival(seq, arrival);
    }
    SharedStore(s_awaited, 0);
    SharedStore(s_awaitedFirst, 0);
}

// The joint farthest off the awaited end, and how far.
int farthestOffTheEnd(double *off)
{
    int joint = 0;
    *off = 0;
    for (int i = 0; i < 6; i++) {
        const double d = fabs(SharedLoad(s_awaitedEnd[i]) - SharedLoad(mpb.j6.v[i]));
        if (!(d <= *off)) {
            *off = d;
            joint = i;
        }
    }
    return joint;
}

void missAwaited(void)
{
    double off = 0;
    const int joint = farthestOffTheEnd(&off);
    const MissedArrival missed = {SharedLoad(s_awaitedFirst), SharedLoad(s_awaited), joint,
                                  SharedLoad(s_awaitedEnd[joint]), SharedLoad(mpb.j6.v[joint])};
    SharedRecordPublish(s_missed, missed);
    decideAwaited(ARRIVAL_MISSED);
}

// The set-point stands still, and on the awaited end command when sameEnd:
// within a hundredth of the done range of it, so that a Cartesian move to the
// same point, whose joints its inverse kinematics solves some 2e-5 degree
// apart, ends there too.
bool setPointAtRest(bool *sameEnd)
{
    *sameEnd = SharedLoad(s_awaited) != 0;
    const double sameEndRange = fmax(doneRange() / 100, kRestStep);
    for (int i = 0; i < 6; i++) {
        const double command = SharedLoad(mpb.jC.v[i]);
        if (!(fabs(command - SharedLoad(mpb.jCLast.v[i])) < kRestStep)) return false;
        if (!(fabs(command - SharedLoad(s_awaitedEnd[i])) < sameEndRange)) *sameEnd = false;
    }
    return true;
}

// A move ending: at rest its arrival is awaited. An earlier one not yet seen
// is missed (the arm was never at its end while the next move ran to its
// own), unless this move ended at rest on the same end command: then the arm
// still heads for that end and the two share its arrival, the done time
// counted from the first one's end.
void awaitArrivalIfAtRest(uint64_t seq)
{
    bool sameEnd = false;
    const bool atRest = setPointAtRest(&sameEnd);
    if (atRest && sameEnd) {
        SharedStore(s_awaited, seq);
        setArrival(seq, ARRIVAL_AWAITED);
        return;
    }
    if (SharedLoad(s_awaited) != 0) missAwaited();
    if (!atRest) return;
    for (int i = 0; i < 6; i++) SharedStore(s_awaitedEnd[i], SharedLoad(mpb.jC.v[i]));
    SharedStore(s_awaitedCycles, 0);
    SharedStore(s_awaitedFirst, seq);
    SharedStore(s_awaited, seq);
    setArrival(seq, ARRIVAL_AWAITED);
}

}  // namespace

int jmcMoveFate(uint64_t seq)
{
    if (seq == 0) return MOVE_UNDECIDED;
    const uint64_t record = SharedLoad(recordOf(seq));
    const uint64_t recorded = record >> kFateBits;
    if (recorded == seq) return (int)(record & kFateMask);
    return recorded > seq ? MOVE_ENDED : MOVE_UNDECIDED;
}

bool jmcMoveTakenOn(uint64_t seq)
{
    if (seq == 0 || jmcMoveFate(seq) != MOVE_ENDED) return false;
    // The end marks the move settling before it decides it, so an ended move
    // read here is settling or no longer is; a cut of a settling move rewrites
    // its fate before it drops the mark, which the second look at the fate sees.
    if (SharedLoad(s_settling) == seq) return false;
    const int arrival = jmcMoveArrival(seq);
    if (arrival == ARRIVAL_AWAITED || arrival == ARRIVAL_MISSED) return false;
    return jmcMoveFate(seq) == MOVE_ENDED;
}

int jmcMoveArrival(uint64_t seq)
{
    const uint64_t record = SharedLoad(arrivalOf(seq));
    return seq != 0 && (record >> kFateBits) == seq ? (int)(record & kFateMask) : ARRIVAL_NONE;
}

void jmcMoveArrivalMissedAlarm(uint64_t seq)
{
    MissedArrival missed = {};
    SharedRecordRead(s_missed, &missed);
    // A later miss has taken the record: joint 1's alarm names the time-out.
    if (seq < missed.first || seq > missed.last)
        missed = {seq, seq, 0, SharedLoad(mpb.jC.v[0]), SharedLoad(mpb.j6.v[0])};
    SharedStore(mcb.motionAlarm, kxCtlJ1CmdDoneOverTime + (uint32_t)missed.joint);
    Write_Log(LOG_WARN, "J%d posCmdDone overTime jc %f j6 %f", missed.joint + 1, missed.command, missed.measured);
}

bool jmcMoveStandsAtItsEnd(uint64_t seq)
{
    if (seq == 0 || jmcMoveFate(seq) != MOVE_ENDED || SharedLoad(s_settling) != seq || !armAtCommand()) return false;
    // A cut of the settling move rewrites its fate before it drops the mark.
    return jmcMoveFate(seq) == MOVE_ENDED;
}

uint64_t jmcMoveLastIssuedHere(void) { return t_lastIssuedHere; }

uint64_t jmcMoveLastIssued(void) { return SharedLoad(s_lastIssued); }

uint64_t moveLedgerIssue(void) { return SharedAddFetch(s_issueCount, 1); }

void moveLedgerIssued(uint64_t seq)
{
    SharedStore(s_lastIssued, seq);
    t_lastIssuedHere = seq;
}

void moveLedgerTaken(uint64_t seq)
{
    SharedStore(s_takenUpTo, seq);
    SharedStore(s_pending, seq);
}

void moveLedgerHeldBack(void) { SharedStore(s_held, SharedLoad(s_pending)); }

void moveLedgerHeldTaken(void)
{
    SharedStore(s_pending, SharedLoad(s_held));
    SharedStore(s_held, 0);
}

void moveLedgerQueueCleared(uint64_t lastQueued)
{
    const int fate = cutFate();
    for (uint64_t seq = SharedLoad(s_takenUpTo) + 1; seq <= lastQueued; ++seq) decide(seq, fate);
    decide(SharedLoad(s_held), fate);
    SharedStore(s_held, 0);
}

void moveLedgerReset(void)
{
    for (uint64_t &record : s_fates) SharedStore(record, 0);
    for (uint64_t &record : s_arrivals) SharedStore(record, 0);
    SharedStore(s_awaited, 0);
    SharedStore(s_awaitedFirst, 0);
    SharedStore(s_takenUpTo, SharedLoad(s_lastIssued));
    SharedStore(s_decidedFloor, SharedLoad(s_lastIssued));
    SharedStore(s_pending, 0);
    SharedStore(s_running, 0);
    SharedStore(s_held, 0);
    SharedStore(s_settling, 0);
}

void moveLedgerPendingDropped(void)
{
    decide(SharedLoad(s_pending), cutFate());
    SharedStore(s_pending, 0);
}

void moveLedgerPendingRefused(void)
{
    decide(SharedLoad(s_pending), MOVE_REFUSED);
    SharedStore(s_pending, 0);
}

uint64_t moveLedgerPendingNumber(void) { return SharedLoad(s_pending); }

uint64_t moveLedgerRunningNumber(void) { return SharedLoad(s_running); }

void moveLedgerServiced(void)
{
    SharedStore(s_settling, 0);
    SharedStore(s_running, SharedLoad(s_pending));
    SharedStore(s_pending, 0);
}

void moveLedgerRunningEnded(void)
{
    uint64_t running = SharedLoad(s_running);
    // A request whose copy was held back for a second pass ends with that
    // pass: its copy still held, or taken again and pending behind this one.
    if (running != 0 && (running == SharedLoad(s_held) || running == SharedLoad(s_pending))) running -= 1;
    // The arrival and the settling before ended: a wait that finds the move
    // ended sees both.
    if (running != 0) awaitArrivalIfAtRest(running);
    SharedStore(s_settling, running);
    decideUpTo(running, MOVE_ENDED);
    SharedStore(s_running, 0);
}

void moveLedgerWatchArrival(void)
{
    const uint64_t seq = SharedLoad(s_awaited);
    if (seq == 0) return;
    double off = 0;
    farthestOffTheEnd(&off);
    if (off < doneRange()) {
        decideAwaited(ARRIVAL_SEEN);
        return;
    }
    // One cycle a millisecond, as the done time counts.
    const uint32_t cycles = SharedLoad(s_awaitedCycles) + 1;
    SharedStore(s_awaitedCycles, cycles);
    if (cycles > SharedLoad(mpb.posCmdDoneTime)) missAwaited();
}

void moveLedgerCutUnfinished(void)
{
    const int fate = cutFate();
    // The arm stopped short of an end it had not reached.
    const uint64_t awaited = SharedLoad(s_awaited);
    if (awaited != 0) {
        double off = 0;
        farthestOffTheEnd(&off);
        if (off < doneRange()) {
            decideAwaited(ARRIVAL_SEEN);
        } else {
            for (uint64_t seq = SharedLoad(s_awaitedFirst); seq <= awaited; ++seq) {
                if (jmcMoveArrival(seq) != ARRIVAL_AWAITED) continue;
                SharedStore(recordOf(seq), seq << kFateBits | (uint64_t)fate);
            }
            SharedStore(s_awaited, 0);
            SharedStore(s_awaitedFirst, 0);
        }
    }
    // A move whose interpolation ended while the arm had not yet reached
    // its end command is cut with the arm short of it: it did not arrive.
    const uint64_t settling = SharedLoad(s_settling);
    if (settling != 0 && SharedLoad(s_running) == 0 && !armAtCommand())
        SharedStore(recordOf(settling), settling << kFateBits | (uint64_t)fate);
    SharedStore(s_settling, 0);
    decideUpTo(SharedLoad(s_takenUpTo), fate);
    decide(SharedLoad(s_held), fate);
    SharedStore(s_held, 0);
    SharedStore(s_pending, 0);
    SharedStore(s_running, 0);
}
