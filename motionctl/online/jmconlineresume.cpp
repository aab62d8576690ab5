// Resume after a decelerated pause: the rest of the paused motion is planned
// afresh, from the point where the braking came to rest to the motion's
// goal, as a motion of the same kind that starts and ends at rest.

#include <string.h>

#include "basetools/sharedword.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconline_internal.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinespeed.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

#include <math.h>


namespace {

void clearRecord() { memset(&mcb.slowDownPause, 0, sizeof(mcb.slowDownPause)); }

// Counters of a motion planned from rest: it starts at cycle 0 and counts
// as the planner counts a move of its kind, the duration's cycles and one
// more for a joint move, three for a line or arc, whose last cycle is two
// before the count. Counted as a joint move, a line's or arc's rest ended
// a cycle or two before its plan: a short one (a pause near the arc's end)
// stopped short of its goal from speed in one cycle.
void restartCounters(const JMC_TIMES &t, int extraCycles) {
    double total = t.tPs + t.tCrs + t.tNgt;
    SharedStore(mpb.ci.count[0], (int)(total / mpb.sampleTime) + extraCycles);
    mpb.ci.sigma = mpb.ci.count[0];
    SharedStore(mpb.ci.c, 0);
}

// The blend into the next motion belonged to the old plan: plan it again.
void reopenBlend(bool blendedOut) {
    if (!blendedOut) return;
    mpb.nextCount = 0;
    mpb.updateBlending = 1;
}

// A speed asked while the move stood paused is the speed of its rest: its
// limits, speeds and accelerations alike, scale as an on-line change's do.
// The moves queued behind have followed it while the move stood.
void takeOverrideJoint() {
    slowDownPauseQueueFollowEnd();
    double r = 1;
    if (!slowDownPauseOverrideRatio(&r)) return;
    for (int j = 0; j < 6; j++) {
        mpb.curLimitsJnt.maxVel.v[j] *= r;
        mpb.curLimitsJnt.maxAcc.v[j] *= r;
    }
}

void resumeJoint() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    for (int i = 0; i < 6; i++)
        if (isnan(mpb.jC.v[i])) return;
    if (r.pauseDoneFlag != 1.0) return;
    r.pauseDoneFlag = 0.0;
    int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int i = 0; i < n; i++) mpb.preJntPos.v[i] = r.pauseEndPos_Joint[i];
    speedChangeEndJoint();
    takeOverrideJoint();
    kxmcComputeJointsLinMotion(&mpb.finalJntTime, &mpb.finalJntAcc, mpb.preJntPos, mpb.jointPos, mpb.curLimitsJnt);
    exAxisSlowDownPauseResume();
    restartCounters(mpb.finalJntTime, 1);
    mpb.jntTime = mpb.finalJntTime;
    mpb.jntAcc = mpb.finalJntAcc;
    bool blendedOut = false;
    for (int j = 0; j < 6; j++) {
        SharedStore(mpb.ci.blend[j], 0);
        if (mpb.ci.blend_0[j] > 0) blendedOut = true;
    }
    memset(&mpb.jntBlendPar, 0, sizeof(mpb.jntBlendPar));
    reopenBlend(blendedOut);
}

void finishCartesianRestart() {
    exAxisSlowDownPauseResume();
    restartCounters(mpb.finalTrjTime, 3);
    mpb.trjTime = mpb.finalTrjTime;
    mpb.trjAcc = mpb.finalTrjAcc;
}

void resumeLinear() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    r.pauseDoneFlag = 0.0;
    speedChangeEndCart();
    // Planned afresh at the Cartesian limits of a new speed a line or arc may
    // ask more of a joint than its limit: its rest starts at the old speed
    // and the on-line engine, which ramps within the joint limits, takes it.
    slowDownPauseRaiseChange();
    mpb.preGoalPos = online::flangeOf(r.pauseEndPos_Cart);
    TRSF goal = online::toolPoseOf(mpb.goalPos);
    kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, r.pauseEndPos_Cart, goal, mpb.curLimitsGoto);
    slowRestForJoints(&mpb, CARTESIANLIN, r.pauseEndPos_Cart, r.pauseEndPos_Cart, goal, mpb.arcOpt);
    finishCartesianRestart();
    SharedStore(mpb.ci.blend[0], 0);
    memset(&mpb.tfBlendPar, 0, sizeof(mpb.tfBlendPar));
    reopenBlend(mpb.ci.blend_0[0] > 0);
}

// The rest of an arc (or of a circle, as a plain arc) through the recorded
// new via point.
void replanArc() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    r.pauseDoneFlag = 0.0;
    speedChangeEndCart();
    // Planned afresh at the Cartesian limits of a new speed a line or arc may
    // ask more of a joint than its limit: its rest starts at the old speed
    // and the on-line engine, which ramps within the joint limits, takes it.
    slowDownPauseRaiseChange();
    mpb.preGoalPos = online::flangeOf(r.pauseEndPos_Cart);
    mpb.middlePos = online::flangeOf(r.pauseNewMiddlePos_Cart);
    TRSF goal = online::toolPoseOf(mpb.goalPos);
    kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, r.pauseEndPos_Cart, r.pauseNewMiddlePos_Cart,
                             goal, mpb.arcOpt, mpb.curLimitsGoto);
    slowRestForJoints(&mpb, CARTESIANARC, r.pauseEndPos_Cart, r.pauseNewMiddlePos_Cart, goal, mpb.arcOpt);
    uint8_t strategy = mcb.arccirclePostureStrategy;
    if (strategy == 1) {
        const JMC_LIMITS_CART &l = mpb.curLimitsGoto;
        PVTinputParam p = {0, l.maxVel, 0, l.maxAcc, l.maxAcc, 0, l.maxVelRot, 0, l.maxAccRot, l.maxAccRot};
        kxmcArcCirclePosePlanning(r.pauseEndPos_Cart, r.pauseNewMiddlePos_Cart, goal, 0, mpb.finalTrjTime, p,
                                  strategy, mpb.cubicCoeff, &mpb.calcPVT);
    }
    finishCartesianRestart();
}

void resumeArc() {
    if (mcb.slowDownPause.pauseRecordNum >= mpb.ci.sigma) return clearRecord();
    replanArc();
    SharedStore(mpb.ci.blend[0], 0);
    memset(&mpb.tfBlendPar, 0, sizeof(mpb.tfBlendPar));
    reopenBlend(mpb.ci.blend_0[0] > 0);
}

void resumeCircle() {
    if (mcb.slowDownPause.pauseRecordNum >= mpb.ci.sigma) {
        clearRecord();
        mpb.circleResumeFlag = 0;
        return;
    }
    memset(&mpb.arcOpt, 0, sizeof(mpb.arcOpt));
    replanArc();
    // A later pause of this rest takes the goal as the arc's last frame.
    mpb.circleResumeFlag = 1;
}

void resumeCartesian() {
    if (mcb.slowDownPause.pauseDoneFlag != 1.0) return;
    if (online::pathFollowsOutsideInput()) return clearRecord();
    switch (mpb.interMode) {
        case CARTESIANLIN: return resumeLinear();
        case CARTESIANARC: return resumeArc();
        case CARTESIANCIRCLE: return resumeCircle();
        default: return clearRecord();
    }
}

}  // namespace

int slowDownPauseResumeProcess(void) {
    if (mpb.interMode == JOINT)
        resumeJoint();
    else if (online::isPausableCartesian(mpb.interMode))
        resumeCartesian();
    return 0;
}
