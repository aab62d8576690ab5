// On-line re-timing of a running joint move. A 0.5 s cubic carries every
// joint from its current position and speed onto the planned path at the new
// speed; the joints then run at constant speed and stop on the goal, while the
// move's cycle counter follows their progress on the planned path.

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/online/jmconlinequeue.h"
#include "motionctl/online/jmconlinespeed.h"

namespace {

enum { IDLE = 0, START = 1, TRANSITION = 2, CONSTANT = 3 };

struct JOINT_SPEEDCHANGE_STATE {
    uint8_t changeFlagLast;
    double jointPosBefore[6];
    double jointVelBefore[6];
    int jointNum;
    double changeTotalTime;
    int changeDoneTime;
    int changeTime;
    double jointPosAfter[6];
    double jointVelAfter[6];
    double a0[6], a1[6], a2[6], a3[6];
    double jointPosRecord[6];
    double jointVelRecord[6];
    double jointVelCmd[6];
    // A joint's stop once it has begun: its way a cycle and what that way
    // loses each cycle; 0: not braking yet.
    double stopStep[6], stopDecrement[6];
    double targetVel[6];   // of the change under way
    uint8_t *changeFlag;   // its request flag
    int startCount;        // planned count at the set point when it began
    // The running move's joint speeds the queued moves stand at since a
    // change of this move rewrote them; 0: its limits, as planned.
    double queueVel[6];
    float overrideTaken;  // the override the change ramps to; -1 not known
    bool newerAsked;      // its end found a newer override: a new request
};

// What differs between the override change and the two reduced-speed modes.
struct Instance {
    uint8_t *state;
    bool logWhenAbandoned;  // "changeTotalTime" when the change is dropped
    bool logWhenStarted;    // "changeTotalTime" when the change goes on
    bool limitsFromOverride;  // end of transition: scale by the override, else take the target
    bool restartsOnNewSpeed;  // a newer speed asked while a change runs starts it again
    int (*rewriteQueue)(double *targetVel);
    JOINT_SPEEDCHANGE_STATE *engine;
};

JOINT_SPEEDCHANGE_STATE speedChangeState;
// The override handed with this cycle's request; -1 none or not an override's.
float cycleOverride = -1;
JOINT_SPEEDCHANGE_STATE reduceMode1State;
JOINT_SPEEDCHANGE_STATE reduceMode2State;

int sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

void sampleAt(int count, double *q) {
    for (int j = 0; j < 6; j++) q[j] = mpb.jC.v[j];
    getMotionCmdAtAnyNum_PTP(count, q);
}

// A move slowed to a stand by an override of 0 has no speed left whose
// direction a new change could follow.
bool standing(const JOINT_SPEEDCHANGE_STATE &e, uint8_t state) {
    if (state != CONSTANT) return false;
    for (int j = 0; j < 6; j++) {
        if (fabs(e.jointVelAfter[j]) >= 1e-6) return false;
    }
    return true;
}

// The first planned count at least way along joint n from the set point, in
// the direction of the move (the plan moves monotonically along a joint
// move), searched from count lo up to hi.
int countAlongWay(int n, double way, int lo, int hi) {
    const double from = mpb.jC.v[n];
    const double ahead = mpb.jointPos.v[n] >= from ? 1.0 : -1.0;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        double q[6];
        sampleAt(mid, q);
        if ((q[n] - from) * ahead >= way) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// From a stand the transition is a plain ramp to the new speed, which covers
// half the distance that speed would, searched up to the usual end count.
int rampEndFromStand(int n, double way, int latest) { return countAlongWay(n, way, mpb.ci.c, latest); }

void abandon(const Instance &in, uint8_t *changeFlag, double *targetVel) {
    *in.state = IDLE;
    jmcModeOverrideChangeLeft(changeFlag);
    in.rewriteQueue(targetVel);
}

// No joint of the command moves: a move in its first cycle, or held.
bool commandAtRest(int nj) {
    for (int j = 0; j < nj; j++) {
        if (fabs(mpb.jCvelRaw.v[j]) >= 1e-9) return false;
    }
    return true;
}

// Hermite cubic of joint j from (jointPosBefore, jointVelBefore) at t = 0 to
// (jointPosAfter, jointVelAfter) at t = T.
void planCubic(JOINT_SPEEDCHANGE_STATE &e, int j, double T) {
    const double pB = e.jointPosBefore[j], vB = e.jointVelBefore[j], pA = e.jointPosAfter[j],
                 vA = e.jointVelAfter[j];
    e.a0[j] = pB;
    e.a1[j] = vB;
    e.a2[j] = 3 * (pA - pB) / (T * T) - (2 * vB + vA) / T;
    e.a3[j] = (vB + vA) / (T * T) - 2 * (pA - pB) / (T * T * T);
}

double cubicAt(const JOINT_SPEEDCHANGE_STATE &e, int j, double t) {
    return e.a0[j] + e.a1[j] * t + e.a2[j] * t * t + e.a3[j] * t * t * t;
}

double cubicSpeedAt(const JOINT_SPEEDCHANGE_STATE &e, int j, double t) {
    return e.a1[j] + 2 * e.a2[j] * t + 3 * e.a3[j] * t * t;
}

// Slowest ramp time of the joints' speed changes dv[j] within the arm's joint
// accelerations, at least shortest (the usual half second).
double rampTime(const double *dv, int nj, double shortest = 0.5) {
    double T = shortest;
    // A hair under each limit: a ramp at a limit itself passes it by the
    // rounding of the set points it is sampled into.
    const double within = 1 - 1e-8;
    for (int j = 0; j < nj; j++) {
        const double a = mpb.defaultJointAccel.v[j];
        if (a > 1e-6) T = fmax(T, fabs(dv[j]) / (a * within));
    }
    // Whole cycles, never fewer than the accelerations need: a ramp ending
    // within a cycle leaves the rest of its speed change to the first cycle
    // after it.
    return ceil(T * 1000.0 - 1e-9) / 1000.0;
}

// The plan slows joint n this cycle: the move brakes to its end, where no
// ramp to another speed fits before the goal.
bool planBrakes(int n) {
    double q[6];
    sampleAt(mpb.ci.c + 1, q);
    const double now = fabs(mpb.jC.v[n] - mpb.jCLast.v[n]), next = fabs(q[n] - mpb.jC.v[n]);
    return now > 1e-9 && next < now - 1e-9;
}

// A new speed asked while this move is already being re-timed: the plan's
// clock no longer matches the arm's speed, so the transition ramps from the
// set point's own position and speed to the new speed over the way that ramp
// covers, and ends on the planned path there. A change that would not fit
// before the goal lowers its end speed so that ramp and stop fit; one asked
// in the final stop or while the plan brakes to its end, and a raise that
// would end the move no sooner, leave the move to end as it runs. false when
// the running re-timing goes on unchanged.
// from is the state the set point of this cycle comes from: START for the
// planned one, TRANSITION or CONSTANT for a change's. late: a first change
// whose usual transition would not end well before the move's end.
bool restartChange(const Instance &in, double *targetVel, uint8_t *changeFlag, uint8_t from, bool late = false) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    for (int j = 0; j < 6; j++) e.targetVel[j] = targetVel[j];
    e.overrideTaken = cycleOverride;
    in.rewriteQueue(targetVel);
    if (mpb.interMode != JOINT) return false;
    const int nj = joints();
    double pB[6], vB[6], direction[6];
    const bool inTransition = from == TRANSITION;
    const double t = e.changeTime / 1000.0;
    for (int j = 0; j < nj; j++) {
        if (from == START) {
            // The speed the plan gives this cycle: the last cycle's lags by
            // the plan's own acceleration.
            vB[j] = (mpb.jC.v[j] - mpb.jCLast.v[j]) * 1000.0;
            pB[j] = mpb.jC.v[j];
        } else if (inTransition) {
            vB[j] = cubicSpeedAt(e, j, t);
            pB[j] = cubicAt(e, j, t);
        } else {
            vB[j] = e.jointVelRecord[j];
            pB[j] = e.jointPosRecord[j] + vB[j] * 0.001;
        }
    }
    bool atRest = true;
    for (int j = 0; j < nj; j++) atRest = atRest && fabs(vB[j]) < 1e-9;
    for (int j = 0; j < nj; j++) direction[j] = atRest ? mpb.jointPos.v[j] - pB[j] : vB[j];
    int n = 0;
    for (int j = 1; j < nj; j++) {
        if (fabs(direction[j]) > fabs(direction[n])) n = j;
    }
    const double rest = fabs(mpb.jointPos.v[n] - pB[n]);
    if (rest <= fabs(vB[n]) / 4 || fabs(direction[n]) < 1e-9) return false;
    if (late && planBrakes(n)) return false;

    // Ramp and the final stop (a quarter second at the end speed) must fit
    // the way left. Where the usual half-second ramp does not, the ramp is as
    // short as the joints' accelerations allow, and the end speed is lowered
    // until they fit, each lower speed with the ramp its accelerations need.
    double speed = fabs(targetVel[n]), T = 0.5;
    auto rampFor = [&](double v, double shortest) {
        double dv[6];
        const double r = v / fabs(direction[n]);
        for (int j = 0; j < nj; j++) dv[j] = sign(direction[j]) * fabs(direction[j] * r) - vB[j];
        return rampTime(dv, nj, shortest);
    };
    auto need = [&](double v, double ramp) { return (fabs(vB[n]) + v) / 2 * ramp + v / 4; };
    auto fits = [&](double v, double ramp) { return rest >= need(v, ramp) * (1 - 1e-9); };
    T = rampFor(speed, 0.5);
    const double present = fabs(vB[n]);
    if (!fits(speed, T) && speed > present && fits(present, rampFor(present, 0.05))) {
        // Speeding up, the way a ramp and stop need grows with the end
        // speed: the fastest between the present speed and the one asked
        // whose shortest ramp and stop fit, so that a raise takes what the
        // way left allows rather than a guess below the present speed.
        double lo = present, hi = speed;
        if (!fits(hi, rampFor(hi, 0.05))) {
            for (int i = 0; i < 40; i++) {
                const double mid = (lo + hi) / 2;
                if (fits(mid, rampFor(mid, 0.05))) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            speed = lo;
        }
        T = rampFor(speed, 0.05);
    }
    for (int i = 0; i < 8 && !fits(speed, T); i++) {
        T = rampFor(speed, 0.05);
        if (rest >= need(speed, T) * (1 - 1e-9)) break;
        speed = fmax(0.0, (rest - fabs(vB[n]) * T / 2) / (T / 2 + 0.25));
        T = rampFor(speed, 0.05);
    }
    // No ramp fits: the move runs to its end as it runs and the change acts
    // from the next move.
    if (need(speed, T) > rest * (1 + 1e-9) || speed < 1e-6) return false;
    // A raise of the planned speed whose ramp, run and stop (half a second)
    // take longer than the plan still runs would end the running move later;
    // one from a stand has no planned pace left to compare.
    const double planned = from == START ? mpb.curLimitsJnt.maxVel.v[n] : fabs(vB[n]);
    const bool raise = fabs(targetVel[n]) > planned;
    if (raise && speed <= fabs(vB[n])) return false;
    if (raise && from == START && fabs(vB[n]) > 1e-6) {
        const double run = (rest - (fabs(vB[n]) + speed) / 2 * T - speed / 4) / speed;
        if ((T + run + 0.5) * 1000.0 >= mpb.ci.sigma - 2 - mpb.ci.c) return false;
    }
    const double ratio = speed / fabs(direction[n]);

    for (int j = 0; j < 6; j++) mpb.jC.v[j] = j < nj ? pB[j] : mpb.jC.v[j];
    const int last = mpb.ci.sigma - 2;
    const int lo = inTransition ? e.startCount : mpb.ci.c;  // a count not ahead of the set point
    const int now = countAlongWay(n, 0, lo < 0 ? 0 : lo, last);
    const double way = (fabs(vB[n]) + speed) / 2 * T;
    const int done = countAlongWay(n, way, now, last);
    double pA[6];
    sampleAt(done, pA);
    if (done > now) {
        // The ramp ends between two planned counts: a whole count's way more
        // or less bends a short ramp's cubic beyond the joints' accelerations.
        double before[6];
        sampleAt(done - 1, before);
        const double w1 = fabs(before[n] - pB[n]), w2 = fabs(pA[n] - pB[n]);
        if (w2 > w1 && way >= w1 && way <= w2) {
            const double f = (way - w1) / (w2 - w1);
            for (int j = 0; j < nj; j++) pA[j] = before[j] + f * (pA[j] - before[j]);
        }
    }
    for (int j = 0; j < nj; j++) {
        double v = sign(direction[j]) * fabs(direction[j] * ratio);
        if (fabs(pA[j] - mpb.jointPos.v[j]) < fabs(v) / 4) v = 4 * (mpb.jointPos.v[j] - pA[j]);
        e.jointPosBefore[j] = pB[j];
        e.jointVelBefore[j] = vB[j];
        e.jointPosAfter[j] = pA[j];
        e.jointVelAfter[j] = e.jointVelRecord[j] = v;
        planCubic(e, j, T);
    }
    e.jointNum = n;
    e.changeTotalTime = T;
    e.changeDoneTime = done;
    e.changeFlag = changeFlag;
    // This cycle's set point is the new cubic's start; the next is one
    // cycle into it.
    e.startCount = now, e.changeTime = 1;
    SharedStore(mpb.ci.c, now);
    *in.state = TRANSITION;
    SharedStore(*changeFlag, 1);
    return true;
}

// Start of a change: plan the transition cubic, or drop the change.
void startChange(const Instance &in, double *targetVel, uint8_t *changeFlag, bool fromStand) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    for (double &v : e.queueVel) v = 0;
    if (mpb.interMode != JOINT) {
        abandon(in, changeFlag, targetVel);
        return;
    }
    *in.state = TRANSITION;
    const int nj = joints();
    for (int j = 0; j < 6; j++) e.targetVel[j] = targetVel[j];
    e.overrideTaken = cycleOverride;
    e.changeFlag = changeFlag;
    // A command with no speed has no direction to follow either: it ramps
    // up along the way left to the goal, as from a stand.
    if (commandAtRest(nj)) fromStand = true;
    double direction[6] = {0, 0, 0, 0, 0, 0};
    for (int j = 0; j < nj; j++) {
        e.jointPosBefore[j] = mpb.jC.v[j];
        e.jointVelBefore[j] = mpb.jCvelRaw.v[j] * 1000.0;
        // From a stand the way left to the goal gives the direction and the
        // speed ratios, since a joint move is a straight line in joint space.
        direction[j] = fromStand ? mpb.jointPos.v[j] - mpb.jC.v[j] : e.jointVelBefore[j];
    }
    int n = 0;
    for (int j = 1; j < nj; j++) {
        if (fabs(direction[j]) > fabs(direction[n])) n = j;
    }
    e.jointNum = n;
    const double dv = fabs(targetVel[n] - e.jointVelBefore[n]);
    e.changeTotalTime = dv / (2.0 * dv);
    const double T = e.changeTotalTime;
    if (!(T >= 1e-6)) {
        abandon(in, changeFlag, targetVel);
        if (in.logWhenAbandoned) Write_Log(LOG_INFO, "changeTotalTime %f", T);
        return;
    }
    if (in.logWhenStarted) Write_Log(LOG_INFO, "changeTotalTime %f", T);
    const double f = fabs(targetVel[n]) >= fabs(e.jointVelBefore[n]) ? 1.0 : 0.5;
    e.changeDoneTime = (int)(mpb.ci.c + T * 1000.0 * f);
    if (fromStand) e.changeDoneTime = rampEndFromStand(n, fabs(targetVel[n]) * T / 2, e.changeDoneTime);
    // The plan's clock runs at the old speed: a cubic ending where the plan
    // is after the transition time would run backwards to meet it on a
    // larger change. The override's transition ramps over the way the ramp
    // itself covers, fitted to the way left, so a short move's end takes it
    // too.
    const bool late = mpb.ci.sigma - 3 <= e.changeDoneTime + 500;
    if (in.restartsOnNewSpeed && restartChange(in, targetVel, changeFlag, START, late)) return;
    if (late) {
        abandon(in, changeFlag, targetVel);
        return;
    }
    sampleAt(e.changeDoneTime, e.jointPosAfter);

    // The fastest joint ends at its target; the others keep their share of
    // its speed so that all stay on the planned line.
    const double reference = fabs(direction[n]);
    const double ratio = reference < 1e-6 ? 1.0 : targetVel[n] / reference;
    for (int j = 0; j < nj; j++) {
        const double vEnd = j == n ? fabs(targetVel[n]) : fabs(direction[j] * ratio);
        double vA = sign(direction[j]) * vEnd;
        if (fabs(e.jointPosAfter[j] - mpb.jointPos.v[j]) < fabs(vA) / 4) {
            vA = 4 * (mpb.jointPos.v[j] - e.jointPosAfter[j]);
        }
        e.jointVelAfter[j] = vA;
        e.jointVelRecord[j] = vA;
        planCubic(e, j, T);
    }
    // This cycle's set point is the cubic's start; the next is one cycle
    // into it, not a second cycle on the same point.
    e.changeTime = 1;
    e.startCount = mpb.ci.c;
    in.rewriteQueue(targetVel);
}

bool targetsDiffer(const double *a, const double *b) {
    for (int j = 0; j < joints(); j++) {
        if (fabs(a[j] - b[j]) > 1e-9 * fmax(1.0, fabs(b[j]))) return true;
    }
    return false;
}

void endOfTransition(const Instance &in, double *targetVel) {
    const int nj = joints();
    if (!in.limitsFromOverride) {
        for (int j = 0; j < nj; j++) mpb.curLimitsJnt.maxVel.v[j] = targetVel[j];
        return;
    }
    double r = 1;
    if (in.restartsOnNewSpeed) {
        // The limits follow the speed the transition reached, also one from
        // a stand, where the override ratio has no last override to divide
        // by; a stand keeps the limits the next change is scaled from.
        const JOINT_SPEEDCHANGE_STATE &e = *in.engine;
        const double base = mpb.curLimitsJnt.maxVel.v[e.jointNum], reached = fabs(e.targetVel[e.jointNum]);
        if (base < 1e-6 || reached < 1e-6) return;
        r = reached / base;
    } else if (!onlineOverrideRatio(&r)) {
        return;
    }
    for (int j = 0; j < nj; j++) {
        mpb.curLimitsJnt.maxVel.v[j] *= r;
        mpb.curLimitsJnt.maxAcc.v[j] *= r;
    }
}

void transitionCycle(const Instance &in, double *targetVel, uint8_t *changeFlag) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    const double t = e.changeTime / 1000.0;
    for (int j = 0; j < joints(); j++) mpb.jC.v[j] = cubicAt(e, j, t);
    // The counter runs on by the cycle while the cubic runs by its own
    // clock: held at the count the transition ends on, it cannot reach the
    // move's end, and end the move, before the set point has.
    if (in.restartsOnNewSpeed && mpb.ci.c > e.changeDoneTime) SharedStore(mpb.ci.c, e.changeDoneTime);
    e.changeTime += 1;
    // The override's cubic runs to its end point: stopping a cycle short
    // leaves its last speed to be dropped in one cycle.
    const double last = e.changeTotalTime * 1000.0 + (in.restartsOnNewSpeed ? 1e-6 : 0.0);
    if (e.changeTime >= last) {
        *in.state = CONSTANT;
        for (int j = 0; j < 6; j++) e.stopStep[j] = e.stopDecrement[j] = 0;
        // A newer override asked after this cycle's read is a change from
        // the one this transition reached, taken from the next cycle.
        e.newerAsked = !jmcModeOverrideChangeTaken(changeFlag, e.overrideTaken);
        for (int j = 0; j < 6; j++) e.jointPosRecord[j] = mpb.jC.v[j];
        SharedStore(mpb.ci.c, e.changeDoneTime);
        endOfTransition(in, targetVel);
    }
}

// What each cycle's way must lose for a stop from a way of step a cycle to
// cover rest in whole cycles and end at rest: n cycles of step - d, ...,
// step - n d, the last of them no longer than d.
double stopDecrementFor(double step, double rest) {
    const double n = ceil(2 * rest / step - 1e-9);
    return 2 * (n * step - rest) / (n * (n + 1));
}

void constantSpeedCycle(const Instance &in) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    const int nj = joints();
    double p[6];
    for (int j = 0; j < 6; j++) p[j] = e.jointPosRecord[j];
    for (int j = 0; j < nj; j++) {
        const double vA = e.jointVelAfter[j];
        const double toGoal = mpb.jointPos.v[j] - e.jointPosRecord[j];
        // The stop brakes at up to 2 vA per second, in whole cycles that end
        // on the goal at rest: each cycle's way a like amount shorter, the
        // last no longer than that amount, so that no step, the last
        // included, is harder than the others. It begins on the last cycle
        // from which such a stop still fits within that braking.
        const double cruise = fabs(vA) * 0.001, rest = fabs(toGoal);
        const double hardest = 2 * fabs(vA) * 0.001 * 0.001;  // per cycle squared
        if (e.stopDecrement[j] <= 0 && cruise > 0 &&
            (rest - cruise <= 0 || stopDecrementFor(cruise, rest - cruise) > hardest)) {
            e.stopStep[j] = cruise;
            e.stopDecrement[j] = rest > 0 ? stopDecrementFor(cruise, rest) : cruise;
        }
        double step = cruise;
        if (e.stopDecrement[j] > 0) {
            e.stopStep[j] = fmax(0.0, e.stopStep[j] - e.stopDecrement[j]);
            step = e.stopStep[j];
        }
        e.jointVelCmd[j] = sign(vA) * step * 1000;
        // The stop ramp is cut into whole cycles: a last step longer than
        // the way left ends on the goal instead of passing it and turning.
        p[j] = e.jointPosRecord[j] + sign(toGoal) * fmin(step, fabs(toGoal));
    }

    // Keep the counter at the first planned count ahead of the new set point.
    const int n = e.jointNum;
    const int last = mpb.ci.sigma - 2;
    int found = 0;
    for (int i = 0; i < 100; i++) {
        int k = mpb.ci.c + i;
        if (k > last) k = last;
        if (k == last) {
            found = i;
            break;
        }
        double q[6];
        sampleAt(k, q);
        if (fabs(p[n] - mpb.jCLast.v[n]) < fabs(q[n] - mpb.jCLast.v[n])) {
            found = i;
            break;
        }
    }
    SharedStore(mpb.ci.c, found == 0 ? mpb.ci.c - 1 : mpb.ci.c + found - 1);

    bool done = true;
    for (int j = 0; j < 6; j++) {
        if (!(fabs(e.jointVelCmd[j]) < mpb.posCmdDoneRange / 10 && fabs(p[j] - mpb.jointPos.v[j]) < mpb.posCmdDoneRange))
            done = false;
    }
    if (done) SharedStore(mpb.ci.c, last);
    if (mpb.ci.c >= last) *in.state = IDLE;
    for (int j = 0; j < 6; j++) {
        e.jointVelRecord[j] = e.jointVelCmd[j];
        e.jointPosRecord[j] = p[j];
    }
    for (int j = 0; j < nj; j++) mpb.jC.v[j] = p[j];
}

int runJointEngine(const Instance &in, double *targetVel, uint8_t *changeFlag) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    bool fromStand = false;
    cycleOverride = -1;
    if (in.restartsOnNewSpeed) {
        float from = 0;
        jmcModeOverrideHanded(&cycleOverride, &from);
    }
    e.newerAsked = false;
    const bool asked = SharedLoad(*changeFlag) == 1;
    if (e.changeFlagLast == 0 && asked) {
        if (*in.state == IDLE) {
            *in.state = START;
        } else if (standing(e, *in.state) && !in.restartsOnNewSpeed) {
            *in.state = START;
            fromStand = true;
        } else if (!in.restartsOnNewSpeed) {
            // A change of this move is under way: only the queue follows.
            SharedStore(*changeFlag, 0);
            in.rewriteQueue(targetVel);
        } else {
            // A change of this move is under way: it starts again from
            // where the set point is, at the newest speed.
            if (!restartChange(in, targetVel, changeFlag, *in.state)) {
                if (*in.state == CONSTANT) jmcModeOverrideChangeLeft(changeFlag);
            } else {
                e.changeFlagLast = 1;
                return 0;
            }
        }
    } else if (in.restartsOnNewSpeed && asked && *in.state == TRANSITION && targetsDiffer(targetVel, e.targetVel)) {
        // A newer speed asked while the transition runs.
        if (restartChange(in, targetVel, changeFlag, *in.state)) {
            e.changeFlagLast = 1;
            return 0;
        }
    }
    switch (*in.state) {
        case START:
            startChange(in, targetVel, changeFlag, fromStand);
            if (*in.state == IDLE) return 0;
            break;
        case TRANSITION:
            transitionCycle(in, targetVel, changeFlag);
            break;
        case CONSTANT:
            constantSpeedCycle(in);
            break;
        default:
            break;
    }
    e.changeFlagLast = e.newerAsked ? 0 : SharedLoad(*changeFlag);
    return 0;
}

// standsAt: the joint speeds the queue stands at, kept up to date; none: the
// running move's limits.
void rewriteQueueJoint(double *targetVel, double *standsAt) {
    const int nj = joints();
    double ratio[6] = {1, 1, 1, 1, 1, 1};
    // A change while another of this move is under way finds the queue at
    // that one's speed while the limits are still the planned ones.
    for (int j = 0; j < nj; j++) {
        const double limit = mpb.curLimitsJnt.maxVel.v[j];
        ratio[j] = onlineSpeedRatio(targetVel[j], standsAt != nullptr && standsAt[j] > 1e-6 ? standsAt[j] : limit);
    }
    if (onlineRescaleQueuedMoves(ratio, nj, ratio[0]) && standsAt != nullptr) {
        for (int j = 0; j < nj; j++) standsAt[j] = targetVel[j];
    }
    jmcBlendOutGiveUp();
    for (int j = 0; j < 6; j++) SharedStore(mpb.ci.blend_0[j], 0);
    memset(&mpb.nextJntBlendPar, 0, sizeof(mpb.nextJntBlendPar));
    mpb.updateBlending = 0;
}

// A running change ends as if its transition had run out: the move's limits
// take the new speed and the request is done; the instance goes idle.
void endRetiming(const Instance &in) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    if (*in.state == TRANSITION) {
        endOfTransition(in, e.targetVel);
        if (e.changeFlag != nullptr) SharedStore(*e.changeFlag, 0);
    }
    *in.state = IDLE;
    e.changeFlagLast = 0;
}

const Instance kSpeedChange = {&mcb.speedChangeRefreshFlagJ, true, false, true, true,
                               speedChangeUpdateCmdQueueJoint, &speedChangeState};
const Instance kReduceMode1 = {&mcb.speedChangeRefreshFlagR1J, true, true, false, false,
                               reduceModeUpdateCmdQueueJoint, &reduceMode1State};
const Instance kReduceMode2 = {&mcb.speedChangeRefreshFlagR2J, false, true, false, false,
                               reduceModeUpdateCmdQueueJoint, &reduceMode2State};

}  // namespace

// Only the motions whose cycle re-times its path follow a new speed: joint
// moves on this engine, lines and arcs (MoveL, MoveC) on the Cartesian one, the
// paths on the path clock (the B-spline, joint spline and Cartesian spline
// blocks, the recorded playbacks, circles and spirals). Every other kind keeps
// the speed it was planned at, so a change during it is refused rather than
// stored unseen: so do the moves under a FIR profile, which is sampled by the
// plan's own count.
bool onlineSpeedChangeTakes(void) {
    const int type = SharedLoad(mpb.mpbType);
    const int mode = SharedLoad(mpb.interMode);
    if (jmcPathClockServes(type, mode)) return true;
    if (type != MotionCmd) return false;
    if (mode == JOINT) return !jmcJointFirProfileRuns();
    if (mode == CARTESIANLIN || mode == CARTESIANARC) return !jmcCartFirProfileRuns();
    return false;
}

int speedChangeUpdateCmdQueueJoint(double *targetVel) {
    rewriteQueueJoint(targetVel, speedChangeState.queueVel);
    return 0;
}

int reduceModeUpdateCmdQueueJoint(double *targetVel) {
    rewriteQueueJoint(targetVel, nullptr);
    return 0;
}

int speedChangeMotionJoint(double *targetVel, uint8_t *changeFlag) {
    onlineOverrideEngineRan();
    return runJointEngine(kSpeedChange, targetVel, changeFlag);
}

int reduceMode1PlanJoint(double *targetVel, uint8_t *changeFlag) {
    return runJointEngine(kReduceMode1, targetVel, changeFlag);
}

int reduceMode2PlanJoint(double *targetVel, uint8_t *changeFlag) {
    return runJointEngine(kReduceMode2, targetVel, changeFlag);
}

int speedChangeEndJoint(void) {
    for (const Instance *in : {&kSpeedChange, &kReduceMode1, &kReduceMode2}) endRetiming(*in);
    return 0;
}
