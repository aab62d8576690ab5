// On-line re-timing of a running joint move. A 0.5 s cubic carries every
// joint from its current position and speed onto the planned path at the new
// speed; the joints then run at constant speed and stop on the goal, while the
// move's cycle counter follows their progress on the planned path.

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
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
    double targetVel[6];   // of the change under way
    uint8_t *changeFlag;   // its request flag
};

// What differs between the override change and the two reduced-speed modes.
struct Instance {
    uint8_t *state;
    bool logWhenAbandoned;  // "changeTotalTime" when the change is dropped
    bool logWhenStarted;    // "changeTotalTime" when the change goes on
    bool limitsFromOverride;  // end of transition: scale by the override, else take the target
    int (*rewriteQueue)(double *targetVel);
    JOINT_SPEEDCHANGE_STATE *engine;
};

JOINT_SPEEDCHANGE_STATE speedChangeState;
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

// From a stand the transition is a plain ramp to the new speed, which covers
// half the distance that speed would: the first planned count at least that
// far along the leading joint n (the plan moves monotonically along a joint
// move), searched up to the usual end count.
int rampEndFromStand(int n, double way, int latest) {
    const double from = mpb.jC.v[n];
    int lo = mpb.ci.c, hi = latest;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        double q[6];
        sampleAt(mid, q);
        if (fabs(q[n] - from) >= way) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

void abandon(const Instance &in, uint8_t *changeFlag, double *targetVel) {
    *in.state = IDLE;
    SharedStore(*changeFlag, 0);
    in.rewriteQueue(targetVel);
}

// No joint of the command moves: a move in its first cycle, or held.
bool commandAtRest(int nj) {
    for (int j = 0; j < nj; j++) {
        if (fabs(mpb.jCvelRaw.v[j]) >= 1e-9) return false;
    }
    return true;
}

// Start of a change: plan the transition cubic, or drop the change.
void startChange(const Instance &in, double *targetVel, uint8_t *changeFlag, bool fromStand) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    if (mpb.interMode != JOINT) {
        abandon(in, changeFlag, targetVel);
        return;
    }
    *in.state = TRANSITION;
    const int nj = joints();
    for (int j = 0; j < 6; j++) e.targetVel[j] = targetVel[j];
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
    if (mpb.ci.sigma - 3 <= e.changeDoneTime + 500) {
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
        const double pB = e.jointPosBefore[j], vB = e.jointVelBefore[j], pA = e.jointPosAfter[j];
        e.a0[j] = pB;
        e.a1[j] = vB;
        e.a2[j] = 3 * (pA - pB) / (T * T) - (2 * vB + vA) / T;
        e.a3[j] = (vB + vA) / (T * T) - 2 * (pA - pB) / (T * T * T);
    }
    e.changeTime = 0;
    in.rewriteQueue(targetVel);
}

void endOfTransition(const Instance &in, double *targetVel) {
    const int nj = joints();
    if (!in.limitsFromOverride) {
        for (int j = 0; j < nj; j++) mpb.curLimitsJnt.maxVel.v[j] = targetVel[j];
        return;
    }
    double r = 1;
    if (!onlineOverrideRatio(&r)) return;
    for (int j = 0; j < nj; j++) {
        mpb.curLimitsJnt.maxVel.v[j] *= r;
        mpb.curLimitsJnt.maxAcc.v[j] *= r;
    }
}

void transitionCycle(const Instance &in, double *targetVel, uint8_t *changeFlag) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    const double t = e.changeTime / 1000.0;
    for (int j = 0; j < joints(); j++) mpb.jC.v[j] = e.a0[j] + e.a1[j] * t + e.a2[j] * t * t + e.a3[j] * t * t * t;
    e.changeTime += 1;
    if (e.changeTime >= e.changeTotalTime * 1000.0) {
        *in.state = CONSTANT;
        SharedStore(*changeFlag, 0);
        for (int j = 0; j < 6; j++) e.jointPosRecord[j] = mpb.jC.v[j];
        SharedStore(mpb.ci.c, e.changeDoneTime);
        endOfTransition(in, targetVel);
    }
}

void constantSpeedCycle(const Instance &in) {
    JOINT_SPEEDCHANGE_STATE &e = *in.engine;
    const int nj = joints();
    double p[6];
    for (int j = 0; j < 6; j++) p[j] = e.jointPosRecord[j];
    for (int j = 0; j < nj; j++) {
        const double vA = e.jointVelAfter[j];
        const double toGoal = mpb.jointPos.v[j] - e.jointPosRecord[j];
        double step;
        if (fabs(toGoal) <= fabs(vA) / 4) {
            double v = e.jointVelRecord[j] - sign(e.jointVelRecord[j]) * 2 * fabs(vA) * 0.001;
            if ((vA > 0 && v < 0) || (vA < 0 && v > 0)) v = 0;
            e.jointVelCmd[j] = v;
            step = (fabs(e.jointVelRecord[j]) + fabs(v)) / 2 * 0.001;
        } else {
            e.jointVelCmd[j] = vA;
            step = fabs(vA) * 0.001;
        }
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
    if (e.changeFlagLast == 0 && SharedLoad(*changeFlag) == 1) {
        if (*in.state == IDLE) {
            *in.state = START;
        } else if (standing(e, *in.state)) {
            *in.state = START;
            fromStand = true;
        } else {
            // A change of this move is under way: only the queue follows.
            SharedStore(*changeFlag, 0);
            in.rewriteQueue(targetVel);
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
    e.changeFlagLast = SharedLoad(*changeFlag);
    return 0;
}

void rewriteQueueJoint(double *targetVel) {
    const int nj = joints();
    double ratio[6] = {1, 1, 1, 1, 1, 1};
    for (int j = 0; j < nj; j++) ratio[j] = onlineSpeedRatio(targetVel[j], mpb.curLimitsJnt.maxVel.v[j]);
    onlineRescaleQueuedMoves(ratio, nj, ratio[0]);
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

const Instance kSpeedChange = {&mcb.speedChangeRefreshFlagJ, true, false, true, speedChangeUpdateCmdQueueJoint,
                               &speedChangeState};
const Instance kReduceMode1 = {&mcb.speedChangeRefreshFlagR1J, true, true, false, reduceModeUpdateCmdQueueJoint,
                               &reduceMode1State};
const Instance kReduceMode2 = {&mcb.speedChangeRefreshFlagR2J, false, true, false, reduceModeUpdateCmdQueueJoint,
                               &reduceMode2State};

}  // namespace

int speedChangeUpdateCmdQueueJoint(double *targetVel) {
    rewriteQueueJoint(targetVel);
    return 0;
}

int reduceModeUpdateCmdQueueJoint(double *targetVel) {
    rewriteQueueJoint(targetVel);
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
