// Planning of the pending request when it plays a recorded trajectory or is
// a spline request: the playback's cycle count, smoothing fit and continuity
// check; the spline points' profiles, the chained cubic interpolators of the
// spline joint points and the new-spline paths.

#include <math.h>
#include <algorithm>
#include <string.h>

#include "basetools/tools_log.h"
#include "basetools/sharedword.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/cubic.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

using namespace planner;

constexpr double kPoseDiffTpd = 4.0;  // mm and degrees a playback may start off the pose
constexpr int kBSplineWindow = 4;     // way-points of the B-spline path's window

struct Pose6 {
    double x, y, z, roll, pitch, yaw;
};

// A B-spline window is timed by its length over the speed and turn limits
// alone, which can still ask a joint for more than it has (the wrist turning
// fast near a pose where it folds). The part of the window that runs is
// sampled through the inverse kinematics; where a joint would pass its speed
// or acceleration limit the window is planned again slower, its speed by k
// and its accelerations by about k squared. Only a block's first window,
// which starts from rest, is slowed so: a later one starts at the speed the
// window before ends with, already sent, and slowed from it alone it would
// swing wide of its points; the next window starts from where this one's
// running part ends. A block
// planned below full override is judged at full override: a raise runs the
// same windows on a faster clock, so each joint's speed grows by the ratio
// of the overrides and its acceleration by its square, and the block at any
// override is the one planned at full override run at that share.
constexpr int kBSplineSlowPasses = 4;

// A window planned again slower is not its first plan on a slower clock
// exactly (its end speed and boundary slopes follow the new speed limit):
// its accelerations come out up to about 1 % over k squared. Aimed this
// much lower, the check that follows passes it, and the planning cycle
// walks the window twice, not once a pass.
constexpr double kBSplineAimedSlowing = 0.99;

// Each sample costs an inverse kinematics, and the planning runs in a
// motion cycle: the window is a smooth curve, judged from this many samples
// at most.
constexpr long kBSplineWindowSamples = 40;

// The window sampled every stride cycles of its plan, read by the joint
// check as one sample a cycle: its speeds stride times and its
// accelerations stride squared times what they are. Its poses are found
// together before the check reads them.
struct BSplineWindowPath {
    TRSF poses[kBSplineWindowSamples + 1];
};

void sampleBSplineWindow(const void *path, long n, TRSF *pose) {
    *pose = static_cast<const BSplineWindowPath *>(path)->poses[n];
}

void slowBSplineWindowForJoints(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, bool last) {
    double *t = mpb->nextNewSplineTime;
    float o = 1;
    if (!jmcModeOverride(&o, false) || !(o > 1e-6f) || o > 1) o = 1;
    static BSplineWindowPath w;
    for (int pass = 0; pass < kBSplineSlowPasses; pass++) {
        const long planned = (long)ceil((last ? t[3] - t[0] : t[1] - t[0]) / mpb->sampleTime);
        const long stride = std::max(1L, (planned + kBSplineWindowSamples - 1) / kBSplineWindowSamples);
        // Only samples inside the running part: one past a block's end would
        // read as the arm stopping there in one step.
        const long samples = planned / stride;
        if (samples < 2) return;
        if (kxmcBtrajWindowPoses(mpb->nextnspline, 4, t, 0, (unsigned long)stride, (int)samples + 1, w.poses,
                                 &mpb->nextNewSplineInvMatrix) != 0)
            return;  // the motion's own checks stop it there
        PATH_JOINT_LOAD load =
            movingPathJointLoad(&w, sampleBSplineWindow, samples, mpb->jointPos, r.toolNum, r.workPieceNum);
        if (!load.solved || load.outside) return;  // the motion's own checks stop it there
        const double up = 1.0 / (o * stride);
        load.speedRatio *= up;
        load.accelRatio *= up * up;
        load.cycle *= stride;
        const double k = pathTimeScale(load);
        if (k >= 1) return;
        Write_Log(LOG_WARN, "B-spline window slowed to %.1f%% of its speed: joint %d at %.0f%% of its speed and "
                            "%.0f%% of its acceleration at full override at cycle %ld",
                  k * 100, load.joint + 1, load.speedRatio * 100, load.accelRatio * 100, load.cycle);
        kxmcslowBtrajWindow(&mpb->nextnspline, k * kBSplineAimedSlowing, t, 8.0, &mpb->nextNewSplineInvMatrix);
    }
}

int joints(const MOTION_PARAMETER_BLOCK *mpb) { return mpb->sysJntsNo < 6 ? mpb->sysJntsNo : 6; }

bool toolKindsDiffer(int a, int b) {
    return (isEtcpTool(a) && isOrdinaryTool(b)) || (isOrdinaryTool(a) && isEtcpTool(b));
}

bool isCartesianRunning(int mode) {
    switch (mode) {
        case CARTESIANLIN: case CARTESIANARC: case CARTESIANCIRCLE: case CARTESIANSPIRAL:
        case CARTESIANDMP: case CARTSSCIRCLE: case CARTDISCRETEP: case CARTTRAJECTORY:
        case LASERRECORD: case SPIRALSEARCH: case ROTINSERT: case LININSERT: case FINDSURFACE:
            return true;
        default:
            return false;
    }
}

Pose6 toolPose(const TRSF &flange, int toolNum) {
    Pose6 p = {0, 0, 0, 0, 0, 0};
    trsfToTOOL(flange, toolNum, &p.x, &p.y, &p.z, &p.roll, &p.pitch, &p.yaw);
    return p;
}

TRSF flangeOf(const double *j) {
    TRSF t;
    unitTrsf(&t);
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j);
    return t;
}

void sampleJoints(const TPDPOS &s, double *j) {
    const float v[6] = {s.j1, s.j2, s.j3, s.j4, s.j5, s.j6};
    for (int i = 0; i < 6; i++) j[i] = v[i];
}

bool jointsWithinLimits(const MOTION_PARAMETER_BLOCK *mpb, const double *j) {
    for (int i = 0; i < joints(mpb); i++)
        if (j[i] < jlc.jmin[i] || j[i] > jlc.jmax[i]) return false;
    return true;
}

// Refusal of a playback whose tool kind differs: the motion queue alone is emptied.
int refuseToolKind(MOTION_PARAMETER_BLOCK *mpb) {
    SharedStore(mcb.cmdPointError, kxCtlTCPChangeError);
    jmcMqClear();
    clearPendingMotion(mpb);
    mpb->updateBlending = 0;
    return -1;
}

void smoothingFit(MOTION_PARAMETER_BLOCK *mpb, const TPD &p) {
    static double buffer[POINTRANGEMAXNUM];
    memset(bSplineCurveNext, 0, sizeof(bSplineCurveNext));
    for (int i = 0; i < joints(mpb); i++) {
        BSPLINE_CURVE &c = bSplineCurveNext[i];
        for (int s = 0; s < p.num && c.m < POINTRANGEMAXNUM; s += POINTINTERVAL) {
            double j[6];
            sampleJoints(p.tpdpos[s], j);
            buffer[c.m++] = j[i];
        }
        // The curve ends on the last sample, where the next move is planned
        // from, also when that sample is off the fitting step (a recording
        // that ends while moving would otherwise stop up to a step short);
        // a full buffer gives it the last place.
        const int last = p.num - 1;
        if (last > 0 && last % POINTINTERVAL != 0) {
            if (c.m == POINTRANGEMAXNUM) c.m -= 1;
            double j[6];
            sampleJoints(p.tpdpos[last], j);
            buffer[c.m++] = j[i];
        }
        bSplineFitting(buffer, c.m, c.u, c.controlPoint);
    }
}

double squaredDistance(const VECT &a, const VECT &b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A new-spline path begins on its first point: the block's first point must
// be where the arm stands, or the first cycle would step the set-point onto
// it. It may lie off by one cycle's travel at the block's own speed, and at
// least by the joints' done range: in degrees for the orientation, and as
// the way it turns the flange at the arm's reach for the position.
bool firstPointOffTheArm(const MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    const TRSF s = startPose(mpb, r);
    const TRSF &g = r.goalPos;
    const double mm = sqrt(squaredDistance(s.p, g.p));
    // The turn between the two orientations from the distance of their axes.
    const double axes = squaredDistance(s.n, g.n) + squaredDistance(s.o, g.o) + squaredDistance(s.a, g.a);
    const double degrees = 2.0 * asin(fmin(1.0, sqrt(axes / 8.0))) * 180.0 / M_PI;
    const double range = SharedLoad(mpb->posCmdDoneRange);
    const double mmAllowed = fmax(range * M_PI / 180.0 * bSplineReach(mcb.robotType),
                                  mpb->limitsGoto.maxVel * mpb->sampleTime);
    const double degreesAllowed = fmax(range, mpb->limitsGoto.maxVelRot * mpb->sampleTime);
    if (mm <= mmAllowed && degrees <= degreesAllowed) return false;
    Write_Log(LOG_ERR, "new-spline block's first point %f mm and %f degrees from where the arm stands", mm, degrees);
    return true;
}

// A new-spline path goes on from the block's points before: when another
// motion (another client's move queued between them) ran since, the arm
// stands at that motion's end and the path's next cycle would step the
// set-point back onto the block's path.
bool otherMotionWithinTheBlock(const MOTION_PARAMETER_BLOCK *mpb) {
    if (SharedLoad(mpb->mpbType) == SplineCmd && SharedLoad(mpb->interMode) == NEWSPLINE) return false;
    Write_Log(LOG_ERR, "new-spline block refused: another motion (mode %d) ran between its points, its path would not "
              "go on from where the arm stands", (int)SharedLoad(mpb->interMode));
    return true;
}

// The block, not the arm, is at fault when another client's motion broke
// it: the block alone is refused, that motion runs on.
int refuseTheBlock(MOTION_PARAMETER_BLOCK *mpb) {
    jmcNewSplineBlockSetRefused(true);
    return refusePendingMotion(mpb);
}

int setupNewSpline(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    static uint8_t lastpointFlag = 0;
    if (jmcNewSplineBlockRefused()) return refusePendingMotion(mpb);
    const bool firstPoint = mcb.nsplineType == 0 ? mpb->nextlincircleblend.index == 0
                                                 : jmcNewSplineIsBSpline(mcb.nsplineType) && mpb->nextnspline.index == 0;
    if (!firstPoint && otherMotionWithinTheBlock(mpb)) return refuseTheBlock(mpb);
    if (mpb->config != r.configTarget) return refuseWithFlush(mpb, kxCtlConfigChangeError);
    mpb->updateBlending = 0;
    saveCartesianProfile(mpb);
    double T = 0;
    cartesianLimits(mpb, r);
    if (firstPoint && firstPointOffTheArm(mpb, r)) {
        // The block opened with the arm at rest: a motion that runs ahead of
        // its first point is another client's, which took the arm away.
        if (SharedLoad(mpb->state) != TGEN_IDLE) return refuseTheBlock(mpb);
        return refuseWithFlush(mpb, kxCtlNSplineCmdPointError);
    }
    const TRSF &g = r.goalPos;
    if (mcb.nsplineType == 0) {
        int blendFailFlag = 0;
        int ret;
        if (r.nSplineLastFlag == 1) {
            kxmcaddpointcirclelin(&mpb->nextlincircleblend, r.goalPos, r.blendR);
            Write_Log(LOG_DEBUG, "lastgoalPos:%f %f %f", g.p.x, g.p.y, g.p.z);
            if (lastpointFlag == 0) {
                ret = kxmccomcirclelinmotion(&mpb->nextlincircleblend, mpb->limitsGoto, 1, &mpb->nextLinCircleTime,
                                             &blendFailFlag);
                // The closing segment is planned when this copy comes back,
                // before any request queued behind it.
                if (jmcMqHoldBack(&r) < 0) return -1;
                lastpointFlag = 1;
            } else {
                ret = kxmccomcirclelinmotion(&mpb->nextlincircleblend, mpb->limitsGoto, 0, &mpb->nextLinCircleTime,
                                             &blendFailFlag);
                lastpointFlag = 0;
            }
        } else {
            lastpointFlag = 0;
            kxmcaddpointcirclelin(&mpb->nextlincircleblend, r.goalPos, r.blendR);
            Write_Log(LOG_DEBUG, "goalPos:%f %f %f", g.p.x, g.p.y, g.p.z);
            ret = kxmccomcirclelinmotion(&mpb->nextlincircleblend, mpb->limitsGoto, 1, &mpb->nextLinCircleTime,
                                         &blendFailFlag);
        }
        if (ret == -1) return refuseWithFlush(mpb, kxCtlNSplineCmdPointError);
        if (blendFailFlag == 1) {
            Write_Log(LOG_WARN, "LinCircle blend fail");
            return refuseWithFlush(mpb, kxCtlNSplineCmdPointError);
        }
        T = totalTime(mpb->nextLinCircleTime);
    } else if (jmcNewSplineIsBSpline(mcb.nsplineType)) {
        const double X = bSplineReach(mcb.robotType);
        const double maxVel = mpb->limitsGoto.maxVel, maxVelRot = mpb->limitsGoto.maxVelRot;
        const bool last = r.nSplineLastFlag == 1;
        int ret = kxmcaddpointBtraj(&mpb->nextnspline, r.goalPos, maxVel, maxVelRot, last ? 0 : 1);
        Write_Log(LOG_DEBUG, last ? "lastgoalPos:%f %f %f" : "goalPos:%f %f %f", g.p.x, g.p.y, g.p.z);
        Write_Log(LOG_DEBUG, last ? "lastmaxVel:%f" : "maxVel:%f", maxVel);
        if (ret == -1) return refuseWithFlush(mpb, kxCtlNSplineCmdPointError);
        // The window plans nothing until it holds four points: a block that
        // ends before would silently never reach its last point.
        if (last && mpb->nextnspline.index < kBSplineWindow) {
            Write_Log(LOG_ERR, "B-spline block ended after %d points, %d needed", mpb->nextnspline.index,
                      kBSplineWindow);
            return refuseWithFlush(mpb, kxCtlNSplineCmdPointError);
        }
        double *t = mpb->nextNewSplineTime;
        time_min_B_common_main0(mpb->nextnspline, 4, t, 8.0, maxVel, X, &mpb->nextNewSplineInvMatrix);
        if (mpb->nextnspline.index == kBSplineWindow) slowBSplineWindowForJoints(mpb, r, last);
        T = last ? t[3] - t[0] : t[1] - t[0];
        Write_Log(LOG_DEBUG, "nextNewSplineTime:%f %f %f %f", t[0], t[1], t[2], t[3]);
    }
    mpb->ci.count_0[0] = (int)ceil(T / mpb->sampleTime);
    return 0;
}

int setupSplineJoint(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    const int n = joints(mpb);
    mpb->updateBlending = 0;
    saveJointProfile(mpb);
    // The point's limits go with it: the clock re-times its segment by them.
    memset(&mpb->limitsJnt, 0, sizeof(mpb->limitsJnt));
    jointLimitsInto(mpb->limitsJnt, mpb, r);
    kxmcComputeJointsLinMotion(&mpb->nextJntTime, &mpb->nextJntAcc, mpb->jointPos, r.jointPos, mpb->limitsJnt);
    const int cycles = (int)cyclesOf(totalTime(mpb->nextJntTime), mpb->sampleTime) + 1;
    const auto configure = [&]() {
        for (int i = 0; i < n; i++) {
            cubicSetSegmentTime(&mpb->nextCubic[i], cycles);
            cubicSetInterpolationRate(&mpb->nextCubic[i], cycles);
        }
    };
    configure();
    // The chain goes on only from a joint spline point still running: after
    // any other kind of motion (a plain move, a new-spline block, a playback,
    // a spline line or arc) the point before is not where the arm stands, and
    // a queue clear (a stop, a disable) empties the chain. A point that finds
    // the planner idle (a new block after one that ended, or a point sent
    // after its block's arm came to rest) starts a chain at rest where the
    // arm stands; carried on, its first segment would start at the last
    // one's speed and run the set-point past the point the arm stood at.
    // A running point that was braked to rest on its point (none came behind
    // it in time) starts a chain at rest there too, its own segment left to
    // run: carried on, the next segment would start at the mean speed the
    // braked one no longer has. Otherwise the interpolators continue the
    // chain of the points before.
    const bool pointRuns = SharedLoad(mpb->mpbType) == SplineCmd && mpb->interMode == SPTP &&
                           SharedLoad(mpb->state) != TGEN_IDLE && cubicFilled(&mpb->nextCubic[0]) != 0;
    if (!pointRuns) {
        splineInit();
        configure();
        for (int i = 0; i < n; i++) cubicAddPoint(&mpb->nextCubic[i], mpb->jointPos.v[i]);
    } else if (jmcJointSplinePointBrakedToRest()) {
        for (int i = 0; i < n; i++) cubicInit(&mpb->nextCubic[i]);
        configure();
        for (int i = 0; i < n; i++) cubicAddPoint(&mpb->nextCubic[i], mpb->jointPos.v[i]);
    }
    for (int i = 0; i < n; i++) cubicAddPoint(&mpb->nextCubic[i], r.jointPos.v[i]);
    // A segment's first sample is where the one before ended, which has been
    // sent already: the segment starts one count in, so that its cycles end
    // with the sample on its point rather than one count short of it.
    for (int i = 0; i < n; i++) cubicInterpolate(&mpb->nextCubic[i], nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < n; i++) mpb->ci.count_0[i] = cycles + 1;
    return 0;
}

int setupSplineCartesian(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    if (mpb->config != r.configTarget) return refuseWithFlush(mpb, kxCtlConfigChangeError);
    mpb->updateBlending = 0;
    saveCartesianProfile(mpb);
    cartesianLimits(mpb, r);
    const TRSF s = startPose(mpb, r);
    if (r.interMode == SLIN) {
        kxmcComputeCartLinMotion(&mpb->nextTrjTime, &mpb->nextTrjAcc, s, r.goalPos, mpb->limitsGoto);
    } else {
        if (pointsTooClose(s, r.middlePos, r.goalPos)) return refuseWithFlush(mpb, kxCtlArcCmdPointNear);
        kxmcComputeCartArcMotion(&mpb->nextTrjTime, &mpb->nextTrjAcc, s, r.middlePos, r.goalPos, r.arcOpt,
                                 mpb->limitsGoto);
    }
    // The path clock holds a segment's joints only above its plan's pace:
    // at or below it, the plan itself must keep them within their limits.
    if (keepSplineSegmentWithinLimits(mpb, r, s) == -1) return -1;
    mpb->ci.count_0[0] = (int)cyclesOf(totalTime(mpb->nextTrjTime), mpb->sampleTime) + 1;
    return 0;
}

}  // namespace

namespace planner {

double bSplineReach(int type) {
    if (type == 0) return 900.0;
    if (type >= 1 && type <= 100) return 650.0;
    if (type >= 101 && type <= 200) return 900.0;
    if (type >= 201 && type <= 300) return 1400.0;
    if (type >= 301 && type <= 400) return 1100.0;
    if (type >= 401 && type <= 500) return 2000.0;
    if (type >= 501 && type <= 600) return 650.0;
    if (type >= 601 && type <= 700) return 900.0;
    if (type == 702) return 900.0;
    if (type >= 701 && type <= 800) return 620.0;
    if (type >= 801 && type <= 900) return 880.0;
    if (type == 901) return 650.0;
    if (type == 902) return 1400.0;
    if (type >= 1001 && type <= 1100) return 1600.0;
    return 900.0;
}

int setupPlayback(MOTION_PARAMETER_BLOCK *mpb) {
    const MOTION_REQUEST &r = mpb->nextMotionRequest;
    SharedStore(mpb->hasNextMotionOn, 1);
    if (!r.nextTPD) return 0;
    const TPD &p = *r.nextTPD;
    // The planner solves a timed motion's counts up to two before its count
    // (its end test comes before the count moves on): the count of the last
    // sample must be among them, or a playback of a sample a cycle would end
    // a sample short of where the next move sets out from.
    int lastSampleAt = 0;
    if (p.blend == 1) {
        mpb->ci.count_0[0] = (int)((float)(p.num * p.timeInterval) / p.ovl);
        lastSampleAt = (int)((float)((p.num - 1) * p.timeInterval) / p.ovl);
        smoothingFit(mpb, p);
    } else if ((float)p.timeInterval > p.ovl) {
        mpb->ci.count_0[0] = p.num * (int)(p.timeInterval / p.ovl);
        lastSampleAt = (p.num - 1) * (int)(p.timeInterval / p.ovl);
    } else {
        mpb->ci.count_0[0] = p.num * p.timeInterval;
        lastSampleAt = (p.num - 1) * p.timeInterval;
    }
    if (p.num > 0 && mpb->ci.count_0[0] < lastSampleAt + mpb->endCount + 2)
        mpb->ci.count_0[0] = lastSampleAt + mpb->endCount + 2;

    Pose6 cur = {0, 0, 0, 0, 0, 0};
    const int type = SharedLoad(mpb->mpbType);
    if (type == MotionCmd) {
        if (toolKindsDiffer(p.toolNum, SharedLoad(mpb->toolNum))) return refuseToolKind(mpb);
        if (mpb->interMode == JOINT)
            cur = toolPose(flangeOf(mpb->jointPos.v), p.toolNum);
        else if (isCartesianRunning(mpb->interMode))
            cur = toolPose(mpb->goalPos, p.toolNum);
    } else if (type == TPDCmd) {
        const TPD &running = mpb->TPDPos;
        if (toolKindsDiffer(p.toolNum, running.toolNum)) return refuseToolKind(mpb);
        if (running.num >= 1 && running.num <= MAXPNUM) {
            const TPDPOS &last = running.tpdpos[running.num - 1];
            if (running.ptype == 1) {
                double j[6];
                sampleJoints(last, j);
                if (!jointsWithinLimits(mpb, j)) return refuseWithoutFlush(mpb, kxCtlTpdCmdOver);
                cur = toolPose(flangeOf(j), p.toolNum);
            } else {
                TRSF pose = poseToTrsf(last.x, last.y, last.z, last.a, last.b, last.c);
                if (running.toolNum > 0 && running.toolNum < MAXTOOLNUM) {
                    TRSF inv, flange;
                    const TRSF tool = jmcLoadFrame(mpb->TOOLList[running.toolNum]);
                    invertTrsf(&inv, &tool);
                    multTrsf(&flange, &pose, &inv);
                    pose = flange;
                }
                cur = toolPose(pose, p.toolNum);
            }
        }
    } else {
        return 0;
    }

    Pose6 first = {0, 0, 0, 0, 0, 0};
    const TPDPOS &s = p.tpdpos[0];
    if (p.ptype == 1) {
        double j[6];
        sampleJoints(s, j);
        if (!jointsWithinLimits(mpb, j)) return refuseWithoutFlush(mpb, kxCtlTpdCmdOver);
        first = toolPose(flangeOf(j), p.toolNum);
    } else {
        first = Pose6{s.x, s.y, s.z, s.c, s.b, s.a};
    }
    const double d[6] = {first.x - cur.x,         first.y - cur.y,     first.z - cur.z,
                         first.yaw - cur.yaw, first.pitch - cur.pitch, first.roll - cur.roll};
    for (double v : d) {
        if (v < -kPoseDiffTpd || v > kPoseDiffTpd) {
            Write_Log(LOG_ERR, "TPDcurPos: %f %f %f %f %f %f", cur.x, cur.y, cur.z, cur.yaw, cur.pitch, cur.roll);
            Write_Log(LOG_ERR, "TPDnextPos:%f %f %f %f %f %f", first.x, first.y, first.z, first.yaw, first.pitch,
                      first.roll);
            return refuseWithoutFlush(mpb, kxCtlTpdCmdDiffError);
        }
    }
    return 0;
}

int setupSpline(MOTION_PARAMETER_BLOCK *mpb) {
    const MOTION_REQUEST &r = mpb->nextMotionRequest;
    SharedStore(mpb->hasNextMotionOn, 1);
    if (toolKindsDiffer(r.toolNum, SharedLoad(mpb->toolNum))) {
        refuseWithFlush(mpb, kxCtlTCPChangeError);
        mpb->updateBlending = 0;
        return -1;
    }
    if (r.toolNum < 0 || r.toolNum >= MAXTOOLNUM || r.workPieceNum < 0 || r.workPieceNum >= MAXWORKPIECENUM)
        return refuseWithFlush(mpb, kxCtlPtpCmdPointError);
    switch (r.interMode) {
        case SLIN: case SARC:
            return setupSplineCartesian(mpb, r);
        case SPTP:
            return setupSplineJoint(mpb, r);
        case NEWSPLINE:
            return setupNewSpline(mpb, r);
        case JSPLINEPOINT: {
            for (int i = 0; i < joints(mpb); i++) kxmcNewBsplinemotion(&mpb->jSplinePPara.curNSP[i], &mpb->nextJntTime);
            const double T = mpb->nextJntTime.tCrs;
            mpb->ci.count_0[0] = (int)(T / mpb->sampleTime) + 1;
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace planner
