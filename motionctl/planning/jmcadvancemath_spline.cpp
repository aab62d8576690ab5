// Spline moves: the points of a spline block, the points of a new-spline
// path, the joint-spline point sets with their on-line speed change and
// constant-force set-points, the cubic interpolator reset and the
// horizontal spiral overlay switch. They run in the caller's thread and
// only write the blocks or queue requests.

#include <math.h>
#include <string.h>

#include <mutex>

#include "basetools/tools_log.h"
#include "basetools/sharedword.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/cubic.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

using namespace movebuild;

// Point count of the joint-spline set last requested for playback; jmcMoveJSplinePoint writes it,
// not the loading of a set.
int jSplinePointNum = 0;

namespace {

// Bounds the per-joint loops to six even when the system reports more joints.
int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

// Spline speeds have no reduced-speed cap of their own.
void splineCartesianSpeeds(MOTION_REQUEST *mr, const ScaleFactors &f, float velPercent, float accPercent) {
    // The global factor scales speed and acceleration alike, the local one speed alone and f.acc
    // acceleration alone.
    const double vel = percentFactor(velPercent) * f.global * f.local;
    const double acc = percentFactor(accPercent) * f.global * f.acc;
    mr->transVel = mpb.defaultTransVel * vel;
    mr->rotVel = mpb.defaultRotVel * vel;
    mr->transAccel = mpb.defaultTransAccel * acc;
    mr->rotAccel = mpb.defaultRotAccel * acc;
    mr->overrideAt = f.global;
}

// Entries from joints() upwards are not written, so the caller's records keep what they held
// there.
void splineJointSpeeds(JNTS *vel, JNTS *acc, const DYNAMIC &dyn, const ScaleFactors &f) {
    const double v = percentFactor(dyn.velJoint) * f.global * f.local;
    const double a = percentFactor(dyn.accJoints) * f.global * f.acc;
    for (int i = 0; i < joints(); i++) {
        vel->v[i] = mpb.defaultJointVel.v[i] * v;
        acc->v[i] = mpb.defaultJointAccel.v[i] * a;
    }
}

// External axes are taken as zero, so the pose depends on the point's own joints and tool data.
ComputedPose splinePose(const ROBPOS &pos) {
    EXAXIS_POS none;
    memset(&none, 0, sizeof(none));
    return computedPose(pos, none, true);
}

// A target with an angle at +-180 passes whatever its computed pose.
bool splineAgrees(const ROBPOS &pos, const ComputedPose &c) {
    const float angles[3] = {pos.a4, pos.a5, pos.a6};
    for (float angle : angles)
        if (fabs(fabs(angle) - 180.0) < 1e-6) return true;
    return agrees(pos, c);
}

// Builds SLIN and NEWSPLINE points, which differ only in their mode, blend
// and error code. -2 singular or tool transfer, -3 mismatch, else 0.
int cartesianPoint(MOTION_REQUEST *mr, ROBPOS &pos, const DYNAMIC &dyn, const SPEED_ACC_SCALE &ova, int curLine,
                   uint32_t mismatchCode) {
    const ScaleFactors f = scaleFactors(ova);
    if (singularStart() != 0) return -2;
    // The point is passed by reference and the transfer works on it in place; the goal, joints and
    // tool number below must be read afterwards.
    if (toolTransfer(&pos, curLine) != 0) return -2;
    mr->mrType = SplineCmd;
    mr->curLine = curLine;
    splineCartesianSpeeds(mr, f, dyn.vel, dyn.acc);
    mr->goalPos = givenTrsf(pos);
    mr->jointPos = jntsOf(pos);
    mr->configTarget = targetConfig(pos);
    mr->toolNum = pos.toolNum;
    mr->workPieceNum = pos.workPieceNum;
    // The comparison of joints and pose is made in mode 0 alone; in another mode the point is
    // queued with the pose as given.
    if (SharedLoad(mcb.mode) == 0 && !splineAgrees(pos, splinePose(pos))) return refuse(mismatchCode, curLine, -3);
    return 0;
}

// Folds a negative queue result into -1, which the spline builders pass on to their callers as the
// code for a point that was not queued.
int enqueue(const MOTION_REQUEST &mr) { return jmcMqAddToTail(&mr) < 0 ? -1 : 0; }

// The limits themselves are allowed. A NaN fails both comparisons and is refused.
bool forceInRange(double v) { return v >= -1000.0 && v <= 1000.0; }

// Checks before writing, so a refused value leaves the set-point in force.
int setForce(double value, double *field, const char *format) {
    if (!forceInRange(value)) return -1;
    *field = value;
    Write_Log(LOG_DEBUG, format, value);
    return 0;
}

}  // namespace

// Returns -4 while an arc is on or a weave of type 1 to 3 runs, -2 for a joint outside its limits
// or a failed tool transfer, -3 when joints and pose disagree, and -1 when queueing fails.
int jmcSPtp(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine, int pointNum) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    if (mcb.weldControl.arcStart == 1) return refuse(kxCtlWeldCmdError, curLine, -4);
    if (mcb.weldControl.weaveStart >= 1 && mcb.weldControl.weaveStart <= 3)
        return refuse(kxCtlWeaveCmdError, curLine, -4);
    mr.mrType = SplineCmd;
    mr.interMode = SPTP;
    mr.curLine = curLine;
    splineJointSpeeds(&mr.jointVel, &mr.jointAccel, dyn, f);
    double j[6];
    jointsOf(pos, j);
    for (int i = 0; i < 6; i++) {
        // A joint exactly on its limit is refused. The negated form also catches a NaN, which
        // would slip through a test for being outside.
        if (!(j[i] > jlc.jmin[i] && j[i] < jlc.jmax[i])) return refuse(kxCtlPtpCmdOver, curLine, -2);
    }
    if (toolTransfer(&pos, curLine) != 0) return -2;
    mr.jointPos = jntsOf(pos);
    mr.configTarget = targetConfig(pos);
    const ComputedPose c = splinePose(pos);
    // Unless the tool is an external one, the goal is the pose computed from the joints, so both
    // targets describe the same point. The programmed pose is still compared with it below.
    mr.goalPos = isEtcpTool(pos.toolNum) ? givenTrsf(pos) : c.tcp;
    mr.targetFixed = 1;
    mr.targetType = TARGET_KNOWN;
    mr.discretePNum = pointNum;
    mr.toolNum = pos.toolNum;
    mr.workPieceNum = pos.workPieceNum;
    if (!splineAgrees(pos, c)) {
        Write_Log(LOG_ERR, "SPTP goalPosT %f %f %f %f %f %f", pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6);
        Write_Log(LOG_ERR, "SPTP goalPosC %f %f %f %f %f %f", c.x, c.y, c.z, c.a, c.b, c.c);
        return refuse(kxCtlPtpCmdPointError, curLine, -3);
    }
    return enqueue(mr);
}

// The mode is set before the shared builder runs and the blend after it, so nothing is queued for
// a point the builder refuses.
int jmcSLin(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    mr.interMode = SLIN;
    const int ret = cartesianPoint(&mr, pos, dyn, ova, curLine, kxCtlLinCmdPointError);
    if (ret != 0) return ret;
    mr.blendR = 0;
    return enqueue(mr);
}

int jmcNewSplinePoint(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, uint8_t lastFlag,
                      int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    mr.interMode = NEWSPLINE;
    const int ret = cartesianPoint(&mr, pos, dyn, ova, curLine, kxCtlNSplineCmdPointError);
    if (ret != 0) return ret;
    // Blend radius and last-point mark are passed on as given; no range is checked here.
    mr.blendR = blendR;
    mr.nSplineLastFlag = lastFlag;
    return enqueue(mr);
}

// Checks the middle point completely before the end point. A bad middle point returns -3 and a bad
// end point -4, and unlike cartesianPoint the pose comparison is made in every mode.
int jmcSArc(ROBPOS pos_Middle, ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    if (singularStart() != 0) return -2;
    mr.mrType = SplineCmd;
    mr.interMode = SARC;
    mr.curLine = curLine;
    // Both path and rotation speed are scaled by the orientation percentages here, where SLIN and
    // NEWSPLINE points use dyn.vel and dyn.acc.
    splineCartesianSpeeds(&mr, f, dyn.velOri, dyn.accOri);

    if (toolTransfer(&pos_Middle, curLine) != 0) return -2;
    mr.middlePos = givenTrsf(pos_Middle);
    mr.configTargetMiddle = targetConfig(pos_Middle);
    if (!splineAgrees(pos_Middle, splinePose(pos_Middle))) return refuse(kxCtlArcMiddlePointError, curLine, -3);
    // One request carries a single work piece number, that of the end point, so the middle point
    // must be given in the same frame.
    if (pos_Middle.workPieceNum != pos.workPieceNum) return refuse(kxCtlArcMiddlePointError, curLine, -3);

    if (toolTransfer(&pos, curLine) != 0) return -2;
    mr.goalPos = givenTrsf(pos);
    mr.jointPos = jntsOf(pos);
    mr.configTarget = targetConfig(pos);
    mr.toolNum = pos.toolNum;
    mr.workPieceNum = pos.workPieceNum;
    if (!splineAgrees(pos, splinePose(pos))) return refuse(kxCtlArcCmdPointError, curLine, -4);
    return enqueue(mr);
}

bool jmcNewSplineIsBSpline(uint8_t ctlPoint) { return ctlPoint == 1 || ctlPoint == 2; }

// Set by the motion thread, read by the clients' threads, cleared by the
// next block's opening.
static uint8_t newSplineBlockRefused = 0;

void jmcNewSplineBlockSetRefused(bool refused) { SharedStore(newSplineBlockRefused, (uint8_t)(refused ? 1 : 0)); }

bool jmcNewSplineBlockRefused(void) { return SharedLoad(newSplineBlockRefused) != 0; }

// Two clients may open or close a new-spline block at once (a command line
// and an XML-RPC call): the block's records are set up by one at a time.
static std::mutex newSplineSwitchMutex;

int jmcNewSplineStartEnd(uint8_t status, uint8_t ctlPoint, int averageTime, int curLine) {
    if (status > 1 || ctlPoint > 2) return -1;
    // The average time is checked on opening alone: 10 is the smallest accepted value, and a
    // closing call may pass anything.
    if (status == 1 && averageTime <= 9) return -1;
    std::lock_guard<std::mutex> hold(newSplineSwitchMutex);
    if (status == 1) {
        // Cleared before the block is marked open below, so a refusal raised for the new block is
        // not wiped by its own opening.
        jmcNewSplineBlockSetRefused(false);
        if (ctlPoint == 0) {
            // The running and the following record are both reset, for the path type chosen by
            // ctlPoint, before the marker announces the block.
            kxmcinitcirclelin(&mpb.lincircleblend);
            kxmcinitcirclelin(&mpb.nextlincircleblend);
        } else {
            kxmcinitBtraj(&mpb.nspline);
            kxmcinitBtraj(&mpb.nextnspline);
        }
    }
    SharedStore(mcb.splineControl, status);  // the motion thread clears it when it goes idle
    SharedStore(mcb.nsplineType, ctlPoint);  // the path clock reads it on the motion thread
    mcb.nsplineAverageTime = averageTime;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

// Copies, smooths and fits a recorded set for later playback. The loop runs over the full capacity
// whatever num is, so pos must point to MAXJSPLINEPOINT entries.
int jmcLoadJSplinePoint(NSPLINEPOS *pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int num, int blend, int curLine) {
    if (num < 1 || num > MAXJSPLINEPOINT || blend < 0 || blend > 1) return -1;
    JSPLINE_POINT_PARA &set = mpb.jSplinePPara;
    kxmcinitNewBsplineParam();
    for (int i = 0; i < MAXJSPLINEPOINT; i++) {
        // The first and last four points have no full window and are copied as they are. With 20
        // points, 4 to 15 are smoothed, reading 0 to 19; with 8 or fewer none is.
        if (!(i > 3 && i < num - 4)) {
            set.pointOrigin[i] = pos[i];
            continue;
        }
        // A moving mean over nine points smooths the recorded joints.
        double j[6] = {0, 0, 0, 0, 0, 0};
        // The mean reads the incoming points, not the smoothed ones, so earlier results do not
        // feed into later ones.
        for (int k = i - 4; k <= i + 4; k++) {
            const NSPLINEPOS &p = pos[k];
            j[0] += p.j1, j[1] += p.j2, j[2] += p.j3, j[3] += p.j4, j[4] += p.j5, j[5] += p.j6;
        }
        for (double &v : j) v /= 9.0;
        ROBCARTPOS cart;
        memset(&cart, 0, sizeof(cart));
        // The pose is computed again from the averaged joints, because averaging the recorded
        // poses separately would not match them.
        jointTrsfToToolCartTCF_RT(0, j, &cart);
        NSPLINEPOS &s = set.pointOrigin[i];
        s.j1 = (float)j[0], s.j2 = (float)j[1], s.j3 = (float)j[2];
        s.j4 = (float)j[3], s.j5 = (float)j[4], s.j6 = (float)j[5];
        s.a1 = (float)cart.x, s.a2 = (float)cart.y, s.a3 = (float)cart.z;
        s.a4 = (float)cart.a, s.a5 = (float)cart.b, s.a6 = (float)cart.c;
    }
    set.pointNum = num;
    set.blend = blend;
    // A change that came too late for the previous set applies to this one.
    if (SharedLoad(mpb.jSplinePSpeed.speedFlag) == 2) {
        // Must precede scaleFactors, which turns the override into the speeds of this set.
        // Resetting the flag makes the change apply once.
        ova.ovl = mpb.jSplinePSpeed.ovlRecord;
        SharedStore(mpb.jSplinePSpeed.speedFlag, 0);
    }
    const ScaleFactors f = scaleFactors(ova);
    splineJointSpeeds(&set.jointVel, &set.jointAccel, dyn, f);
    for (int i = 0; i < joints(); i++) {
        set.curNSP[i].vmax = set.jointVel.v[i];
        set.curNSP[i].amax = set.jointAccel.v[i];
        set.curNSP[i].dof = i;  // the joint each handle samples
    }
    // Fits all six axes with the limits entered just above, so the handles must be filled before
    // this call.
    const int fit = kxmcComNewBsplineParam(set.blend, set.pointNum, 6, set.curNSP, set.pointOrigin);
    SharedStore(mpb.curDiscretePNum, 0);
    SharedStore(mpb.currentLine, curLine);
    if (fit != 0) {
        // A refused fit has nothing to play: the set counts as not loaded,
        // so that the playback request is refused too.
        set.pointNum = 0;
        return -1;
    }
    return 0;
}

// Queues one request for the whole loaded set and returns -2 when none is loaded, which includes a
// set whose fit was refused.
int jmcMoveJSplinePoint(int curLine) {
    const JSPLINE_POINT_PARA &set = mpb.jSplinePPara;
    if (set.pointNum <= 0) return -2;
    MOTION_REQUEST mr = zeroRequest();
    mr.mrType = SplineCmd;
    mr.interMode = JSPLINEPOINT;
    mr.targetFixed = 1;
    mr.targetType = TARGET_KNOWN;
    mr.curLine = curLine;
    mr.discretePNum = 0;
    SharedStore(mpb.curDiscretePNum, 0);
    jSplinePointNum = set.pointNum;
    mr.jointVel = set.jointVel;
    mr.jointAccel = set.jointAccel;
    // The last point is among those copied unsmoothed, so the target of the request is exactly the
    // recorded end, with its own tool and work piece numbers.
    const NSPLINEPOS &last = set.pointOrigin[set.pointNum - 1];
    const float j[6] = {last.j1, last.j2, last.j3, last.j4, last.j5, last.j6};
    for (int i = 0; i < 6; i++) mr.jointPos.v[i] = j[i];
    mr.jointPos.num = 6;
    TRSF flange;
    unitTrsf(&flange);
    unsigned long config = 0;
    // The points carry no configuration, so it is derived from the end joints.
    newFwdKinematics(&flange, &config, mr.jointPos.v);
    mr.configTarget = config;
    mr.goalPos = poseTrsf(last.a1, last.a2, last.a3, last.a4, last.a5, last.a6);
    mr.toolNum = last.toolNum;
    mr.workPieceNum = last.workPieceNum;
    return enqueue(mr);
}

// Records the present motion state and the point to blend towards, then raises the flag. Overrides
// from 0.000001 to 300 are accepted, others return -1.
int jmcSetJSplinePointSpeed(float ovl) {
    if (ovl < 1e-6f || ovl > 300.0f) return -1;
    JSPLINE_POINT_SPEEDCHANGE &sc = mpb.jSplinePSpeed;
    // One change at a time: a request during a transition is dropped.
    const uint8_t flag = SharedLoad(sc.speedFlag);
    // A dropped request also returns 0, so the caller cannot tell it from an accepted one. A
    // speedChangeTime of 0.5 blocks further changes until the counter reaches 500.
    if ((flag == 1 || flag == 3) && SharedLoad(mpb.ci.c) < sc.speedChangeTime * 1000.0) return 0;
    for (int i = 0; i < 6; i++) {
        // Velocity is scaled by 1000 and acceleration by its square, which brings both to the same
        // time unit: a velocity of 0.02 becomes 20.
        sc.jointAccBefore[i] = mpb.jCacc.v[i] * 1000000.0;
        sc.jointVelBefore[i] = mpb.jCvelRaw.v[i] * 1000.0;
        sc.jointPosBefore[i] = mpb.jC.v[i];
    }
    // Stored for both outcomes, as the next load reads it when the flag is 2.
    sc.ovlRecord = ovl;
    const int cur = SharedLoad(mpb.curDiscretePNum);
    const JSPLINE_POINT_PARA &set = mpb.jSplinePPara;
    // With three points or fewer ahead there is no point to aim the blend
    // at: the change waits for the next load. The flag is written last.
    if (cur + 3 < set.pointNum) {
        // With 100 points, position 96 still aims at the last point, 99; from 97 on the change is
        // deferred.
        const NSPLINEPOS &p = set.pointOrigin[cur + 3];
        const float j[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        for (int i = 0; i < 6; i++) sc.jointPosAfter[i] = j[i];
        // The release order makes the values written above visible to a thread that reads the flag
        // with acquire order.
        __atomic_store_n(&sc.speedFlag, (uint8_t)1, __ATOMIC_RELEASE);
    } else {
        __atomic_store_n(&sc.speedFlag, (uint8_t)2, __ATOMIC_RELEASE);
    }
    return 0;
}

// All six components are tested before the first is written, so one bad value leaves the whole
// set-point unchanged.
int jmcSetJSplinePointForceAll(double fx, double fy, double fz, double mx, double my, double mz) {
    const double v[6] = {fx, fy, fz, mx, my, mz};
    for (double x : v)
        if (!forceInRange(x)) return -1;
    FORCESENSOR_DATA &f = mcb.forceControl.constForceValue;
    f.fx = fx, f.fy = fy, f.fz = fz, f.mx = mx, f.my = my, f.mz = mz;
    Write_Log(LOG_DEBUG, "JSplinePointForce:%f %f %f %f %f %f", f.fx, f.fy, f.fz, f.mx, f.my, f.mz);
    return 0;
}

// Changes this component alone; the other five keep their values, and a value beyond 1000 either
// way returns -1.
int jmcSetJSplinePointForceFx(double value) {
    return setForce(value, &mcb.forceControl.constForceValue.fx, "JSplinePointForceFx:%f");
}
int jmcSetJSplinePointForceFy(double value) {
    return setForce(value, &mcb.forceControl.constForceValue.fy, "JSplinePointForceFy:%f");
}
int jmcSetJSplinePointForceFz(double value) {
    return setForce(value, &mcb.forceControl.constForceValue.fz, "JSplinePointForceFz:%f");
}
int jmcSetJSplinePointForceMx(double value) {
    return setForce(value, &mcb.forceControl.constForceValue.mx, "JSplinePointForceMx:%f");
}
int jmcSetJSplinePointForceMy(double value) {
    return setForce(value, &mcb.forceControl.constForceValue.my, "JSplinePointForceMy:%f");
}
int jmcSetJSplinePointForceMz(double value) {
    return setForce(value, &mcb.forceControl.constForceValue.mz, "JSplinePointForceMz:%f");
}

// Finds the point nearest to the given joints by the sum of absolute joint differences. It looks
// at up to 50 points from the current number onwards, so the result never falls behind it;
// curDiscretePNum itself is left to the caller.
int jSplinePointCurNumJudge(double *joint, int *pNum) {
    static double smallest = 0;
    static int smallestAt = 0;
    const int from = SharedLoad(mpb.curDiscretePNum);
    int to = from + 50;
    if (to > mpb.jSplinePPara.pointNum) to = mpb.jSplinePPara.pointNum;
    for (int i = from; i < to; i++) {
        const NSPLINEPOS &p = mpb.jSplinePPara.pointOrigin[i];
        const float j[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        double d = 0;
        for (int k = 0; k < 6; k++) d += fabs(j[k] - joint[k]);
        // The first point of the window always replaces the values kept from the previous call.
        // The strict comparison keeps the earlier point on a tie: distances 4, 1, 1 from point 10
        // give 11.
        if (i == from || d < smallest) {
            smallest = d;
            smallestAt = i;
        }
    }
    // With an empty window, at the end of the set, *pNum stays as the caller left it.
    if (to > from) *pNum = smallestAt;
    return 0;
}

// Resets the current and the following interpolator of each joint together, so no old segment
// remains in either.
int splineInit(void) {
    for (int i = 0; i < joints(); i++) {
        cubicInit(&mpb.cubic[i]);
        cubicInit(&mpb.nextCubic[i]);
    }
    return 0;
}

int jmcHorizonSpiralStartEnd(uint8_t status, TrochoidParam spiralPara, int curLine) {
    if (status > 1) return -1;
    // A stop request still pending is withdrawn when the overlay is switched on; switching it off
    // leaves the request alone.
    if (status == 1 && SharedLoad(mcb.stopReq) == 1) SharedStore(mcb.stopReq, 0);
    mcb.horizonSpiralCtl = status;
    // Clears the local copy, so closing stores zero parameters whatever the caller passed.
    if (status == 0) memset(&spiralPara, 0, sizeof(spiralPara));
    mcb.horizonSpiralPara = spiralPara;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}
