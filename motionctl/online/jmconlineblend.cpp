// Blend decision for the pending motion: plan the transition from the
// running move into the pending one and rewrite the running move's counters
// so that the set-point solver hands over to the blend and then to the next
// move. A corner that cannot be blended leaves the running move to end at its
// own goal before the pending one starts.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconline_internal.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/online/jmconlinemodify.h"

namespace {

// The running move's own end count and last count, kept from its blend's
// acceptance so that the blend can still be given up before it begins.
int ownEndCount = 0;
int ownSigma = 0;
// The pending line's or arc's count before and after its blend-in cut it:
// a blend given up, refused or planned again (a resume) starts from the
// count as planned, unless the move has been planned afresh since.
int pendingUncut = 0;
int pendingCut = 0;

float distanceOf(const TRSF &a, const TRSF &b) {
    VECT d;
    subtractVect(&d, &b.p, &a.p);
    return normVect(&d);
}

// A line back to its own start: same position and orientation within 0.1.
bool returnsToStart(const TRSF &p1, const TRSF &p3) {
    if (fabs(p3.p.x - p1.p.x) >= 0.1 || fabs(p3.p.y - p1.p.y) >= 0.1 || fabs(p3.p.z - p1.p.z) >= 0.1) return false;
    double a1[3], a3[3];
    trsfToRpyRt(&a1[0], &a1[1], &a1[2], &p1, &mpb.rpyRef);
    trsfToRpyRt(&a3[0], &a3[1], &a3[2], &p3, &mpb.rpyRef);
    for (int i = 0; i < 3; i++)
        if (fabs(a3[i] - a1[i]) >= 0.1) return false;
    return true;
}

// The pending move's count as planned, where its blend-in had cut it.
void restorePendingCount() {
    if (mpb.ci.count_0[0] == pendingCut) mpb.ci.count_0[0] = pendingUncut;
    pendingCut = pendingUncut = 0;
}

void refuseCartesianBlend() {
    restorePendingCount();
    SharedStore(mpb.ci.blend_0[0], 0);
    memset(&mpb.nextTfBlendPar, 0, sizeof(mpb.nextTfBlendPar));
    mpb.updateBlending = 0;
    mpb.nextCount++;
}

enum CornerKind { LIN_LIN, LIN_ARC, ARC_LIN, ARC_ARC };

void planBlend(CornerKind kind, const JMC_BLD_TRAJS_GEO &geo, double radius, JMC_CARTESIAN_BLEND_PARAMS *next) {
    switch (kind) {
        case LIN_LIN: kxmcComputeCartBlendingLinLin(next, geo, mpb.limitsGoto, radius); break;
        case LIN_ARC: kxmcComputeCartBlendingLinArc(next, geo, mpb.limitsGoto, radius); break;
        case ARC_LIN: kxmcComputeCartBlendingArcLin(next, geo, mpb.limitsGoto, radius); break;
        case ARC_ARC: kxmcComputeCartBlendingArcArc(next, geo, mpb.limitsGoto, radius); break;
    }
}

// The blend is judged from a few cycles before it, on the running move, to
// a few cycles into the next, so that both hand-overs are judged too.
constexpr long kBlendLead = 3;
// Tries of the blend, its radius halved after each.
constexpr int kBlendTries = 4;

void sampleBlendFlange(const void *blend, long n, TRSF *flange) {
    TRSF tcp;
    kxmcComputeCartBlendingLinLinAccVelPos(&tcp, *static_cast<const JMC_CARTESIAN_BLEND_PARAMS *>(blend), n - kBlendLead);
    *flange = jmcTcpToFlangeInBase(tcp);
}

// Over a blend the first move's braking and the next one's start add up,
// which can ask a joint for more than either move does on its own: the
// blend is narrowed (its radius halved) until every joint keeps within its
// speed and acceleration limits through it, and given up when none does.
// A narrower blend stays within the radius asked and nearer the corner.
bool blendWithinJointLimits(CornerKind kind, const JMC_BLD_TRAJS_GEO &geo, JMC_CARTESIAN_BLEND_PARAMS *next) {
    double radius = mpb.blendR;
    for (int pass = 0; pass < kBlendTries; pass++, radius /= 2) {
        planBlend(kind, geo, radius, next);
        if (next->nbPt2 == 0) return true;
        const long cycles = lround(next->blendtime / mpb.sampleTime) + 2 * kBlendLead;
        const PATH_JOINT_LOAD load = movingPathJointLoad(next, sampleBlendFlange, cycles, mpb.jointPos, 0, 0);
        if (load.solved && !load.outside && load.speedRatio <= 1 && load.accelRatio <= 1) {
            if (pass > 0) Write_Log(LOG_INFO, "blend narrowed to %.3f mm: joint limits", radius);
            return true;
        }
    }
    Write_Log(LOG_INFO, "blend given up: no radius down to %.3f mm keeps the joints within their limits", radius * 2);
    return false;
}

void cartesianBlend(CornerKind kind) {
    // A look-ahead holds its move at the start while it samples, which a move
    // entered through a blend cannot do: the previous move ends at rest.
    if (jmcLookAheadProtectionOn()) return refuseCartesianBlend();
    bool runningArc = kind == ARC_LIN || kind == ARC_ARC;
    bool pendingArc = kind == LIN_ARC || kind == ARC_ARC;

    JMC_BLD_TRAJS_GEO geo;
    memset(&geo, 0, sizeof(geo));
    geo.p1 = online::startToolPoseOf(mpb.preGoalPos);
    geo.p2 = online::toolPoseOf(mpb.goalPos);
    if (runningArc) geo.pvia1 = online::toolPoseOf(mpb.middlePos);
    geo.p3 = mpb.nextMotionRequest.goalPos;
    if (pendingArc) geo.pvia2 = mpb.nextMotionRequest.middlePos;

    if (kind == ARC_LIN) {
        Write_Log(LOG_DEBUG, "preGoalPos :%f,%f,%f", geo.p1.p.x, geo.p1.p.y, geo.p1.p.z);
        Write_Log(LOG_DEBUG, "preMiddlePos:%f,%f,%f", geo.pvia1.p.x, geo.pvia1.p.y, geo.pvia1.p.z);
        Write_Log(LOG_DEBUG, "goalPos    :%f,%f,%f", geo.p2.p.x, geo.p2.p.y, geo.p2.p.z);
        Write_Log(LOG_DEBUG, "nextgoalPos:%f,%f,%f", geo.p3.p.x, geo.p3.p.y, geo.p3.p.z);
    }
    if (kind == LIN_LIN && returnsToStart(geo.p1, geo.p3)) return refuseCartesianBlend();

    float d1 = distanceOf(geo.p1, geo.p2);
    float d2 = distanceOf(geo.p2, geo.p3);
    float shorter = d1 < d2 ? d1 : d2;
    if (mpb.blendR < 0.001 || mpb.blendR > shorter / 2) return refuseCartesianBlend();
    if (kind != LIN_LIN && mcb.arccirclePostureStrategy == 1) return refuseCartesianBlend();

    geo.tTrajS1 = mpb.trjTime;
    geo.tTrajS2 = mpb.nextTrjTime;
    geo.accTrajS1 = mpb.trjAcc;
    geo.accTrajS2 = mpb.nextTrjAcc;
    JMC_CARTESIAN_BLEND_PARAMS &next = mpb.nextTfBlendPar;
    if (!blendWithinJointLimits(kind, geo, &next)) return refuseCartesianBlend();
    if (kind == ARC_LIN) {
        Write_Log(LOG_DEBUG, "arc-acc:%f %f", mpb.limitsGoto.maxAcc, mpb.limitsGoto.maxAccRot);
        Write_Log(LOG_DEBUG, "arc-vel:%f %f", mpb.limitsGoto.maxVel, mpb.limitsGoto.maxVelRot);
        Write_Log(LOG_DEBUG, "A:%ld", (long)next.nbPt1);
        Write_Log(LOG_DEBUG, "pt1:%f %f %f", next.pT1.p.x, next.pT1.p.y, next.pT1.p.z);
        Write_Log(LOG_DEBUG, "B:%ld", (long)next.nbPt2);
        Write_Log(LOG_DEBUG, "pt2:%f %f %f", next.pT2.p.x, next.pT2.p.y, next.pT2.p.z);
    }
    // A blend that would have to leave the running move in a cycle already
    // passed comes too late.
    if (next.nbPt1 < (uint64_t)(mpb.ci.c < 0 ? 0 : mpb.ci.c)) return refuseCartesianBlend();

    MOTION_COUNT_INFO &ci = mpb.ci;
    ownEndCount = ci.count[0];
    ownSigma = ci.sigma;
    // The state threads read the counts and blends (the motion-done answer).
    SharedStore(ci.blend_0[0], (int)(next.blendtime / mpb.sampleTime + 1.0));
    SharedStore(ci.count[0], (int)((long)next.nbPt1 - (long)mpb.tfBlendPar.nbPt2) + ci.blend[0] / 2 + ci.blend_0[0] / 2);
    ci.sigma = ci.count[0] + 1;
    // A blend planned again (a resume) cuts the count as planned, not the
    // count its first plan had cut already.
    restorePendingCount();
    pendingUncut = ci.count_0[0];
    ci.count_0[0] = pendingUncut - (int)next.nbPt2 + ci.blend_0[0] / 2;
    pendingCut = ci.count_0[0];

    if (kind == ARC_LIN) {
        double st = mpb.sampleTime;
        Write_Log(LOG_DEBUG, "blend_0:%d", ci.blend_0[0]);
        Write_Log(LOG_DEBUG, "mpb.trjTime:%f %f %f", mpb.trjTime.tPs / st, mpb.trjTime.tCrs / st,
                  mpb.trjTime.tNgt / st);
        Write_Log(LOG_DEBUG, "mpb.nextTrjTime:%f %f %f", mpb.nextTrjTime.tPs / st, mpb.nextTrjTime.tCrs / st,
                  mpb.nextTrjTime.tNgt / st);
        Write_Log(LOG_DEBUG, "mpb.nextTfBlendPar:%f %f %f", next.Ta / st, next.Tv / st, next.Td / st);
        Write_Log(LOG_DEBUG, "sigma1:%d", ci.sigma);
    }
}

// The joint corner closed without a blend: the running move ends on its own
// profile.
void closeJointCorner(bool setSigma) {
    MOTION_COUNT_INFO &ci = mpb.ci;
    for (int j = 0; j < 6; j++) SharedStore(ci.blend_0[j], 0);
    SharedStore(ci.count[0], ci.count[0] - (int)mpb.jntBlendPar.nbjPt2[0] + ci.blend[0] / 2);
    if (setSigma) ci.sigma = ci.count[0];
    memset(&mpb.nextJntBlendPar, 0, sizeof(mpb.nextJntBlendPar));
    mpb.nextCount++;
}

}  // namespace

int jmcLinLinBlendingProcess(void) { return cartesianBlend(LIN_LIN), 0; }
int jmcLinArcBlendingProcess(void) { return cartesianBlend(LIN_ARC), 0; }
int jmcArcLinBlendingProcess(void) { return cartesianBlend(ARC_LIN), 0; }
int jmcArcArcBlendingProcess(void) { return cartesianBlend(ARC_ARC), 0; }

int jmcJointBlendingProcess(void) {
    int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    JNTS blend = mpb.jointPos;
    for (int j = 0; j < 6; j++) blend.v[j] = j < n ? mpb.ptpBlend : 0;
    if (mpb.ptpBlend < 0.001) {
        closeJointCorner(false);
        mpb.updateBlending = 0;
        return 0;
    }
    mpb.nextJntBlendPar.tBldFlag = 0;
    kxmcComputeJointsBlending(&mpb.nextJntBlendPar, mpb.jntTime, mpb.nextJntTime, mpb.preJntPos, mpb.jointPos,
                              mpb.nextMotionRequest.jointPos, mpb.jntAcc, mpb.nextJntAcc, blend, mpb.limitsJnt);
    uint64_t now = (uint64_t)(mpb.ci.c < 0 ? 0 : mpb.ci.c);
    for (int j = 0; j < n; j++) {
        if (mpb.nextJntBlendPar.nbjPt1[j] < now) {
            closeJointCorner(false);
            mpb.updateBlending = 0;
            return 0;
        }
    }
    MOTION_COUNT_INFO &ci = mpb.ci;
    ownEndCount = ci.count[0] - (int)mpb.jntBlendPar.nbjPt2[0] + ci.blend[0] / 2;
    // A move blended into counts its last cycle from its own start, not
    // the plan's: given up, it ends on its own end count.
    ownSigma = ownEndCount;
    for (int j = 0; j < n; j++) SharedStore(ci.blend_0[j], (int)(mpb.nextJntBlendPar.jbldTime.v[j] / mpb.sampleTime + 0.5));
    SharedStore(ci.count[0], (int)((long)mpb.nextJntBlendPar.nbjPt1[0] - (long)mpb.jntBlendPar.nbjPt2[0]) +
                                 ci.blend[0] / 2 + ci.blend_0[0] / 2);
    ci.sigma = ci.count[0] + 1;
    return 0;
}

int jmcCurMotionBlendingProcess(void) {
    if (SharedLoad(mpb.mpbType) != 0) return 0;
    if (mpb.interMode == CARTESIANLIN || mpb.interMode == CARTESIANARC) {
        SharedStore(mpb.ci.blend_0[0], 0);
        memset(&mpb.nextTfBlendPar, 0, sizeof(mpb.nextTfBlendPar));
        mpb.nextCount++;
    } else if (mpb.interMode == JOINT) {
        closeJointCorner(true);
    }
    return 0;
}

void jmcBlendOutGiveUp(void) {
    MOTION_COUNT_INFO &ci = mpb.ci;
    // Once the set-point is on the blend it has left the move's own profile.
    if (SharedLoad(ci.blend_0[0]) > 0 && ci.c <= SharedLoad(ci.count[0]) - SharedLoad(ci.blend_0[0]) / 2) {
        SharedStore(ci.count[0], ownEndCount);
        ci.sigma = ownSigma;
        if (mpb.interMode != JOINT) restorePendingCount();
    }
}

namespace {

bool blendsWithNext() {
    const int mode = mpb.interMode;
    return SharedLoad(mpb.mpbType) == MotionCmd && (mode == JOINT || mode == CARTESIANLIN || mode == CARTESIANARC);
}

}  // namespace

bool jmcEndedOnBlend(void) { return blendsWithNext() && SharedLoad(mpb.ci.blend_0[0]) > 0; }

bool jmcSetpointOnBlend(void) {
    if (!blendsWithNext() || SharedLoad(mpb.state) == TGEN_IDLE) return false;
    const int mode = mpb.interMode;
    const MOTION_COUNT_INFO &ci = mpb.ci;
    const int n = mode != JOINT ? 1 : mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    const int c = SharedLoad(ci.c);
    for (int j = 0; j < n; j++) {
        if (c < SharedLoad(ci.blend[j]) / 2) return true;
        const int out = SharedLoad(ci.blend_0[j]);
        if (out > 0 && c > SharedLoad(ci.count[0]) - out / 2) return true;
    }
    return false;
}
