#ifndef MOTIONCTL_MOTIONDATA_JMCMOVELEDGER_H
#define MOTIONCTL_MOTIONDATA_JMCMOVELEDGER_H

// The fate of each request put into the motion queue: ran to its end, or
// cut. A blocking move waits for its own request, not for an idle arm: after
// a stop, a disable or a queue clear the arm stands idle at its command,
// which looks like arrival to a wait that watches the arm alone.
//
// Every request appended to the motion queue gets the next number of one
// count (1, 2, ...), in queue order. The motion thread decides each number
// once: ended when the motion it carried ran to its end (also an early end
// of its own kind, such as a search that found its surface), cut when a stop,
// a disable or a clear took it from the queue, from the pending place or
// from the running motion, or stopped the arm on its way to the end command
// of a motion whose interpolation had ended. Decisions are stored before the planner state
// that shows them (the idle state, the empty queue), so a wait that reads
// the state first and the fate after never finds an idle arm whose move is
// not yet decided for a reason it could see.

#include <stdint.h>

enum MoveFate {
    MOVE_UNDECIDED = 0,
    MOVE_ENDED = 1,
    MOVE_CUT_STOPPED = 2,  // a stop, a fault or a queue clear
    MOVE_CUT_DISABLED = 3,  // the drives were disabled or asked to be
    // The planner refused it and went on with the rest (a new-spline point
    // whose block another client's motion broke): nothing was stopped.
    MOVE_REFUSED = 4,
};

// ---- Any thread -------------------------------------------------------------

// The fate of request number seq (0 is no request: undecided). A number
// decided so long ago that its record was reused answers MOVE_ENDED.
int jmcMoveFate(uint64_t seq);
// Request seq ran to its end and a later motion has taken the arm on from
// there (or a stop found the arm at its end): a blocking move whose end
// another client's motion follows has arrived, with the planner not at rest.
// A move that ended at rest has so only once its arrival was seen.
bool jmcMoveTakenOn(uint64_t seq);
// Request seq ran to its end, nothing has started after it and the arm
// stands within the done range of its end command: arrived, whatever else
// keeps the planner from its rest (a gripper another client moves).
bool jmcMoveStandsAtItsEnd(uint64_t seq);
// Whether the measured arm was seen at the end of a move that ended at rest
// (its set-point standing still at its end command). A move that blended
// into the next one has no arrival of its own to wait for (ARRIVAL_NONE).
// Moves that end at rest one after the other on the same end command (a
// move to where the one before it ended) share one arrival.
enum MoveArrival {
    ARRIVAL_NONE = 0,
    ARRIVAL_AWAITED = 1,  // ended at rest, the arm not yet within the done range
    ARRIVAL_SEEN = 2,     // the arm came within the done range of its end
    ARRIVAL_MISSED = 3,   // not within the done time, or a next move ended first elsewhere
};
int jmcMoveArrival(uint64_t seq);
// A blocking move's answer to a missed arrival: raises the position-reached
// time-out alarm of the joint that stood farthest off the end and logs it.
void jmcMoveArrivalMissedAlarm(uint64_t seq);
// The number of the last request the calling thread appended, 0 for none.
uint64_t jmcMoveLastIssuedHere(void);
// The number of the last request any thread appended, 0 for none.
uint64_t jmcMoveLastIssued(void);

// ---- The motion queue's own calls -------------------------------------------

// The producer, under the queue's append mutex, before it publishes the
// slot: the number of that request, which it also notes as its thread's and
// the last one. Appends take turns, so numbers follow the queue's order.
uint64_t moveLedgerIssue(void);
void moveLedgerIssued(uint64_t seq);
// The motion thread took the request seq out of the queue: it is pending.
void moveLedgerTaken(uint64_t seq);
// The pending request was held back for a second pass.
void moveLedgerHeldBack(void);
// The held-back copy was taken again: it is pending once more.
void moveLedgerHeldTaken(void);
// A clear emptied the queue up to the request lastQueued (its last entry when
// the clear read the tail) and dropped the held-back copy: the queued ones
// that were not taken yet are cut.
void moveLedgerQueueCleared(uint64_t lastQueued);
// Forgets everything (the queue's initialisation).
void moveLedgerReset(void);

// ---- The planner's calls (motion thread) ------------------------------------

// The numbers of the pending request and of the running motion, 0 for none.
uint64_t moveLedgerPendingNumber(void);
uint64_t moveLedgerRunningNumber(void);
// The pending request was dropped before it ran.
void moveLedgerPendingDropped(void);
// The pending request was refused, the arm going on with what else runs.
void moveLedgerPendingRefused(void);
// The pending request starts as the running motion.
void moveLedgerServiced(void);
// The running motion ran to its end (every request before it with it). One
// whose set-point stands still at its end ended at rest: its arrival is
// awaited.
void moveLedgerRunningEnded(void);
// Once a cycle: the awaited arrival is seen once every measured joint is
// within the done range of the end command, missed after the done time.
void moveLedgerWatchArrival(void);
// A stop or a disable ended the running motion and everything taken behind
// it; the queue's own clear cuts what is still queued. A move that ended
// last, with nothing started after it, is cut too while the arm has not yet
// reached its end command: the arm stops short of it. So is a move whose
// arrival is still awaited with the arm off its end.
void moveLedgerCutUnfinished(void);

#endif
