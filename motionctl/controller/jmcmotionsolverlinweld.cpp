// Linear segments whose pose is not the plain profile: the approach onto a
// seam when laser seam tracking starts, the conveyor catch, raise and follow
// motions corrected for the belt, and the weld modifiers of an ordinary line
// (weave, weave shadow, weave pre-simulation, trochoid, multi-layer replay
// and through-arc tracking).

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcplanstate.h"
#include "motionctl/welding/jmcweldtrack.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

double jmcWeldTraceCurrent(void) {
    const uint8_t channel = mcb.arcWeldTraceChannel;
    if (channel > 3) return 0.0;
    return (double)((howInputBuf.extAdcInput[channel] * 500) / 4095);
}

namespace {

// Position error of the running catch and raise segments, mm; restarted at
// the first point of each segment.
double compenValueCatch = 0;
double compenValueRaise = 0;

// Adds shift mm along the direction from 'from' to 'to'; nothing when both
// lie at one position.
void shiftAlong(const VECT &from, const VECT &to, double shift, TRSF *curTrsf) {
    const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const double length = sqrt(dx * dx + dy * dy + dz * dz);
    if (length <= 0.000001) return;
    curTrsf->p.x += shift * dx / length;
    curTrsf->p.y += shift * dy / length;
    curTrsf->p.z += shift * dz / length;
}

TRSF mult(const TRSF &a, const TRSF &b) {
    TRSF r;
    multTrsf(&r, &a, &b);
    return r;
}

// The segment in the weave frame, and the woven pose of point numPoint in
// the segment's frame; -1 from the weave generator sets the weave error.
struct WeaveFrame {
    TRSF inv;
    TRSF startP;
    TRSF endP;
};

WeaveFrame weaveFrame(const TRSF &preEndTrsf, const TRSF &endTrsf) {
    WeaveFrame w;
    invertTrsf(&w.inv, &mpb.finalWeaveInBase);
    w.startP = mult(w.inv, preEndTrsf);
    w.endP = mult(w.inv, endTrsf);
    return w;
}

TRSF weaveAt(const WeaveFrame &w, const TRSF &plain, unsigned long numPoint) {
    const TRSF curP = mult(w.inv, plain);
    TRSF woven = curP;
    const int ret = kxmcitWeaveSineComputeAccVelPosLIN(mcb.weavePara, mcb.weldControl.weaveChangePara,
                                                        mcb.weldControl.weaveChangeFlag, w.startP, w.endP, curP,
                                                        mpb.finalTrjTime, numPoint, &woven, &mcb.weaveStatus);
    if (ret == -1) SharedStore(mcb.cmdPointError, kxCtlWeaveParaError);
    return woven;
}

// Five path points per cycle are woven and checked while the arm waits at
// the segment start.
void weavePreSimulation(const TRSF &preEndTrsf, const TRSF &endTrsf, long blendTime, TRSF *weaveSimCurTrsf) {
    const WeaveFrame w = weaveFrame(preEndTrsf, endTrsf);
    for (int i = 0; i < 5; i++) {
        const unsigned long k = (unsigned long)blendTime * 5 + i;
        TRSF plain;
        kxmcComputeCartLinAccVelPos(&plain, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, (long)k);
        *weaveSimCurTrsf = mult(mpb.finalWeaveInBase, weaveAt(w, plain, k));
        const int ret = checkForWeaveSimError(k, *weaveSimCurTrsf);
        if (ret == -1) SharedStore(mcb.cmdPointError, kxCtlWeaveSimStrangeError);
        if (ret == -2) SharedStore(mcb.cmdPointError, kxCtlWeaveSimLimitError);
    }
}

}  // namespace

int jmcLinSeamApproachCycle(TRSF preEndTrsf, TRSF, long blendTime, TRSF *curTrsf) {
    // While the seam is recorded the tail's seam compensation works on the
    // held pose.
    if (mcb.weldControl.weldRecord != 0) return 0;
    const WELD_TRACK_CONTROL &wt = mcb.weldTrackControl;
    weldTrackStartComputeAccVelPos(preEndTrsf, wt.wrFirst.weldGoalPos, wt.firstTrjTime, wt.firstTrjAcc,
                                   (unsigned long)blendTime, curTrsf);
    const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisNum != 0) {
        // The axes follow the TCP's travel along x.
        const double travel = curTrsf->p.x - preEndTrsf.p.x;
        for (int i = 0; i < 4; i++)
            if (ex.exAxisEnableState[i] == 1) how.auxAngSet[i] = (float)(ex.exAxisRequest.exAxisStartPos[i] + travel);
    }
    return 0;
}

int jmcLinConveyorCycle(TRSF preEndTrsf, TRSF endTrsf, long blendTime, TRSF *curTrsf) {
    const CONVEYOR_PARA &cv = mcb.conveyorPara;
    if (cv.conveyorTrack == 1) {
        double v = 0;
        conveyorSpeedCalculate_mmps(&v);
        if (SharedLoad(cv.objCatch) == 0) {
            conveyorTrackStartComputeAccVelPos(preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc,
                                               (uint64_t)blendTime, curTrsf);
            if (blendTime == 0) compenValueCatch = 0;
            compenValueCatch += (v - cv.catchPointCyrVel) * 0.001;
            const TRSF &a = cv.visionFlag != 0 ? cv.pointAVision : cv.pointA;
            const TRSF &b = cv.visionFlag != 0 ? cv.pointBVision : cv.pointB;
            shiftAlong(a.p, b.p, compenValueCatch, curTrsf);
        } else {
            conveyorSyncMotionComputeAccVelPos(preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc,
                                               (uint64_t)blendTime, curTrsf);
            if (blendTime == 0) compenValueRaise = 0;
            compenValueRaise += (v - cv.raisePointCyrVel) * 0.001;
            shiftAlong(preEndTrsf.p, endTrsf.p, compenValueRaise, curTrsf);
        }
        return 0;
    }
    if (cv.conveyorTrack == 2 && cv.followType == 1) {
        kxmcComputeCartLinAccVelPos(curTrsf, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, blendTime);
        KXMCTCPSHIFTALONGCOORD record;
        memset(&record, 0, sizeof(record));
        record.curTCP = cv.followStartRobotPos;
        record.coord = jmcLoadFrame(mpb.wpInBase);
        record.vector = cv.workPieceAxis;
        // The travel is one counter difference, so that the counter's wrap
        // does not show as a jump.
        double travel = 0;
        conveyorPosCalculate_mm(cv.followStartEncoderPos, &record.initDist);
        conveyorPosCalculate_mm(conveyorCountDiff(cv.encoderPos, cv.followStartEncoderPos), &travel);
        record.curDist = record.initDist + travel;
        double shift = 0;
        TRSF shifted = *curTrsf;
        if (kxmcTCPShiftAlongCoord(record, &shift, &shifted) == -1)
            SharedStore(mcb.ioError, kxCtlIOVALUEError);
        else
            *curTrsf = shifted;
    }
    return 0;
}

int jmcLinWeldModifiers(TRSF preEndTrsf, TRSF endTrsf, int, long blendTime, TRSF *curTrsf,
                        TRSF *weaveSimCurTrsf) {
    const WELD_CONTROL &weld = mcb.weldControl;
    const double current = jmcWeldTraceCurrent();
    switch (weld.weaveStart) {
        case 2: {  // shadow: the arm follows the plain line
            const TRSF woven = weaveAt(weaveFrame(preEndTrsf, endTrsf), *curTrsf, (unsigned long)blendTime);
            *weaveSimCurTrsf = mult(mpb.finalWeaveInBase, woven);
            weaveChangeParaProcess();
            if (weld.segmentStart == 1) segmentWeldProcess(preEndTrsf, *weaveSimCurTrsf, endTrsf);
            return 0;
        }
        case 3:
            *curTrsf = preEndTrsf;
            weavePreSimulation(preEndTrsf, endTrsf, blendTime, weaveSimCurTrsf);
            return 0;
        case 1: {
            TRSF woven = weaveAt(weaveFrame(preEndTrsf, endTrsf), *curTrsf, (unsigned long)blendTime);
            TRSF traced = woven;
            kxmcArcWeldTraceCom((int)blendTime, current, mcb.weaveStatus.AdjustedPeriodTime, 1, mpb.finalWeaveInBase,
                                woven, &traced);
            *curTrsf = mult(mpb.finalWeaveInBase, traced);
            weaveChangeParaProcess();
            if (weld.segmentStart == 1) segmentWeldProcess(preEndTrsf, *curTrsf, endTrsf);
            return 0;
        }
        default:
            break;
    }
    const TRSF in = *curTrsf;
    if (mcb.horizonSpiralCtl == 1)
        kxmcHorizonTrochoidMotion(mcb.horizonSpiralPara, in, (unsigned long)blendTime, mpb.finalTrjTime, curTrsf);
    else if (weld.arcWeldTraceMulti == 1)
        kxmcArcWeldCmpstReplay((int)blendTime, mpb.finalTrjTime, in, curTrsf);
    else
        kxmcArcWeldTraceCom((int)blendTime, current, 0.0, 0, mpb.finalWeaveInBase, in, curTrsf);
    return 0;
}
