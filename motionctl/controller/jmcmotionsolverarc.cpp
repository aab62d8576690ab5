// Main window of the circular motions: an arc through a via point, a full
// circle through two via points and a spiral. Builds the segment's poses in
// the interpolation frame, samples the planned profile and runs the posture,
// look-ahead, speed-change, weaving, focus-tracing, FIR and smoothing
// services around it.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldweave.h"

namespace {

using planner::isEtcpTool;
using planner::poseToTrsf;

SPEED_OVERRIDE_MEMORY arcOverride;

// How far a figure on the path clock looks ahead for faster turning
// joints: counts of its plan, and cycles at the pace it runs.
constexpr long kFigureLookAhead = 400;
constexpr double kFigureLookAheadCycles = 150;

// A taught flange pose as the TCP pose the profile runs on: the fixed
// external TCP seen from the carried tool, or the pose with the tool.
TRSF segmentPose(const TRSF &taught) {
    if (isEtcpTool(SharedLoad(mpb.toolNum))) {
        double x = 0, y = 0, z = 0, r1 = 0, r2 = 0, r3 = 0;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), taught, &x, &y, &z, &r1, &r2, &r3);
        return poseToTrsf(x, y, z, r3, r2, r1);  // r1, r2, r3 turn about z, y, x
    }
    if (SharedLoad(mpb.toolNum) == 0) return taught;
    TRSF t;
    const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
    multTrsf(&t, &taught, &activeTool);
    return t;
}

// The start pose, kept in the previous work piece, in the current one.
TRSF segmentStart() {
    TRSF start = segmentPose(mpb.preGoalPos);
    if (isEtcpTool(SharedLoad(mpb.toolNum))) return start;
    TRSF inBase = start, out = start;
    workPieceTrsfToBase(mpb.lastWorkPieceNum, start, &inBase);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), inBase, &out);
    return out;
}

// Orientation of the cycle from the separately planned posture profile.
void followPosture(const TRSF &start, const TRSF &via, const TRSF &end, uint8_t circleFlag, int num, long blendTime,
                   TRSF *curTrsf) {
    const uint8_t viaFlag = mcb.arccirclePostureStrategy;
    if (viaFlag != 1) return;
    if (num == 0) {
        PVTinputParam param;
        memset(&param, 0, sizeof(param));
        param.lvmax = mpb.curLimitsGoto.maxVel;
        param.lamax = mpb.curLimitsGoto.maxAcc;
        param.ldmax = mpb.curLimitsGoto.maxAcc;
        param.avmax = mpb.curLimitsGoto.maxVelRot;
        param.aamax = mpb.curLimitsGoto.maxAccRot;
        param.admax = mpb.curLimitsGoto.maxAccRot;
        kxmcArcCirclePosePlanning(start, via, end, circleFlag, mpb.finalTrjTime, param, viaFlag, mpb.cubicCoeff,
                                  &mpb.calcPVT);
    }
    TRSF pose = *curTrsf;
    kxmcArcCirclePoseInterpolation(mpb.cubicCoeff, mpb.calcPVT, viaFlag, (int)blendTime, &pose);
    curTrsf->n = pose.n;
    curTrsf->o = pose.o;
    curTrsf->a = pose.a;
}

void smooth(const TRSF &start, const TRSF &via, const TRSF &end, int num, TRSF *curTrsf) {
    double unusedJoints[6] = {0, 0, 0, 0, 0, 0};
    if (jmcAccSmoothProcess(mpb.interMode, start, via, end, num, unusedJoints, curTrsf) == -1)
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
}

void weave(uint8_t circleFlag, const TRSF &start, const TRSF &via, const TRSF &end, long blendTime, TRSF *curTrsf,
           TRSF *weaveSimCurTrsf) {
    TRSF result = *curTrsf;
    jmcWeaveArcCircleProcess(circleFlag, start, via, end, *curTrsf, blendTime, howInputBuf.extAdcInput,
                             weaveSimCurTrsf, &result);
    *curTrsf = result;
}

// An arc to the goal through the via point: 0, or -1 after a failed focus
// tracing or FIR step.
int arcCycle(const TRSF &start, const TRSF &via, const TRSF &end, int *num, long *blendTime, TRSF *curTrsf,
             TRSF *weaveSimCurTrsf) {
    kxmcComputeCartArcAccVelPos(curTrsf, start, via, end, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, *blendTime);
    followPosture(start, via, end, 0, *num, *blendTime, curTrsf);
    int sampleIndex = (int)*blendTime;
    jmcStrangeProtectSimProcess(mpb.interMode, start, via, end, num, &sampleIndex);
    *blendTime = sampleIndex;

    jmcCartSingularAvoid(*blendTime, curTrsf);
    {
        const TRSF set = *curTrsf;
        reduceModeMotionCart(start, via, end, set, curTrsf);
    }
    jmcCartSpeedChange(*num, &arcOverride, start, via, end, curTrsf);
    weave(0, start, via, end, *blendTime, curTrsf, weaveSimCurTrsf);
    if (jmcCartFocusTrace(curTrsf) == -1) return -1;
    if (jmcCartFirStep(*num, start, via, end, kxmcFIRCarteArcTrajectorOptimalPlanning,
                       "kxmcFIRCarteArcTrajectorOptimalPlanning", kxmcFIRCarteArcInterpolation,
                       "kxmcFIRCarteArcInterpolation", kxCtlArcCmdPointError, curTrsf) == -1)
        return -1;
    smooth(start, via, end, *num, curTrsf);
    return 0;
}

// A full figure (circle or spiral) or the rest of a resumed circle: sampled
// with the posture profile of a circle, woven and smoothed; no look-ahead,
// speed change, focus tracing or FIR step.
void figureCycle(uint8_t weaveFlag, const TRSF &start, const TRSF &via, const TRSF &end, int num, long blendTime,
                 TRSF *curTrsf, TRSF *weaveSimCurTrsf) {
    kxmcComputeCartArcAccVelPos(curTrsf, start, via, end, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, blendTime);
    followPosture(start, via, end, 1, num, blendTime, curTrsf);
    weave(weaveFlag, start, via, end, blendTime, curTrsf, weaveSimCurTrsf);
    smooth(start, via, end, num, curTrsf);
}

// The figure's planned pose at profile index n, before weaving and smoothing.
TRSF figurePoseAt(bool newSpiral, const TRSF &start, const TRSF &via, const TRSF &end, long n, TRSF pose) {
    if (newSpiral) {
        newSpiralComputeAccVelPos(0, start, mpb.newSpiralOpt, mpb.finalTrjTime, mpb.finalTrjAcc, (unsigned long)n,
                                  &pose);
        return pose;
    }
    kxmcComputeCartArcAccVelPos(&pose, start, via, end, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    // The posture profile is planned once, on the figure's first cycle.
    followPosture(start, via, end, 1, 1, n, &pose);
    return pose;
}

// A circle or spiral sampled at the path clock's time, which carries the
// speed override and the pause: on the cubic through the planned poses of
// the four counts around it, the path's joint rates handed to the clock. A
// chord from count to count would put the change of speed of each count it
// passes into one cycle, over the path's own bend once the clock runs
// between counts. The clock's count
// goes back into the cycle's indexes; the index runs offset ahead of it.
void figureOnClock(bool newSpiral, bool toGoal, const TRSF &start, const TRSF &via, const TRSF &end, int *num,
                   long *blendTime, TRSF *curTrsf, TRSF *weaveSimCurTrsf) {
    const long offset = *blendTime - *num;
    // A figure's first cycle, or a count another service moved, starts the
    // clock afresh at that count.
    static int countSent = -1;
    if (*num == 0 || (*num != countSent && *num != countSent + 1)) jmcPathClockReset();
    if (*num == 0) {
        if (!newSpiral) followPosture(start, via, end, 1, 0, 0, curTrsf);
    }
    const int last = SharedLoad(mpb.ci.count[0]) - SharedLoad(mpb.ci.blend_0[0]) / 2;
    // Raised above the speed it was planned at, the circle keeps to the
    // cruise of its plan at full speed, slowed for its joints: its joints'
    // rates near the wrist grow faster than the clock could brake for them.
    const double ratio = jmcPathClockOverrideRatio();
    if (ratio > 1 && mpb.curFullOverrideProbe.pending) fullOverrideJointsAllow(&mpb);
    const double fullCruise = mpb.curFullOverrideProbe.fullCruise, cruise = mpb.finalTrjAcc.aCrs;
    if (fullCruise > 0 && cruise > 0) {
        jmcPathClockNoteRate(fmin(ratio, fullCruise / cruise));
        // Its braking, sped up, brakes no harder than that plan allows.
        const double braking = fabs(mpb.finalTrjAcc.aNgt);
        if (braking > 0 && mpb.curJointsAllowAcc > 0)
            jmcPathClockNoteBrakeScale(fmin(fullCruise / cruise, sqrt(mpb.curJointsAllowAcc / braking)));
    }
    const double t = jmcPathClockAdvance(*num, last > 0 ? last : 0, PATH_CLOCK_OWN_COUNT);
    const JMC_TIMES &plan = mpb.finalTrjTime;
    jmcPathClockNoteBrakeAt((plan.tPs + plan.tCrs) / mpb.sampleTime - (double)offset);
    const long n = (long)floor(t);
    const long lastIndex = (last > 0 ? last : 0) + offset;
    // The joint rates here and a stretch ahead, the larger of each: a
    // figure's joints turn faster on some parts of it than on others, and
    // the scale must have come down before it reaches them.
    static double lastTime = 0;
    const double pace = *num == 0 ? 1 : t - lastTime;  // path counts this cycle
    lastTime = t;
    const long lookAhead = (long)fmax(kFigureLookAhead, kFigureLookAheadCycles * pace);
    // The count before n, then n and the two after it: the last three give
    // the joint rates at n.
    TRSF four[4], ahead[3];
    const TRSF *poses = four + 1;
    long aheadAt = 0;
    for (int k = -1; k < 3; k++) {
        long at = n + k + offset < lastIndex ? n + k + offset : lastIndex;
        if (at < 0) at = 0;
        four[k + 1] = figurePoseAt(newSpiral, start, via, end, at, *curTrsf);
        if (k < 0) continue;
        const long later = at + lookAhead < lastIndex ? at + lookAhead : lastIndex;
        if (k == 0) aheadAt = later;
        ahead[k] = figurePoseAt(newSpiral, start, via, end, later, *curTrsf);
    }
    double d1[6] = {0, 0, 0, 0, 0, 0}, d2[6] = {0, 0, 0, 0, 0, 0}, a1[6], a2[6];
    if (jmcPathJointRates(poses, d1, d2)) {
        if (jmcPathJointRates(ahead, a1, a2)) {
            jmcPathClockNoteAhead(a1, a2, mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6, (double)(aheadAt - offset));
            for (int i = 0; i < 6; i++) {
                if (fabs(a1[i]) > fabs(d1[i])) d1[i] = a1[i];
                if (fabs(a2[i]) > fabs(d2[i])) d2[i] = a2[i];
            }
        }
        jmcPathClockNotePath(d1, d2, mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6);
    }
    *curTrsf = jmcPathCubicBetweenCounts(four, t - (double)n);
    *num = SharedLoad(mpb.ci.c);
    countSent = *num;
    *blendTime = *num + offset;
    if (newSpiral) return;
    weave(toGoal ? 0 : 1, start, via, end, *blendTime, curTrsf, weaveSimCurTrsf);
    smooth(start, via, end, *num, curTrsf);
}

}  // namespace

int jmcArcMotionCycle(int *num, long *blendTime, TRSF *curTrsf, TRSF *weaveSimCurTrsf) {
    const bool newSpiral = mpb.interMode == CARTESIANSPIRAL && mpb.newSpiralFlag == 1;
    const bool toGoal = mpb.interMode == CARTESIANARC || (mpb.interMode == CARTESIANCIRCLE && mpb.circleResumeFlag == 1);

    const TRSF start = segmentStart();
    const TRSF via = segmentPose(mpb.middlePos);
    TRSF end = start;
    if (toGoal)
        end = segmentPose(mpb.goalPos);
    else if (!newSpiral)
        end = segmentPose(mpb.middlePos2);
    mpb.originGoalPos = mpb.goalPos;

    if (mpb.interMode == CARTESIANARC) {
        if (arcCycle(start, via, end, num, blendTime, curTrsf, weaveSimCurTrsf) == -1) return -1;
    } else if (jmcPathClockServes(SharedLoad(mpb.mpbType), mpb.interMode) &&
               mcb.slowDownPause.pauseRecordFlag != 1) {
        // A circle's pause brakes on its own record, which sets the pose.
        figureOnClock(newSpiral, toGoal, start, via, end, num, blendTime, curTrsf, weaveSimCurTrsf);
    } else if (newSpiral) {
        newSpiralComputeAccVelPos(0, start, mpb.newSpiralOpt, mpb.finalTrjTime, mpb.finalTrjAcc,
                                  (unsigned long)*blendTime, curTrsf);
    } else {
        // A resumed circle runs its rest as an arc to the goal; the full
        // figure runs through the two via points.
        figureCycle(toGoal ? 0 : 1, start, via, end, *num, *blendTime, curTrsf, weaveSimCurTrsf);
    }

    motionFlyDOOnceProcess(mpb.finalTrjTime);
    motionFlyAOProcess();
    exAxisComputePos_Syn_Cart(*blendTime);
    return 0;
}
