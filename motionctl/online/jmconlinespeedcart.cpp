// On-line re-timing of a running linear or arc move. The TCP path speed is
// ramped linearly to the new value in 1/3 s (a lowering longer, or eased in,
// where a joint would take the ramp over its acceleration limit), held, and
// braked to a stop on the goal. Each cycle the set point advances along the
// polygon through the plan's samples, turns toward the planned pose at the
// same rate, and the move's cycle counter is re-synchronised with the plan.

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinequeue.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/planning/jmcadvancemath.h"


namespace {

enum { IDLE = 0, START = 1, RAMP = 2, CONSTANT = 3, FINISHED = 4 };

// Poses of the running move handed down by the caller.
struct Path {
    TRSF start, via, goal;
};

struct CART_SPEEDCHANGE_STATE {
    uint8_t changeFlagLast;
    double tcpPosVelBefore;
    double tcpPosVelAfter;
    double tcpPosVelRecord;
    double tcpPosVelCmd;
    TRSF tcpTrsfRecord;
    double changeTotalTime;
    double rampRate;  // 1 / the ramp's time: the share of the change a second
    // The ramp eases in and out (its acceleration grows from zero and falls
    // back to it), else it is linear: a lowering whose linear ramp takes a
    // joint past its limit while the path's own bend loads it.
    bool easedRamp;
    int changeTime;
    double targetVel;    // speed the running change ramps to
    uint8_t *changeFlag; // its request flag
    // The running move's speed the queued moves stand at since a change of
    // this move rewrote them; 0: its limit, as planned.
    double queueVel;
    // The speed limit the running move was planned with and the speed its
    // plan cruises at, taken at its first change (a change rescales the
    // limit); 0: the plan is not held below the limit.
    double planLimit;
    double planCruise;
    // The override the change ramps to and the one it is made from; -1 not
    // known.
    float overrideTaken, overrideFrom;
    bool newerAsked;  // its end found a newer override: a new request
};

// What the lowering's ramp check needs of the cycle that takes the change,
// kept with the tries still to run when they are carried into the next
// cycle: the change's cycle sends the set point it starts from, so the ramp
// first steps in the next one, and the ramp found is the same.
struct LOWER_RAMP_SEARCH {
    bool pending;      // tries carried into the next cycle
    Path path;
    TRSF cur;          // the set point the change starts from
    int count;         // the plan's cycle counter then
    JNTS lastSent;     // the joints sent last then, and their last step
    JNTS stepSent;
    double d, vB, vAsked, T0, rate0;  // the way left, speeds from and to
    bool shorter, fits;
    // The tries: the ramp's time, end speed and load so far, the try before;
    // eased: the ramp found eases in (its eased try ran: easedTried).
    double T, vA, load, timeBefore, loadBefore;
    bool eased, easedTried;
    int tries;         // aimed tries run; -1: not even the first ramp's
    long work;         // ramp cycles run aside in this motion cycle
};

struct Instance {
    uint8_t *state;
    bool limitsFromOverride;  // end of ramp: scale by the override, else take the target
    int (*rewriteQueue)(double targetVel);
    CART_SPEEDCHANGE_STATE *engine;
    LOWER_RAMP_SEARCH *search;
};

CART_SPEEDCHANGE_STATE speedChangeState;
// The override and its last handed with this cycle's request; -1 none or not
// an override's.
float cycleOverride = -1, cycleOverrideFrom = -1;
CART_SPEEDCHANGE_STATE reduceMode1State;
CART_SPEEDCHANGE_STATE reduceMode2State;

int sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

double distance(const VECT &a, const VECT &b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

TRSF plannedAt(const Path &path, int count, const TRSF &fallback) {
    TRSF s = fallback;
    if (mpb.interMode == CARTESIANARC) {
        getMotionCmdAtAnyNum_ARC(path.start, path.via, path.goal, count, &s);
    } else {
        getMotionCmdAtAnyNum_LIN(path.start, path.goal, count, &s);
    }
    return s;
}

void logDistance(double d, double targetVel, const CART_SPEEDCHANGE_STATE &e) {
    Write_Log(LOG_INFO, "dccDistance %f targetVel %f tcpPosVelBefore %f changeTotalTime %f tcpPosVelAfter %f", d,
              targetVel, e.tcpPosVelBefore, e.changeTotalTime, e.tcpPosVelAfter);
}

void logPose(const char *fmt, const TRSF &t) {
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    Write_Log(LOG_INFO, fmt, t.p.x, t.p.y, t.p.z, rx, ry, rz);
}

// The move runs on at the speed it had: a later change during it is made
// from that speed. queueDone: the queued moves took the change already.
void abandon(const Instance &in, uint8_t *changeFlag, double targetVel, bool queueDone = false) {
    *in.state = IDLE;
    jmcModeOverrideChangeLeft(changeFlag);
    if (!queueDone) in.rewriteQueue(targetVel);
}

// Moves the set point by step s along the planned path and re-synchronises
// the counter; the new set point goes to *result. The set point walks the
// polygon through the plan's samples, from the segment that ends at the
// present count, so it turns only at the plan's own poses: a step along one
// chord drawn back onto the next moves it sideways each time the counter
// holds, a step of the joints in that cycle. *count: the plan's cycle
// counter the step starts from and ends at. known, when given, holds the
// plan pose the last step ended on (a slowed set point stays on one chord
// for several cycles): it is not computed again.
struct KnownPlanPose {
    int count;  // -1: none yet
    TRSF pose;
};

void advanceCounted(CART_SPEEDCHANGE_STATE &e, double s, const Path &path, const TRSF &cur, int *count,
                    TRSF *result, KnownPlanPose *known = nullptr) {
    const int last = mpb.ci.sigma - 2;
    int k = *count < last ? *count : last;
    TRSF S = known != nullptr && known->count == k ? known->pose : plannedAt(path, k, cur);
    VECT P = e.tcpTrsfRecord.p;
    double left = s;
    for (int i = 0; i < 100; i++) {
        const double d = distance(P, S.p);
        if (d >= left || k >= last) {
            const double part = d > 1e-12 ? fmin(1.0, left / d) : 0;
            P = VECT{P.x + (S.p.x - P.x) * part, P.y + (S.p.y - P.y) * part, P.z + (S.p.z - P.z) * part};
            break;
        }
        left -= d;
        P = S.p;
        S = plannedAt(path, ++k, cur);
    }
    if (known != nullptr) *known = {k, S};
    const int found = k > *count ? k - *count : 0;

    TRSF next = e.tcpTrsfRecord;
    const double r = distance(S.p, e.tcpTrsfRecord.p);
    double theta = 0;
    VECT w = {0, 0, 0};
    calRotAxisSita(e.tcpTrsfRecord, S, &theta, &w);
    // With the planned pose on the set point there is no rate to turn at.
    if (r > 1e-12 && theta > 1e-9) {
        const double phi = theta * s / r * M_PI / 180.0;
        ROTRSF turn, now = {e.tcpTrsfRecord.n, e.tcpTrsfRecord.o, e.tcpTrsfRecord.a}, turned;
        rotAxisFSita(w.x, w.y, w.z, phi, &turn);
        multRotrsf(&turned, &now, &turn);
        next.n = turned.n, next.o = turned.o, next.a = turned.a;
    }
    next.p = P;

    // The next cycle samples the first plan pose not yet passed.
    *count += found - 1;
    e.tcpTrsfRecord = next;
    *result = next;
}

// The same on the running move's own counter.
void advance(CART_SPEEDCHANGE_STATE &e, double s, const Path &path, const TRSF &cur, TRSF *result) {
    int count = mpb.ci.c;
    advanceCounted(e, s, path, cur, &count, result);
    SharedStore(mpb.ci.c, count);
}

// The speed an override change ends its ramp at. A tight arc or a large turn
// holds the plan below the speed limit: the override scales the speed the
// plan cruises at. The limit's own share of the new speed would speed the
// set point past the plan, and the joints past their acceleration. A raise
// grows it by the root of the ratio only: an arc's pace is held by its
// centripetal acceleration, which grows with the square of the speed.
double overrideEndSpeed(const CART_SPEEDCHANGE_STATE &e, double targetVel) {
    if (e.planCruise <= 0) return targetVel;
    const double r = fabs(targetVel) / e.planLimit;
    return sign(targetVel) * e.planCruise * (r <= 1 ? r : sqrt(r));
}

// The end speed with which the ramp from vB in T seconds and the stop after
// it fit the way d left; false: not even half the ramp fits.
bool fitEndSpeed(double d, double vB, double T, double *vA) {
    if (d >= fabs(vB + *vA) * 0.5 * T + fabs(*vA) / 4) return true;
    if (d < fabs(vB) * 0.5 * T) return false;
    *vA = (d - fabs(vB) * 0.5 * T) / (T / 2 + 0.25);
    return true;
}

// The speed a linear ramp commands in its next cycle: the one of the cycle
// before, stepped by an even share of the change.
double linearRampNextSpeed(const CART_SPEEDCHANGE_STATE &e) {
    const double vA = e.tcpPosVelAfter, vB = e.tcpPosVelBefore;
    return e.tcpPosVelRecord + sign(vA - vB) * fabs(vA - vB) * e.rampRate * 0.001;
}

// The speed an eased ramp commands in its cycle k (1 the first), from the
// speed it started at along a smooth step: it covers the same way in the
// same time as the linear one, its speed change gentle where the ramp
// begins (still at the old speed, where the path's bend loads a joint most)
// and ends.
double easedRampSpeedAt(const CART_SPEEDCHANGE_STATE &e, long k) {
    const double vA = e.tcpPosVelAfter, vB = e.tcpPosVelBefore;
    const double u = fmin(1.0, k * 0.001 * e.rampRate);
    return vB + (vA - vB) * u * u * (3 - 2 * u);
}

// A candidate ramp run on a copy of the engine: the set point it starts
// from, then one pose a cycle through the ramp and a few cycles after it.
constexpr long kMostRampPoses = 3200;
constexpr double kLongestRamp = 3.0;  // s
constexpr int kRampTail = 30;         // cycles judged after the ramp's end
TRSF rampPoses[kMostRampPoses + 1];  // the motion thread's own
// The ramp cycles the latest lowering's tries ran aside in the change's
// cycle, in the busiest cycle after it and in its longest try; the motion
// thread's own.
long loweringWork[3];

void rampFlangeAt(const void *poses, long n, TRSF *pose) {
    *pose = jmcTcpToFlangeInBase(static_cast<const TRSF *>(poses)[n]);
}

// Steps the ramp from vB to vA at rate (1/its time), eased or linear, from
// the change's set point as the engine's cycles would, on a copy of the
// plan's counter; the poses go to rampPoses[1..]; returns their number.
long runRampAside(const CART_SPEEDCHANGE_STATE &running, double rate, double vB, double vA, bool eased,
                  const LOWER_RAMP_SEARCH &at) {
    const Path &path = at.path;
    const TRSF &cur = at.cur;
    CART_SPEEDCHANGE_STATE e = running;
    e.tcpTrsfRecord = cur;
    e.tcpPosVelRecord = vB;
    e.tcpPosVelBefore = vB, e.tcpPosVelAfter = vA;
    e.rampRate = rate, e.easedRamp = eased;
    const int last = mpb.ci.sigma - 2;
    long n = 1;
    rampPoses[n] = cur;
    // The cycle that starts the change sends the set point; each cycle after
    // it counts on by one.
    int count = at.count + 1;
    KnownPlanPose known = {-1, {}};
    const double T = 1.0 / rate;
    int tail = 0;
    for (int k = 1; n < kMostRampPoses && count < last && tail < kRampTail; k++) {
        double s = fabs(vA) * 0.001;
        if (k <= T * 1000.0 + 1) {
            const double cmd = e.easedRamp ? easedRampSpeedAt(e, k) : linearRampNextSpeed(e);
            s = (fabs(e.tcpPosVelRecord) + fabs(cmd)) / 2 * 0.001;
            e.tcpPosVelRecord = cmd;
        } else if (distance(path.goal.p, e.tcpTrsfRecord.p) <= fabs(vA) / 4) {
            break;  // the stop begins
        } else {
            tail++;
        }
        advanceCounted(e, s, path, cur, &count, &rampPoses[++n], &known);
        count++;
    }
    return n;
}

// The largest acceleration against its limit a joint takes through the
// ramp, entering it from the two cycles sent last; 0 where a pose is not
// solved (the cycle's own solve reports it).
double rampJointLoad(const CART_SPEEDCHANGE_STATE &e, double rate, double vA, bool eased, LOWER_RAMP_SEARCH *at) {
    const long cycles = runRampAside(e, rate, at->vB, vA, eased, *at);
    at->work += cycles;
    if (cycles > loweringWork[2]) loweringWork[2] = cycles;
    JNTS before = at->lastSent;
    for (int j = 0; j < 6; j++) before.v[j] -= at->stepSent.v[j];
    const PATH_JOINT_LOAD load =
        pathJointLoadAtSpeedNearLimit(rampPoses, rampFlangeAt, cycles, before, 0.001, at->lastSent, 0, 0);
    return load.solved ? load.accelRatio : 0;
}

// The ramp cycles the tries may run aside in the motion cycle that takes
// the change; the tries left go on in the next cycle. Each costs about a
// quarter of a microsecond (its step and its joints' walk), up to a third
// where the walk goes cycle by cycle near a joint's limit.
constexpr long kRampWorkInFirstCycle = 1000;
// The same in each cycle after it: the tries left then go on in the cycle
// after, the move running meanwhile on its plan. A try that alone takes
// more (a ramp longer than a second) runs alone in its cycle.
constexpr long kRampWorkInLaterCycle = 1000;

// The time (s) of a lowering's ramp, from T0 (rate0 = 1/T0), in s->T, and
// in s->load the largest acceleration against its limit a joint takes
// through it (a huge one where T0 does not fit the way d left). Near a
// wrist's singular pose a joint takes the change of the tool's acceleration
// many times over: the ramp grows, its end speed fitted to the way left each
// time, until each joint keeps its limit, it takes 3 s or nearly all the way
// left. Its part of the load falls with the time; the path's own bend keeps
// the rest. The search goes on from s's tries; false while it is to go on
// in the next cycle (the next try would take this one past workAllowed ramp
// cycles run aside; the first try of a cycle runs whatever it takes), true
// once it has its answer.
bool lowerRampTime(const CART_SPEEDCHANGE_STATE &e, LOWER_RAMP_SEARCH *s, long workAllowed) {
    const double d = s->d, vB = s->vB, vAsked = s->vAsked;
    if (s->tries < 0) {
        s->T = s->T0, s->vA = vAsked, s->load = HUGE_VAL;
        s->timeBefore = 0, s->loadBefore = 0;
        if (!fitEndSpeed(d, vB, s->T, &s->vA)) return true;
        s->load = rampJointLoad(e, s->rate0, s->vA, false, s);
        s->tries = 0;
    }
    for (; s->tries < 4 && s->load > 1 && s->T < kLongestRamp; s->tries++) {
        const double T = s->T, load = s->load;
        double next = T * load * 1.1;
        if (s->timeBefore > 0 && s->loadBefore > load) {
            const double falling = (s->loadBefore - load) / (1 / s->timeBefore - 1 / T);
            const double kept = load - falling / T;
            next = kept < 0.97 ? falling / (0.97 - kept) : 2 * T;
        }
        next = fmin(fmax(next, T * 1.1), kLongestRamp);
        double fitted = vAsked;
        if (!fitEndSpeed(d, vB, next, &fitted)) {
            // The ramp that leaves a tenth of the way to the end speed and
            // the stop: the longest that still fits.
            next = 0.9 * 2 * d / fabs(vB);
            fitted = vAsked;
            if (next < T * 1.05 || !fitEndSpeed(d, vB, next, &fitted)) break;
        }
        if (s->work > 0 && s->work + (long)(next * 1000.0) + kRampTail > workAllowed) return false;
        s->timeBefore = T, s->loadBefore = load;
        s->T = next, s->vA = fitted;
        s->load = rampJointLoad(e, 1.0 / next, fitted, false, s);
    }
    // No linear ramp keeps every joint within its limit: the last one tried
    // eased in is taken where it loads the joints less.
    if (s->load > 1 && s->load < HUGE_VAL && !s->easedTried) {
        if (s->work > 0 && s->work + (long)(s->T * 1000.0) + kRampTail > workAllowed) return false;
        s->easedTried = true;
        const double eased = rampJointLoad(e, 1.0 / s->T, s->vA, true, s);
        if (eased < s->load) s->load = eased, s->eased = true;
    }
    return true;
}

// The lowering's ramp found by its tries, where it is taken.
void takeLowerRamp(CART_SPEEDCHANGE_STATE &e, const LOWER_RAMP_SEARCH &s) {
    if (s.shorter ? s.fits && s.load <= 1 : s.T >= e.changeTotalTime) {
        e.changeTotalTime = s.T;
        e.rampRate = s.T == s.T0 ? s.rate0 : 1.0 / s.T;
        e.easedRamp = s.eased;
    }
}

// The end of a change's start, its ramp's time known: the end speed fitted
// to the way d left from speed vB, the raise that gains nothing dropped.
// count: the plan's cycle counter in the change's cycle; queueDone: the
// queued moves took the change already.
bool endStart(const Instance &in, double targetVel, uint8_t *changeFlag, bool again, double d, double vB, int count,
              bool queueDone) {
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    const double T = e.changeTotalTime, moveVel = e.tcpPosVelAfter;
    if (d < fabs(vB + moveVel) * 0.5 * T + fabs(e.tcpPosVelAfter) / 4) {
        // Lower the end speed so that ramp and stop fit exactly.
        if (!fitEndSpeed(d, vB, T, &e.tcpPosVelAfter)) {
            abandon(in, changeFlag, targetVel, queueDone);
            logDistance(d, targetVel, e);
            return false;
        }
        logDistance(d, targetVel, e);
    }
    // A first raise of the planned speed whose ramp, run and stop (half a
    // second) take longer than the plan still runs would slow the move: it
    // ends as planned and the change acts from the next move. A move resumed
    // from a stand has no planned pace left to compare.
    if (!again && fabs(targetVel) > mpb.curLimitsGoto.maxVel && fabs(vB) > 1e-6) {
        const double vA = fabs(e.tcpPosVelAfter);
        const double run = vA > 1e-9 ? fmax(0.0, (d - (fabs(vB) + vA) * 0.5 * T - vA / 4) / vA) : 0;
        if (vA <= fabs(vB) || (T + run + 0.5) * 1000.0 >= mpb.ci.sigma - 2 - count) {
            abandon(in, changeFlag, targetVel, queueDone);
            return false;
        }
    }
    e.changeTime = 0;
    if (!queueDone) in.rewriteQueue(targetVel);
    return true;
}

// Start of a change: false when the change was dropped. again: a change of
// this move runs already; the new one goes on from its set point and speed,
// not from the planned pose, which stands up to a plan step ahead of it.
bool startChange(const Instance &in, double targetVel, const Path &path, const TRSF &cur, uint8_t *changeFlag,
                 bool again) {
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    in.search->pending = false;  // a lowering's tries still carried give way
    if (!again) e.queueVel = 0;
    if (mpb.interMode != CARTESIANLIN && mpb.interMode != CARTESIANARC) {
        abandon(in, changeFlag, targetVel);
        return false;
    }
    // In the move's last cycle no ramp is left to run: a lowering carried
    // into the next cycle would run there on the next move's path.
    if (!again && mpb.ci.c >= mpb.ci.sigma - 2) {
        abandon(in, changeFlag, targetVel);
        return false;
    }
    *in.state = RAMP;
    e.targetVel = targetVel;
    e.overrideTaken = cycleOverride, e.overrideFrom = cycleOverrideFrom;
    e.changeFlag = changeFlag;
    // The plan's own speed of this cycle: the commanded speed reported lags
    // by the plan's acceleration, and a ramp from it steps the set point.
    double vB = again ? e.tcpPosVelRecord : mpb.tcpCmdVel;
    if (!again && mpb.ci.c > 0) vB = distance(cur.p, plannedAt(path, mpb.ci.c - 1, cur).p) * 1000.0;
    // A raise takes the move no faster than its plan's joint check allows,
    // its ramp (1/3 s) and its stop (2 vA per second) within the
    // acceleration that check allows: a plan made at the new override would
    // have been slowed for its joints. The queued moves take the whole change.
    if (!again) {
        // Only a plan that cruises shows the pace it is held to: a short
        // move's peak is the acceleration's, not a cap of the speed.
        const double cruise = mpb.finalTrjAcc.aCrs;
        e.planLimit = mpb.curLimitsGoto.maxVel;
        const bool held = mpb.finalTrjAcc.planned && mpb.finalTrjTime.tCrs > 0 && cruise > 1e-6 &&
                          cruise < e.planLimit * (1 - 1e-3);
        e.planCruise = held ? cruise : 0;
    }
    double moveVel = in.limitsFromOverride ? overrideEndSpeed(e, targetVel) : targetVel;
    if (moveVel > fabs(vB)) fullOverrideJointsAllow(&mpb);
    // The plan at full speed may cruise below its allowed speed (an arc's
    // bend near the wrist's fast turn holds it): the raise keeps below that
    // cruise, which it holds on to its stop, through bends that plan passed
    // braking. The set point's walk over the plan's samples turns the wrist
    // a few percent unevenly from cycle to cycle: a margin keeps that in.
    const double fullCruise = mpb.curFullOverrideProbe.fullCruise;
    const double allowVel =
        fullCruise > 0 ? fmin(mpb.curJointsAllowVel, 0.97 * fullCruise) : mpb.curJointsAllowVel;
    const double allowAcc = mpb.curJointsAllowAcc;
    if (allowVel > 0 && moveVel > fabs(vB))
        moveVel = fmax(fabs(vB), fmin(fmin(moveVel, allowVel), fmin(allowAcc / 2, fabs(vB) + allowAcc / 3)));
    const double plannedPace = e.planCruise > 0 ? e.planCruise : mpb.curLimitsGoto.maxVel;
    if (!again && targetVel > mpb.curLimitsGoto.maxVel && moveVel <= plannedPace) {
        // No room for the raise: the move ends as planned.
        abandon(in, changeFlag, targetVel);
        return false;
    }
    e.tcpPosVelBefore = vB;
    if (!again) e.tcpTrsfRecord = cur;
    e.tcpPosVelRecord = vB;
    e.tcpPosVelAfter = moveVel;
    const double dv = fabs(moveVel - vB);
    e.changeTotalTime = dv / (3.0 * dv);
    e.rampRate = 3.0;
    // A change while one runs that leaves the speed where the ramp has it
    // holds that speed: dropped, the move would step back to its plan's pace.
    if (again && !(dv > 0)) e.changeTotalTime = 0.001;
    e.easedRamp = false;
    if (!(e.changeTotalTime >= 1e-6)) {
        abandon(in, changeFlag, targetVel);
        Write_Log(LOG_INFO, "changeTotalTime %f", e.changeTotalTime);
        return false;
    }
    const double d = distance(path.goal.p, e.tcpTrsfRecord.p);
    // A raise's ramp is stretched as a lowering's is: where the wrist turns
    // fast a joint takes the ramp's push several times over.
    if (!again) {
        LOWER_RAMP_SEARCH &s = *in.search;
        s.T0 = e.changeTotalTime, s.rate0 = e.rampRate;
        double fitted = moveVel;
        s.shorter = !fitEndSpeed(d, vB, s.T0, &fitted);
        // Half the ramp does not fit the way left: a shorter one (at least
        // 0.05 s) is taken where it brings the asked speed and its stop into
        // the way and each joint keeps its limit through it (eased in where
        // a linear one would not); else the move runs on as planned.
        s.fits = true;
        if (s.shorter) {
            const double vA = fabs(moveVel);
            s.T0 = (d - vA / 4) * 2 / (fabs(vB) + vA);
            s.fits = s.T0 >= 0.05;
            s.rate0 = 1.0 / s.T0;
        }
        s.path = path, s.cur = cur, s.count = mpb.ci.c, s.lastSent = mpb.jCLast, s.stepSent = mpb.jCvelRaw;
        s.d = d, s.vB = vB, s.vAsked = moveVel;
        s.T = s.T0, s.load = 0, s.tries = -1, s.work = 0;
        s.eased = s.easedTried = false;
        loweringWork[2] = 0;
        s.pending = s.fits && !lowerRampTime(e, &s, kRampWorkInFirstCycle);
        loweringWork[0] = s.work, loweringWork[1] = 0;
        if (s.pending) {
            // The queued moves take the change now, whichever ramp it
            // takes or whether it is dropped.
            in.rewriteQueue(targetVel);
            return true;
        }
        takeLowerRamp(e, s);
    }
    return endStart(in, targetVel, changeFlag, again, d, vB, mpb.ci.c, false);
}

// The tries of a lowering carried from the change's cycle go on in the
// next cycle, before it steps: ended there, the change stands as the
// change's cycle would have left it. Tries still left past that cycle's
// work leave the search pending, to go on from this cycle's set point; in
// the move's last cycle the change is left to the next move. False where
// it was dropped.
bool endLowering(const Instance &in) {
    LOWER_RAMP_SEARCH &s = *in.search;
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    s.pending = false;
    s.work = 0;
    const bool found = lowerRampTime(e, &s, kRampWorkInLaterCycle);
    if (s.work > loweringWork[1]) loweringWork[1] = s.work;
    if (!found && mpb.ci.c >= mpb.ci.sigma - 2) {
        abandon(in, e.changeFlag, e.targetVel, true);
        return false;
    }
    s.pending = !found;
    if (s.pending) return true;
    takeLowerRamp(e, s);
    return endStart(in, e.targetVel, e.changeFlag, false, s.d, s.vB, s.count, true);
}

// A lowering whose tries go on past this cycle: the move runs this cycle on
// its plan, and the ramp is judged and later run from the set point sent
// now, at the plan's own speed there. The tries before were run from the
// set points before, a cycle or a few back: they aim the next try.
void rebaseLowering(const Instance &in, const Path &path, const TRSF &cur) {
    LOWER_RAMP_SEARCH &s = *in.search;
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    const double vB = mpb.ci.c > 0 ? distance(cur.p, plannedAt(path, mpb.ci.c - 1, cur).p) * 1000.0 : s.vB;
    s.path = path, s.cur = cur, s.count = mpb.ci.c, s.lastSent = mpb.jCLast, s.stepSent = mpb.jCvelRaw;
    s.d = distance(path.goal.p, cur.p), s.vB = vB;
    s.vA = s.vAsked;
    fitEndSpeed(s.d, vB, s.T, &s.vA);
    e.tcpTrsfRecord = cur;
    e.tcpPosVelBefore = e.tcpPosVelRecord = vB;
}

void endOfRamp(const Instance &in, double targetVel) {
    if (!in.limitsFromOverride) {
        mpb.curLimitsGoto.maxVel = targetVel;
        return;
    }
    // The ratio of the change the ramp took: a newer override asked since is
    // a change from that one.
    const CART_SPEEDCHANGE_STATE &e = *in.engine;
    double r = 1;
    if (e.overrideTaken > 1e-6f && e.overrideFrom > 1e-6f)
        r = (double)e.overrideTaken / e.overrideFrom;
    else if (!onlineOverrideRatio(&r))
        return;
    mpb.curLimitsGoto.maxVel *= r;
    mpb.curLimitsGoto.maxAcc *= r;
    mpb.curLimitsGoto.maxVelRot *= r;
    mpb.curLimitsGoto.maxAccRot *= r;
}

void rampCycle(const Instance &in, double targetVel, const Path &path, const TRSF &cur, TRSF *result,
               uint8_t *changeFlag) {
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    e.tcpPosVelCmd = e.easedRamp ? easedRampSpeedAt(e, e.changeTime + 1) : linearRampNextSpeed(e);
    const double s = (fabs(e.tcpPosVelRecord) + fabs(e.tcpPosVelCmd)) / 2 * 0.001;
    advance(e, s, path, cur, result);
    e.tcpPosVelRecord = e.tcpPosVelCmd;
    e.changeTime += 1;
    if (e.changeTime > e.changeTotalTime * 1000.0) {
        *in.state = CONSTANT;
        // A newer override asked after this cycle's read is a change from
        // the one this ramp reached, taken from the next cycle.
        e.newerAsked = !jmcModeOverrideChangeTaken(changeFlag, e.overrideTaken);
        endOfRamp(in, targetVel);
    }
}

// The move ends on the plan's last pose: the engine's own set point may
// stand a rounding step off it.
void landOnGoal(CART_SPEEDCHANGE_STATE &e, const Path &path, const TRSF &cur, TRSF *result) {
    const int last = mpb.ci.sigma - 2;
    *result = plannedAt(path, last, cur);
    e.tcpTrsfRecord = *result;
    SharedStore(mpb.ci.c, last);
}

void constantSpeedCycle(const Instance &in, const Path &path, const TRSF &cur, TRSF *result) {
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    const double vA = e.tcpPosVelAfter;
    const double dGoal = distance(path.goal.p, e.tcpTrsfRecord.p);
    const bool stopping = dGoal <= fabs(vA) / 4;
    double s;
    if (!stopping) {
        e.tcpPosVelCmd = vA;
        s = fabs(vA) * 0.001;
    } else {
        // The stop brakes at about 2 vA per second on the way that is left:
        // each cycle takes the steady braking from the speed it starts at
        // that ends on the goal, and steps it for one cycle. A fixed ramp
        // from the speed the change ended with runs out short of the goal or
        // passes it (a ramp ending a step below vA, an arc longer than its
        // chord). The speed of that braking at the cycle's start, as
        // sqrt(4 vA d) took it, moves further than the braking does and
        // brakes harder each cycle as the speed falls: its last cycles
        // stopped the arm at up to three times the rate, twice a joint's
        // limit where the wrist turns fast.
        const double v = fabs(e.tcpPosVelRecord);
        const double rate = dGoal > 1e-12 ? v * v / (2 * dGoal) : 0;
        const double next = v - rate * 0.001;
        if (next > 0) {
            e.tcpPosVelCmd = sign(vA) * next;
            s = fmin((v + next) / 2 * 0.001, dGoal);
        } else {
            // The braking ends within this cycle, on the goal.
            e.tcpPosVelCmd = 0;
            s = dGoal;
        }
    }
    advance(e, s, path, cur, result);
    const int last = mpb.ci.sigma - 2;
    // A set point that no longer nears the goal has passed beside it: the
    // stop would speed up again on the growing way.
    const bool arrived = s >= dGoal || (stopping && distance(path.goal.p, result->p) >= dGoal);
    const bool atRest = fabs(e.tcpPosVelCmd) < 1e-6 && dGoal < mpb.posCmdDoneRange;
    if (arrived || atRest) {
        landOnGoal(e, path, cur, result);
    } else if (mpb.ci.c >= last) {
        // The plan's count ran out while the stop still brakes on the way
        // left: landing now would stop the arm in one cycle.
        SharedStore(mpb.ci.c, last - 1);
    }
    if (mpb.ci.c >= last) {
        logPose("temp %f %f %f %f %f %f", *result);
        logPose("endTrsf %f %f %f %f %f %f", path.goal);
        *in.state = FINISHED;
    }
    e.tcpPosVelRecord = e.tcpPosVelCmd;
}

int runCartEngine(const Instance &in, double targetVel, const Path &path, const TRSF &cur, TRSF *result,
                  uint8_t *changeFlag) {
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    cycleOverride = cycleOverrideFrom = -1;
    if (in.limitsFromOverride) jmcModeOverrideHanded(&cycleOverride, &cycleOverrideFrom);
    e.newerAsked = false;
    // A lowering whose tries go on from the cycle before ends them first; the
    // cycle then runs as it would have with its ramp found then (or, the
    // tries going on, on the plan). Where the move did not count on by one,
    // the change starts again from this cycle; a change cleared meanwhile is
    // gone.
    if (in.search->pending) {
        in.search->pending = false;
        if (*in.state == RAMP && mpb.ci.c == in.search->count + 1) {
            endLowering(in);
        } else if (*in.state == RAMP) {
            *in.state = START;
        }
    }
    const bool running = *in.state == RAMP || *in.state == CONSTANT;
    const uint8_t stateBefore = *in.state;
    if (e.changeFlagLast == 0 && SharedLoad(*changeFlag) == 1) *in.state = START;  // a new request restarts
    // So does a newer speed asked while the ramp runs.
    if (in.limitsFromOverride && *in.state == RAMP && SharedLoad(*changeFlag) == 1 &&
        fabs(targetVel - e.targetVel) > 1e-9 * fmax(1.0, fabs(e.targetVel)))
        *in.state = START;
    *result = cur;
    if (*in.state == RAMP && in.search->pending) {
        rebaseLowering(in, path, cur);
        e.changeFlagLast = SharedLoad(*changeFlag);
        return 0;
    }
    switch (*in.state) {
        case START: {
            const CART_SPEEDCHANGE_STATE before = e;
            if (!startChange(in, targetVel, path, cur, changeFlag, running)) {
                if (!running) return 0;
                // A change dropped while another runs leaves that one going:
                // handed back to its plan, the move would step to the plan's
                // pace and pose in one cycle.
                // The queued moves took the dropped change all the same.
                const double queueVel = e.queueVel;
                e = before;
                e.queueVel = queueVel;
                *in.state = stateBefore;
                if (stateBefore == RAMP) {
                    rampCycle(in, e.targetVel, path, cur, result, e.changeFlag);
                } else {
                    constantSpeedCycle(in, path, cur, result);
                }
                e.changeFlagLast = SharedLoad(*changeFlag);
                return 0;
            }
            // Going on from the set point, this cycle steps on at its speed.
            if (running) advance(e, fabs(e.tcpPosVelRecord) * 0.001, path, cur, result);
            break;
        }
        case RAMP:
            rampCycle(in, targetVel, path, cur, result, changeFlag);
            break;
        case CONSTANT:
            constantSpeedCycle(in, path, cur, result);
            break;
        default:
            break;
    }
    e.changeFlagLast = e.newerAsked ? 0 : SharedLoad(*changeFlag);
    return 0;
}

// queueDone: the queued requests stand at the new speed already. standsAt:
// the speed they stand at, kept up to date; none: the running move's limit.
void rewriteQueueCart(double targetVel, bool queueDone, double *standsAt) {
    // A second change during the first one's ramp finds the queue at the
    // first's speed while the limit is still the planned one.
    const double base = standsAt != nullptr && *standsAt > 1e-6 ? *standsAt : mpb.curLimitsGoto.maxVel;
    const double r = onlineSpeedRatio(targetVel, base);
    const double ratio[6] = {r, r, r, r, r, r};
    const bool rewritten = queueDone || onlineRescaleQueuedMoves(ratio, mpb.sysJntsNo, r);
    if (rewritten && standsAt != nullptr) *standsAt = targetVel;
    jmcBlendOutGiveUp();
    SharedStore(mpb.ci.blend_0[0], 0);
    memset(&mpb.nextTfBlendPar, 0, sizeof(mpb.nextTfBlendPar));
    mpb.updateBlending = 0;
}

LOWER_RAMP_SEARCH speedChangeSearch, reduceMode1Search, reduceMode2Search;
const Instance speedChange = {&mcb.speedChangeRefreshFlagC, true, speedChangeUpdateCmdQueueCart, &speedChangeState,
                              &speedChangeSearch};
const Instance reduceMode1 = {&mcb.speedChangeRefreshFlagR1C, false, reduceModeUpdateCmdQueueCart,
                              &reduceMode1State, &reduceMode1Search};
const Instance reduceMode2 = {&mcb.speedChangeRefreshFlagR2C, false, reduceModeUpdateCmdQueueCart,
                              &reduceMode2State, &reduceMode2Search};

// A running change ends as if its ramp had run out: the move's limits take
// the new speed and the request is done; the instance goes idle.
void endRetiming(const Instance &in) {
    CART_SPEEDCHANGE_STATE &e = *in.engine;
    if (*in.state == START || *in.state == RAMP) {
        endOfRamp(in, e.targetVel);
        if (e.changeFlag != nullptr) SharedStore(*e.changeFlag, 0);
    }
    *in.state = IDLE;
    e.changeFlagLast = 0;
    in.search->pending = false;
}

}  // namespace

int speedChangeUpdateCmdQueueCart(double targetVel) {
    // The queue has followed each change made during a pause: the change a
    // line's or arc's resume raises finds it at the new override already.
    rewriteQueueCart(targetVel, slowDownPauseQueueTakesRaisedChange(), &speedChangeState.queueVel);
    return 0;
}

int reduceModeUpdateCmdQueueCart(double targetVel) {
    rewriteQueueCart(targetVel, false, nullptr);
    return 0;
}

int speedChangeMotionCart(double targetVel, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf,
                          TRSF *resulttrsf, uint8_t *changeFlag) {
    onlineOverrideEngineRan();
    return runCartEngine(speedChange, targetVel, Path{preEndTrsf, middleTrsf, endTrsf}, curtrsf, resulttrsf,
                         changeFlag);
}

int reduceMode1PlanCart(double targetVel, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf,
                        TRSF *resulttrsf, uint8_t *changeFlag) {
    return runCartEngine(reduceMode1, targetVel, Path{preEndTrsf, middleTrsf, endTrsf}, curtrsf, resulttrsf,
                         changeFlag);
}

int reduceMode2PlanCart(double targetVel, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf,
                        TRSF *resulttrsf, uint8_t *changeFlag) {
    return runCartEngine(reduceMode2, targetVel, Path{preEndTrsf, middleTrsf, endTrsf}, curtrsf, resulttrsf,
                         changeFlag);
}

void speedChangeCartLoweringWork(long *inChangeCycle, long *inLaterCycle, long *inLongestTry) {
    *inChangeCycle = loweringWork[0];
    *inLaterCycle = loweringWork[1];
    *inLongestTry = loweringWork[2];
}

int speedChangeEndCart(void) {
    for (const Instance *in : {&speedChange, &reduceMode1, &reduceMode2}) endRetiming(*in);
    return 0;
}
