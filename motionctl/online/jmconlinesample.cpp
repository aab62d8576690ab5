// Planned set-point of the running motion at any cycle count: the same
// window rule and samplers the set-point solver uses, so that re-timing and
// the pause can look ahead along the plan without moving the arm.

#include "motionctl/online/jmconlinemodify.h"

#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

enum Window { BLEND_IN, OWN, BLEND_OUT };

// Window of count n with blend-in and blend-out lengths, and the index to
// sample in it (the own-profile index is shifted by the blend-in join point).
Window windowOf(int n, int blendIn, int blendOut, long nbPt2, long *k) {
    int hIn = blendIn / 2;
    int ownEnd = mpb.ci.count[0] - blendOut / 2;
    if (n < hIn) {
        *k = hIn + n;
        return BLEND_IN;
    }
    if (n <= ownEnd) {
        *k = n - hIn + nbPt2;
        return OWN;
    }
    *k = n - ownEnd;
    return BLEND_OUT;
}

// Blend between two Cartesian motion types; false (result untouched) for a
// pair that has no blend.
bool sampleCartBlend(int from, int to, const JMC_CARTESIAN_BLEND_PARAMS &par, long k, TRSF *result) {
    if (from == CARTESIANLIN && to == CARTESIANLIN) return kxmcComputeCartBlendingLinLinAccVelPos(result, par, k), true;
    if (from == CARTESIANLIN && to == CARTESIANARC) return kxmcComputeCartBlendingLinArcAccVelPos(result, par, k), true;
    if (from == CARTESIANARC && to == CARTESIANARC) return kxmcComputeCartBlendingArcArcAccVelPos(result, par, k), true;
    if (from == CARTESIANARC && to == CARTESIANLIN) return kxmcComputeCartBlendingArcLinAccVelPos(result, par, k), true;
    return false;
}

}  // namespace

int getMotionCmdAtAnyNum_PTP(int numTemp, double *result) {
    if (mpb.interMode != JOINT) return 0;
    int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int j = 0; j < n; j++) {
        JNTS out = mpb.jC;
        long k = 0;
        Window w = windowOf(numTemp, mpb.ci.blend[j], mpb.ci.blend_0[j], (long)mpb.jntBlendPar.nbjPt2[j], &k);
        if (w == BLEND_IN) {
            // The same index as the cycle's own sampling.
            kxmcComputeJointsBlendingAccVelPos(&out, mpb.jntBlendPar, k);
        } else if (w == OWN) {
            kxmcComputeJointsLinAccVelPos(&out, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc, k);
        } else {
            kxmcComputeJointsBlendingAccVelPos(&out, mpb.nextJntBlendPar, k);
        }
        result[j] = out.v[j];
    }
    return 0;
}

int getMotionCmdAtAnyNum_LIN(TRSF preEndTrsf, TRSF endTrsf, int numTemp, TRSF *result) {
    long k = 0;
    Window w = windowOf(numTemp, mpb.ci.blend[0], mpb.ci.blend_0[0], (long)mpb.tfBlendPar.nbPt2, &k);
    if (w == BLEND_IN) {
        sampleCartBlend(mpb.lastInterMode, CARTESIANLIN, mpb.tfBlendPar, k, result);
    } else if (w == OWN) {
        kxmcComputeCartLinAccVelPos(result, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, k);
        // An unblended line turns by its own orientation profile, as in the solver.
        if (mpb.ci.blend[0] <= 0 && mpb.ci.blend_0[0] <= 0) jmcLinProfileOrientation(preEndTrsf, endTrsf, k, result);
    } else {
        sampleCartBlend(CARTESIANLIN, mpb.nextMotionRequest.interMode, mpb.nextTfBlendPar, k, result);
    }
    return 0;
}

int getMotionCmdAtAnyNum_ARC(TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, int numTemp, TRSF *result) {
    long k = 0;
    Window w = windowOf(numTemp, mpb.ci.blend[0], mpb.ci.blend_0[0], (long)mpb.tfBlendPar.nbPt2, &k);
    if (w == BLEND_IN) {
        sampleCartBlend(mpb.lastInterMode, CARTESIANARC, mpb.tfBlendPar, k, result);
    } else if (w == OWN) {
        kxmcComputeCartArcAccVelPos(result, preEndTrsf, middleTrsf, endTrsf, mpb.arcOpt, mpb.finalTrjTime,
                                    mpb.finalTrjAcc, k);
        if (mcb.arccirclePostureStrategy == 1) {
            // Orientation from the arc posture plan, position from the arc.
            TRSF pose = *result;
            kxmcArcCirclePoseInterpolation(mpb.cubicCoeff, mpb.calcPVT, 1, (int)k, &pose);
            result->n = pose.n;
            result->o = pose.o;
            result->a = pose.a;
        }
    } else {
        sampleCartBlend(CARTESIANARC, mpb.nextMotionRequest.interMode, mpb.nextTfBlendPar, k, result);
    }
    return 0;
}
