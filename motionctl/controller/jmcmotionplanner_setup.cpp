// Planning of the request that waits behind the running motion: start pose,
// tool and configuration checks, limits, the seven-segment or special plan,
// the external-axis synchronisation and the cycle count. The results go into
// the planned (next...) records of mpb and mpb.ci.count_0; the instantiation
// later makes them current.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace planner {

bool isOrdinaryTool(int toolNum) { return toolNum >= 1 && toolNum <= 14; }

// Whole cycles of a planned duration. Plans last whole cycles, but the
// single-precision cycle time (0.001f is a little above 1 ms) puts the
// quotient just below the whole number, and truncation would drop a cycle:
// the cycle time is taken to the microsecond and a small allowance is kept.
double cyclesOf(double seconds, float sampleTime) {
    double cycle = round((double)sampleTime * 1e6) / 1e6;
    return floor(seconds / cycle + 1e-6);
}

// Refusal that empties every queue and drops the pending request.
int refuseWithFlush(MOTION_PARAMETER_BLOCK *mpb, uint32_t code) {
    SharedStore(mcb.cmdPointError, code);
    planner::clearAllQueues();
    clearPendingMotion(mpb);
    return -1;
}

int refuseWithoutFlush(MOTION_PARAMETER_BLOCK *mpb, uint32_t code) {
    (void)mpb;
    SharedStore(mcb.cmdPointError, code);
    return -1;
}

}  // namespace planner

namespace {

using namespace planner;

double distance(const VECT &a, const VECT &b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

namespace planner {

bool pointsTooClose(const TRSF &a, const TRSF &b, const TRSF &c) {
    return distance(a.p, b.p) < 1.0 || distance(b.p, c.p) < 1.0 || distance(a.p, c.p) < 1.0;
}

TRSF startPose(const MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    if (isEtcpTool(r.toolNum)) {
        double x = 0, y = 0, z = 0, roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(r.toolNum, mpb->goalPos, &x, &y, &z, &roll, &pitch, &yaw);
        // The angles come back as rotations about z, y and x.
        return planner::poseToTrsf(x, y, z, yaw, pitch, roll);
    }
    TRSF s = mpb->goalPos;
    if (r.toolNum != 0) {
        const TRSF tool = jmcLoadFrame(mpb->TOOLList[r.toolNum]);
        multTrsf(&s, &mpb->goalPos, &tool);
    }
    TRSF inBase;
    workPieceTrsfToBase(SharedLoad(mpb->workPieceNum), s, &inBase);
    baseTrsfToWorkPiece(r.workPieceNum, inBase, &s);
    return s;
}

}  // namespace planner

namespace {

bool isCartesian(int mode) {
    switch (mode) {
        case CARTESIANLIN: case CARTESIANARC: case CARTESIANCIRCLE: case CARTESIANSPIRAL:
        case LASERRECORD: case SPIRALSEARCH: case ROTINSERT: case LININSERT: case FINDSURFACE:
        case CARTESIANDMP: case CARTSSCIRCLE: case CARTDISCRETEP: case CARTTRAJECTORY:
            return true;
        default:
            return false;
    }
}

bool blendablePair(int next, int running) {
    bool nextPath = next == CARTESIANLIN || next == CARTESIANARC;
    bool runningPath = running == CARTESIANLIN || running == CARTESIANARC;
    return nextPath && runningPath;
}

}  // namespace

namespace planner {

void cartesianLimits(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    JMC_LIMITS_CART &l = mpb->limitsGoto;
    l.maxAcc = r.transAccel;
    l.maxVel = r.transVel;
    l.maxAccRot = r.rotAccel;
    l.maxVelRot = r.rotVel;
    // Reduced speed scales the accelerations linearly with the speed ratio.
    double reduced = 0;
    if (SharedLoad(mcb.reduceMode2Flag) == 1 && mcb.reduceMode2CartVel < l.maxVel) {
        reduced = mcb.reduceMode2CartVel;
    } else if (SharedLoad(mcb.reduceMode1Flag) == 1 && mcb.reduceMode1CartVel < l.maxVel) {
        reduced = mcb.reduceMode1CartVel;
    } else {
        return;
    }
    double ratio = reduced / r.transVel;
    l.maxAcc = r.transAccel * ratio;
    l.maxVel = reduced;
    l.maxAccRot = r.rotAccel * ratio;
    l.maxVelRot = r.rotVel * ratio;
}

void jointLimitsInto(JMC_LIMITS_JNTS &l, const MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    int n = mpb->sysJntsNo;
    for (int i = 0; i < n; i++) {
        l.maxAcc.v[i] = r.jointAccel.v[i];
        l.maxVel.v[i] = r.jointVel.v[i];
    }
    // Joint 1 decides for all joints.
    const double *reduced = nullptr;
    if (SharedLoad(mcb.reduceMode2Flag) == 1 && mcb.reduceMode2JointVel[0] < l.maxVel.v[0]) {
        reduced = mcb.reduceMode2JointVel;
    } else if (SharedLoad(mcb.reduceMode1Flag) == 1 && mcb.reduceMode1JointVel[0] < l.maxVel.v[0]) {
        reduced = mcb.reduceMode1JointVel;
    }
    if (!reduced) return;
    for (int i = 0; i < n; i++) {
        l.maxAcc.v[i] = r.jointAccel.v[i] * reduced[i] / r.jointVel.v[i];
        l.maxVel.v[i] = reduced[i];
    }
}

void saveCartesianProfile(MOTION_PARAMETER_BLOCK *mpb) {
    if (mpb->ci.count_0[0] > 1) {
        mpb->trjTime = mpb->nextTrjTime;
        mpb->trjAcc = mpb->nextTrjAcc;
    }
}

void saveJointProfile(MOTION_PARAMETER_BLOCK *mpb) {
    for (int i = 0; i < mpb->sysJntsNo; i++) {
        if (mpb->ci.count_0[i] > 1) mpb->jntTime = mpb->nextJntTime;
        mpb->jntAcc = mpb->nextJntAcc;
    }
}

}  // namespace planner

namespace {

// Total time of the synchronous external-axis move, or 0 when none is asked.
double exAxisSyncTime() {
    const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisRequest.synFlag != 1 || ex.exAxisNum == 0) return 0;
    JMC_LIMITS_JNTS limits;
    memset(&limits, 0, sizeof(limits));
    JNTS start, goal;
    memset(&start, 0, sizeof(start));
    memset(&goal, 0, sizeof(goal));
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) {
        limits.maxAcc.v[i] = ex.exAxisRequest.exAxisAcc;
        limits.maxVel.v[i] = ex.exAxisRequest.exAxisVel;
    }
    for (int i = 0; i < 4; i++) {
        start.v[i] = ex.exAxisRequest.exAxisStartPos[i];
        goal.v[i] = ex.exAxisRequest.exAxisTargetPos[i];
    }
    JMC_TIMES t;
    JMC_ACC_JNTS acc;
    kxmcComputeJointsLinMotion(&t, &acc, start, goal, limits);
    return totalTime(t);
}

void planArc(MOTION_PARAMETER_BLOCK *mpb, const TRSF &s, const TRSF &via, const TRSF &goal,
             const JMC_ARC_OPTION &opt) {
    kxmcComputeCartArcMotion(&mpb->nextTrjTime, &mpb->nextTrjAcc, s, via, goal, opt, mpb->limitsGoto);
}

// A spiral's end pose and joints become R's goal.
void spiralGoal(MOTION_PARAMETER_BLOCK *mpb, MOTION_REQUEST &r, const TRSF &end) {
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &end, &mpb->rpyRef);
    ROBPOS pos;
    memset(&pos, 0, sizeof(pos));
    pos.a1 = (float)end.p.x;
    pos.a2 = (float)end.p.y;
    pos.a3 = (float)end.p.z;
    pos.a4 = (float)rx;
    pos.a5 = (float)ry;
    pos.a6 = (float)rz;
    pos.j1 = (float)mpb->j6.v[0];
    pos.j2 = (float)mpb->j6.v[1];
    pos.j3 = (float)mpb->j6.v[2];
    pos.j4 = (float)mpb->j6.v[3];
    pos.j5 = (float)mpb->j6.v[4];
    pos.j6 = (float)mpb->j6.v[5];
    pos.toolNum = SharedLoad(mpb->toolNum);
    pos.workPieceNum = SharedLoad(mpb->workPieceNum);
    EXAXIS_POS exAxis;
    memset(&exAxis, 0, sizeof(exAxis));
    ROBPOS back = pos;
    jmcCartTcfTOJointOptimal(pos, exAxis, &back);
    r.goalPos = end;
    r.jointPos.v[0] = back.j1;
    r.jointPos.v[1] = back.j2;
    r.jointPos.v[2] = back.j3;
    r.jointPos.v[3] = back.j4;
    r.jointPos.v[4] = back.j5;
    r.jointPos.v[5] = back.j6;
}


// The planned path of R from S, as the motion cycle will sample it.
struct PlannedPath {
    int mode;
    bool newSpiral;
    TRSF start, via, end;
    JMC_ARC_OPTION arcOpt;
    NEWSPIRAL_PARA spiral;
    JMC_TIMES t;
    JMC_ACC_CART acc;
};

void samplePath(const void *path, long n, TRSF *pose) {
    const PlannedPath &p = *static_cast<const PlannedPath *>(path);
    if (p.mode == CARTESIANLIN)
        kxmcComputeCartLinAccVelPos(pose, p.start, p.end, p.t, p.acc, n);
    else if (p.newSpiral)
        newSpiralComputeAccVelPos(n == 0 ? 1 : 0, p.start, p.spiral, p.t, p.acc, (unsigned long)n, pose);
    else
        kxmcComputeCartArcAccVelPos(pose, p.start, p.via, p.end, p.arcOpt, p.t, p.acc, n);
}

// Only the plain paths are sampled here; a woven, conveyor-tracked,
// axis-synchronised or posture-planned path runs a profile of its own,
// judged cycle by cycle.
bool plainPath(int interMode, int toolNum) {
    if (isEtcpTool(toolNum) || mcb.weldControl.weaveStart != 0 || exAxisSyncTime() > 0) return false;
    switch (interMode) {
        case CARTESIANLIN:
            // A line under the joint over-speed protection is judged by the
            // strategy the program chose for it.
            return mcb.conveyorPara.conveyorTrack == 0 && mcb.positionPostureStrategy != 1 &&
                   mcb.jointOverSpeedStrategy != 2 && mcb.jointOverSpeedStrategy != 3;
        case CARTESIANARC:
            return mcb.positionPostureStrategy != 1 && mcb.arccirclePostureStrategy != 1;
        case CARTESIANCIRCLE: case CARTESIANSPIRAL:
            return mcb.arccirclePostureStrategy != 1;
        default:
            return false;
    }
}

void replanPath(MOTION_PARAMETER_BLOCK *mpb, PlannedPath &p) {
    if (p.mode == CARTESIANLIN)
        kxmcComputeCartLinMotion(&p.t, &p.acc, p.start, p.end, mpb->limitsGoto);
    else if (p.newSpiral)
        newSpiralMotion(p.start, p.spiral, mpb->limitsGoto, &p.t, &p.acc);
    else
        kxmcComputeCartArcMotion(&p.t, &p.acc, p.start, p.via, p.end, p.arcOpt, mpb->limitsGoto);
}

// A path planned within the Cartesian limits can still ask a joint for more
// than it has: a wide turn of the tool, an arc that sweeps most of a turn,
// a pose near a singularity. Such a path is slowed as a whole, its speeds by
// k and its accelerations by k squared, so that it keeps its shape and its
// joints stay within their limits. A path that would have to crawl, that
// takes a joint out of its range or meets a pose out of reach is refused
// before anything is sent.
constexpr double kSlowestScale = 0.01;
constexpr int kScalePasses = 3;
// Plans the passes below walked through the joints, for the tests.
long jointCheckWalks;

// Slows the planned path p for its joints, mpb->limitsGoto with it. -1: the
// path cannot keep its joints within their limits; a path that runs is then
// refused, a probe (quiet) only told so.
int slowPathForJoints(MOTION_PARAMETER_BLOCK *mpb, int line, int toolNum, int workPieceNum, const JNTS &start,
                      PlannedPath &p, bool quiet) {
    const JMC_LIMITS_CART planned = mpb->limitsGoto;
    double scale = 1, lastAccel = 0;
    bool accelScales = true;
    // The plan walked last and what it read. A plan's phases are whole
    // cycles: limits slowed by a hair (a load just over the margin) may plan
    // the very same profile, which would read the same again.
    JMC_TIMES walkedTimes;
    JMC_ACC_CART walkedAcc;
    PATH_JOINT_LOAD walkedLoad;
    bool walked = false;
    for (int pass = 0; pass < kScalePasses; pass++) {
        const long cycles = (long)cyclesOf(totalTime(p.t), mpb->sampleTime) + 1;
        const bool walkedAlready = walked && memcmp(&walkedTimes, &p.t, sizeof walkedTimes) == 0 &&
                                   memcmp(&walkedAcc, &p.acc, sizeof walkedAcc) == 0;
        if (!walkedAlready) SharedAddFetch(jointCheckWalks, 1);
        const PATH_JOINT_LOAD load =
            walkedAlready ? walkedLoad : pathJointLoad(&p, samplePath, cycles, start, toolNum, workPieceNum);
        walkedTimes = p.t, walkedAcc = p.acc, walkedLoad = load, walked = true;
        if (quiet && (!load.solved || load.outside)) return -1;
        if (!load.solved) {
            Write_Log(LOG_ERR, "path of line %d refused: its pose at cycle %ld is out of reach", line, load.cycle);
            return refuseWithFlush(mpb, kxCtlLinJointNotReachError);
        }
        if (load.outside) {
            Write_Log(LOG_ERR, "path of line %d refused: joint %d leaves its range at cycle %ld", line,
                      load.joint + 1, load.cycle);
            return refuseWithFlush(mpb, kxCtlJointCmdOver);
        }
        // A slower clock lowers a joint's acceleration by the square of the
        // factor. One that does not come down so is a kink in the joint's
        // speed (a corner of the path's own profile), which a slower path
        // only makes smaller in proportion: the path is then slowed for the
        // speeds alone, from its own plan.
        if (accelScales && pass > 0 && load.accelRatio > 4 * lastAccel) {
            accelScales = false;
            if (!quiet)
                Write_Log(LOG_WARN, "path of line %d: joint %d's speed turns a corner at cycle %ld, not slowed for it",
                          line, load.joint + 1, load.cycle);
            mpb->limitsGoto = planned;
            scale = 1;
            replanPath(mpb, p);
            pass = 0;
            continue;
        }
        PATH_JOINT_LOAD judged = load;
        if (!accelScales) judged.accelRatio = 0;
        const double k = pathTimeScale(judged);
        if (k >= 1) break;
        scale *= k;
        lastAccel = load.accelRatio * k * k;
        if (scale < kSlowestScale) {
            if (quiet) return -1;
            Write_Log(LOG_ERR, "path of line %d refused: joint %d at %.0f%% of its speed and %.0f%% of its "
                               "acceleration would need the path at %.2f%% of its speed",
                      line, load.joint + 1, load.speedRatio * 100, load.accelRatio * 100, scale * 100);
            return refuseWithFlush(mpb, kxCtlLinJointSpeedOverError);
        }
        if (!quiet)
            Write_Log(LOG_WARN, "path of line %d slowed to %.1f%% of its speed: joint %d at %.0f%% of its speed and "
                                "%.0f%% of its acceleration at cycle %ld",
                      line, scale * 100, load.joint + 1, load.speedRatio * 100, load.accelRatio * 100, load.cycle);
        cartLimitsScaled(&mpb->limitsGoto, k, k * k);
        replanPath(mpb, p);
    }
    return 0;
}

// Keeps with the planned line or arc p what its check at full override
// reads (see fullOverrideJointsAllow); its allowed speed and acceleration
// stay its own plan's until a raise asks for that check. builtAt: the
// override its speeds stand at, 0 for the present one.
void keepFullOverrideProbe(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const PlannedPath &p,
                           const JMC_LIMITS_CART &asked, float builtAt) {
    FULL_OVERRIDE_PROBE &k = mpb->fullOverrideProbe;
    memset(&k, 0, sizeof(k));
    mpb->jointsAllowVel = mpb->limitsGoto.maxVel;
    mpb->jointsAllowAcc = mpb->limitsGoto.maxAcc;
    float o = builtAt;
    if (!(o > 1e-6f) && !jmcModeOverride(&o, false)) return;
    if (!(o > 1e-6f) || o >= 1) return;
    k.pending = 1;
    k.mode = p.mode;
    k.line = r.curLine;
    k.toolNum = r.toolNum;
    k.workPieceNum = r.workPieceNum;
    k.overrideAtPlan = o;
    k.start = p.start;
    k.via = p.via;
    k.end = p.end;
    k.arcOpt = p.arcOpt;
    k.startJoints = mpb->jointPos;
    k.asked = asked;
    k.planned = mpb->limitsGoto;
}

int keepJointsWithinLimits(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s) {
    mpb->jointsAllowVel = 0;
    mpb->jointsAllowAcc = 0;
    mpb->fullOverrideProbe.pending = 0;
    if (!plainPath(r.interMode, r.toolNum)) return 0;
    PlannedPath p;
    memset(&p, 0, sizeof(p));
    p.mode = r.interMode;
    p.start = s;
    p.arcOpt = r.arcOpt;
    p.t = mpb->nextTrjTime;
    p.acc = mpb->nextTrjAcc;
    if (r.interMode == CARTESIANLIN || r.interMode == CARTESIANARC) {
        p.via = r.middlePos;
        p.end = r.goalPos;
    } else if (r.interMode == CARTESIANSPIRAL && r.newSpiralFlag == 1) {
        p.newSpiral = true;
        p.spiral = r.newSpiralOpt;
    } else {
        p.via = r.middlePos;
        p.end = r.middlePos2;
    }
    const JMC_LIMITS_CART asked = mpb->limitsGoto;
    if (slowPathForJoints(mpb, r.curLine, r.toolNum, r.workPieceNum, mpb->jointPos, p, false) == -1) return -1;
    mpb->nextTrjTime = p.t;
    mpb->nextTrjAcc = p.acc;
    // Lines and arcs take a raise of the override by re-timing their plan,
    // a circle on the path clock: each keeps to its plan at full speed,
    // slowed for its joints as that plan would be. The other paths' clock
    // keeps each joint within its limits on its own.
    if (r.interMode == CARTESIANLIN || r.interMode == CARTESIANARC || r.interMode == CARTESIANCIRCLE)
        keepFullOverrideProbe(mpb, r, p, asked, 0);
    return 0;
}

}  // namespace

namespace planner {

int keepSplineSegmentWithinLimits(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s) {
    mpb->jointsAllowVel = 0;
    mpb->jointsAllowAcc = 0;
    mpb->fullOverrideProbe.pending = 0;
    // An external tool's path is not the flange's: it is judged cycle by cycle.
    if (isEtcpTool(r.toolNum)) return 0;
    PlannedPath p;
    memset(&p, 0, sizeof(p));
    p.mode = r.interMode == SLIN ? CARTESIANLIN : CARTESIANARC;
    p.start = s;
    p.via = r.middlePos;
    p.end = r.goalPos;
    p.arcOpt = r.arcOpt;
    p.t = mpb->nextTrjTime;
    p.acc = mpb->nextTrjAcc;
    const JMC_LIMITS_CART asked = mpb->limitsGoto;
    if (slowPathForJoints(mpb, r.curLine, r.toolNum, r.workPieceNum, mpb->jointPos, p, false) == -1) return -1;
    mpb->nextTrjTime = p.t;
    mpb->nextTrjAcc = p.acc;
    // The segment runs at its own override as planned; a raise is held to
    // its plan at full speed, slowed for its joints, as a line's is. The
    // block's clock keeps the override its points were built at.
    keepFullOverrideProbe(mpb, r, p, asked, r.overrideAt);
    return 0;
}

}  // namespace planner

namespace {

int setupCartesian(MOTION_PARAMETER_BLOCK *mpb, MOTION_REQUEST &r) {
    if (mpb->config != r.configTarget) {
        if (mcb.strangeProtectFlag != 1) {
            Write_Log(LOG_ERR, "mpb->config %ld mpb->currentLine %d mr->configTarget %ld mr->curLine %d",
                      (long)mpb->config, SharedLoad(mpb->currentLine), (long)r.configTarget, r.curLine);
            return refuseWithFlush(mpb, kxCtlConfigChangeError);
        }
        // Under singularity protection the blend decision stays as it was.
    } else {
        mpb->updateBlending = (mpb->mpbType == MotionCmd && SharedLoad(mpb->toolNum) == r.toolNum &&
                               blendablePair(r.interMode, mpb->interMode))
                                  ? 1
                                  : 0;
    }
    saveCartesianProfile(mpb);
    cartesianLimits(mpb, r);

    bool needsStart = r.interMode != LASERRECORD && r.interMode != CARTESIANDMP &&
                      r.interMode != CARTSSCIRCLE && r.interMode != CARTTRAJECTORY;
    TRSF s = needsStart ? startPose(mpb, r) : mpb->goalPos;
    JMC_TIMES &t = mpb->nextTrjTime;

    switch (r.interMode) {
        case CARTESIANLIN:
            if (setupLinearRequest(mpb, r, s) == -1) return -1;
            break;
        case CARTESIANARC:
            if (pointsTooClose(s, r.middlePos, r.goalPos)) return refuseWithFlush(mpb, kxCtlArcCmdPointNear);
            planArc(mpb, s, r.middlePos, r.goalPos, r.arcOpt);
            if (adjustArcRequest(mpb, r, s) == -1) return -1;
            break;
        case CARTESIANCIRCLE:
            if (pointsTooClose(s, r.middlePos, r.middlePos2))
                return refuseWithFlush(mpb, kxCtlCircleCmdPointNear);
            planArc(mpb, s, r.middlePos, r.middlePos2, r.arcOpt);
            // A full circle ends where it starts.
            r.goalPos = s;
            r.jointPos = mpb->jointPos;
            break;
        case CARTESIANSPIRAL: {
            TRSF end = s;
            if (r.newSpiralFlag == 1) {
                newSpiralMotion(s, r.newSpiralOpt, mpb->limitsGoto, &t, &mpb->nextTrjAcc);
                unsigned long n = (unsigned long)(totalTime(t) / mpb->sampleTime + 0.5);
                newSpiralComputeAccVelPos(1, s, r.newSpiralOpt, t, mpb->nextTrjAcc, n, &end);
                double rz = 0, ry = 0, rx = 0;
                trsfToRpyRt(&rz, &ry, &rx, &end, &mpb->rpyRef);
                Write_Log(LOG_DEBUG, "newSpiral goalPosN %f %f %f %f %f %f", end.p.x, end.p.y, end.p.z, rx,
                          ry, rz);
            } else {
                if (pointsTooClose(s, r.middlePos, r.middlePos2))
                    return refuseWithFlush(mpb, kxCtlCircleCmdPointNear);
                planArc(mpb, s, r.middlePos, r.middlePos2, r.arcOpt);
                long n = (long)cyclesOf(totalTime(t), mpb->sampleTime) + 1;
                kxmcComputeCartArcAccVelPos(&end, s, r.middlePos, r.middlePos2, r.arcOpt, t, mpb->nextTrjAcc, n);
            }
            spiralGoal(mpb, r, end);
            break;
        }
        case LASERRECORD: {
            int n = jmcWtqLength();
            if (fabs(mcb.weldControl.posSensorRecordSpeed) < 1e-6) mcb.weldControl.posSensorRecordSpeed = 100.0;
            int period = (int)(mcb.weldControl.laserSensorPeriod * 100 / mcb.weldControl.posSensorRecordSpeed);
            t.tPs = 0;
            t.tCrs = n * period / 1000.0;
            t.tNgt = 0;
            break;
        }
        case SPIRALSEARCH:
            kxmcSpiralSearch(r.spiralSearch, s, &t);
            break;
        case ROTINSERT:
            kxmcRotationalInsertion(r.rotInsert, s, &t);
            break;
        case LININSERT:
            kxmcLinearInsertion(r.linInsert, s, &t);
            break;
        case FINDSURFACE:
            kxmcFindSurface(r.findSurface, s, &t);
            break;
        case CARTESIANDMP:
            kxmcDMPmotion(mpb->limitsGoto, &r.dmpRatio, &t);
            break;
        case CARTSSCIRCLE:
            kxmctcpcirclemotion(r.sscircleAngvel, &t);
            break;
        case CARTDISCRETEP:
            discretePMotion(s, r.goalPos, mpb->limitsGoto, &t, &mpb->nextTrjAcc);
            break;
        case CARTTRAJECTORY:
            kxmcGetLookAheadTime(&t, &mpb->lookAheadTimeFlag);
            if (mpb->lookAheadTimeFlag == 2) {
                t.tPs = 0;
                t.tCrs = 1000000.0;
                t.tNgt = 0;
            }
            Write_Log(LOG_DEBUG, "lookAheadTimeFlag:%d nextTrjTime:%f %f %f", mpb->lookAheadTimeFlag, t.tPs,
                      t.tCrs, t.tNgt);
            break;
    }

    // A slower synchronous external-axis move stretches R to its duration.
    double tx = exAxisSyncTime();
    double tm = totalTime(t);
    if (tx > tm && tx > 0) {
        double k = tm / tx;
        JMC_LIMITS_CART &l = mpb->limitsGoto;
        l.maxAcc = r.transAccel * k * k;
        l.maxVel = r.transVel * k;
        l.maxAccRot = r.rotAccel * k * k;
        l.maxVelRot = r.rotVel * k;
        if (r.interMode == CARTESIANLIN) {
            kxmcComputeCartLinMotion(&t, &mpb->nextTrjAcc, s, r.goalPos, l);
        } else if (r.interMode == CARTESIANARC) {
            planArc(mpb, s, r.middlePos, r.goalPos, r.arcOpt);
        } else if (r.interMode == CARTESIANSPIRAL && r.newSpiralFlag == 1) {
            newSpiralMotion(s, r.newSpiralOpt, l, &t, &mpb->nextTrjAcc);
        } else if (r.interMode == CARTESIANCIRCLE || r.interMode == CARTESIANSPIRAL) {
            planArc(mpb, s, r.middlePos, r.middlePos2, r.arcOpt);
        }
    }

    if (keepJointsWithinLimits(mpb, r, s) == -1) return -1;

    double cycles = cyclesOf(totalTime(t), mpb->sampleTime);
    bool linear = r.interMode == CARTESIANLIN;
    if (linear && (mcb.conveyorPara.conveyorTrack == 1 || mcb.exAxisControl.exAxisRequest.synFlag == 1)) {
        mpb->ci.count_0[0] = (int)(cycles + 1);
    } else if (mcb.weldControl.weaveStart == 3) {
        mpb->ci.count_0[0] = (int)(cycles + 1) / 5;
    } else {
        mpb->ci.count_0[0] = (int)(cycles + 3);
        if (linear && mcb.conveyorPara.conveyorTrack == 2 && mcb.conveyorPara.followType == 1 &&
            mpb->ci.count_0[0] <= 10)
            mpb->ci.count_0[0] = 1000000;
    }
    return 0;
}

int setupJoint(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    int n = mpb->sysJntsNo;
    if (r.interMode == SERVOJOINT || r.interMode == SERVOJTORQUE) {
        mpb->updateBlending = 0;
        saveJointProfile(mpb);
        double cycles = r.interMode == SERVOJOINT ? r.interval / mpb->sampleTime + 0.5 + 1.0
                                                  : r.jtInterval / mpb->sampleTime + 0.5;
        for (int i = 0; i < n; i++) mpb->ci.count_0[i] = (int)cycles;
        return 0;
    }
    mpb->updateBlending = (mpb->interMode == JOINT && mpb->ptpBlend > 1e-6) ? 1 : 0;
    saveJointProfile(mpb);
    jointLimitsInto(mpb->limitsJnt, mpb, r);
    kxmcComputeJointsLinMotion(&mpb->nextJntTime, &mpb->nextJntAcc, mpb->jointPos, r.jointPos, mpb->limitsJnt);

    double tx = exAxisSyncTime();
    double tm = totalTime(mpb->nextJntTime);
    if (tx > tm && tx > 0) {
        double k = tm / tx;
        for (int i = 0; i < n; i++) {
            mpb->limitsJnt.maxAcc.v[i] = r.jointAccel.v[i] * k * k;
            mpb->limitsJnt.maxVel.v[i] = r.jointVel.v[i] * k;
        }
        kxmcComputeJointsLinMotion(&mpb->nextJntTime, &mpb->nextJntAcc, mpb->jointPos, r.jointPos,
                                   mpb->limitsJnt);
    }
    int count = (int)cyclesOf(totalTime(mpb->nextJntTime), mpb->sampleTime) + 1;
    for (int i = 0; i < n; i++) mpb->ci.count_0[i] = count;
    return 0;
}

}  // namespace

int setupPendingMotion(MOTION_PARAMETER_BLOCK *mpb) {
    MOTION_REQUEST &r = mpb->nextMotionRequest;
    if (r.mrType == TPDCmd) return planner::setupPlayback(mpb);
    if (r.mrType == SplineCmd) return planner::setupSpline(mpb);
    if (r.mrType != MotionCmd) return 0;

    SharedStore(mpb->hasNextMotionOn, 1);
    bool toNewKind = (isEtcpTool(r.toolNum) && isOrdinaryTool(SharedLoad(mpb->toolNum))) ||
                     (isOrdinaryTool(r.toolNum) && isEtcpTool(SharedLoad(mpb->toolNum)));
    if (toNewKind) {
        refuseWithFlush(mpb, kxCtlTCPChangeError);
        mpb->updateBlending = 0;
        return -1;
    }
    // A tool or work-piece number outside its table cannot be planned.
    if (r.toolNum < 0 || r.toolNum >= MAXTOOLNUM || r.workPieceNum < 0 || r.workPieceNum >= MAXWORKPIECENUM)
        return refuseWithFlush(mpb, kxCtlPtpCmdPointError);

    if (isCartesian(r.interMode)) return setupCartesian(mpb, r);
    if (r.interMode == JOINT || r.interMode == SERVOJOINT || r.interMode == SERVOJTORQUE) return setupJoint(mpb, r);
    return 0;
}

namespace {
// Checks run, for the tests that a move never raised runs none.
long fullOverrideChecks;
}  // namespace

// The path speed and acceleration the joints allow the running line or arc
// (planned at the override kept with it from the limits asked, before it was
// slowed for its joints) when the override is raised to full speed: those
// its plan at full override settles at, slowed for its joints as that plan
// would be. Its own where it has no room to go faster. Worked out once, at
// its first raise.
void fullOverrideJointsAllow(MOTION_PARAMETER_BLOCK *mpb) {
    FULL_OVERRIDE_PROBE &k = mpb->curFullOverrideProbe;
    if (!k.pending) return;
    k.pending = 0;
    SharedAddFetch(fullOverrideChecks, 1);
    // The check plans in limitsGoto, which holds the next move's limits.
    const JMC_LIMITS_CART next = mpb->limitsGoto;
    const double up = 1.0 / k.overrideAtPlan;
    mpb->limitsGoto = k.asked;
    const JMC_LIMITS_CART &l = mpb->limitsGoto;
    cartLimitsScaled(&mpb->limitsGoto, up, up);
    PlannedPath full;
    memset(&full, 0, sizeof(full));
    full.mode = k.mode;
    full.start = k.start;
    full.via = k.via;
    full.end = k.end;
    full.arcOpt = k.arcOpt;
    replanPath(mpb, full);
    if (slowPathForJoints(mpb, k.line, k.toolNum, k.workPieceNum, k.startJoints, full, true) == 0) {
        mpb->curJointsAllowVel = fmax(l.maxVel, k.planned.maxVel);
        mpb->curJointsAllowAcc = fmax(l.maxAcc, k.planned.maxAcc);
        k.fullCruise = fmax(full.acc.aCrs, mpb->finalTrjAcc.aCrs);
    }
    mpb->limitsGoto = next;
}

long fullOverrideChecksRun() { return SharedLoad(fullOverrideChecks); }

long jointCheckWalksRun() { return SharedLoad(jointCheckWalks); }

// The rest of a line or arc resumed from a stand accelerates and brakes
// where the path as planned cruised: on a stretch whose bend alone loads a
// joint near its limit (a line by the stretched elbow, an arc near the
// wrist), the rest's own acceleration takes it over, though the path as a
// whole was slowed for its joints. The rest is checked as a queued path is.
void slowRestForJoints(MOTION_PARAMETER_BLOCK *mpb, int interMode, const TRSF &start, const TRSF &via,
                       const TRSF &goal, const JMC_ARC_OPTION &arcOpt) {
    const int toolNum = SharedLoad(mpb->toolNum);
    if (!plainPath(interMode, toolNum)) return;
    PlannedPath rest;
    memset(&rest, 0, sizeof(rest));
    rest.mode = interMode;
    rest.start = start;
    rest.via = via;
    rest.end = goal;
    rest.arcOpt = arcOpt;
    rest.t = mpb->finalTrjTime;
    rest.acc = mpb->finalTrjAcc;
    // The check plans in limitsGoto, which holds the next move's limits.
    const JMC_LIMITS_CART next = mpb->limitsGoto;
    mpb->limitsGoto = mpb->curLimitsGoto;
    // A rest the check cannot judge runs as planned: it lies on the path
    // that was accepted.
    if (slowPathForJoints(mpb, SharedLoad(mpb->currentLine), toolNum, SharedLoad(mpb->workPieceNum), mpb->jC, rest,
                          true) == 0) {
        mpb->curLimitsGoto = mpb->limitsGoto;
        mpb->finalTrjTime = rest.t;
        mpb->finalTrjAcc = rest.acc;
    }
    mpb->limitsGoto = next;
}
