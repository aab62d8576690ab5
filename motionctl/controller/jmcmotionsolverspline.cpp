// Set-points of spline requests (spline joint points, joint-spline point
// sets with their on-line speed change, spline lines and arcs, new-spline
// paths) and of the special Cartesian motions (seam replay, force-guided
// moves, DMP, TCP circle, discrete points, look-ahead trajectories).

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcmotionfly.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/planning/cubic.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldtrack.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

constexpr double kSpeedChangeTime = 0.3;  // s of the transition into a re-planned set

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

bool constantForce() { return SharedLoad(mcb.forceControl.forceSensorAct) == 1 && SharedLoad(mcb.forceControl.constForceFlag) == 1; }

TRSF forwardPose(const double *j) {
    TRSF t;
    unitTrsf(&t);
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j);
    return t;
}

void flyOutputs() {
    const JMC_TIMES times = {0.5, 0, 0.5};
    motionFlyDOOnceProcess(times);
    motionFlyAOProcess();
}

// Transition cubic of the running speed change, per joint.
struct Transition {
    double a0[6], a1[6], a2[6], a3[6];
};
Transition transition;
JNTS vTemp;  // last joint sample of the constant-force form

// Focus tracing of spline joint samples; the samples fall back to the last
// command when it fails.
void focusTrace(int num, double *samples) {
    ROBCARTPOS pose;
    jointTrsfToToolCartTCF_RT(0, samples, &pose);
    TRSF cur;
    unitTrsf(&cur);
    rpyToTrsf(&cur, pose.c, pose.b, pose.a);
    cur.p = VECT{pose.x, pose.y, pose.z};
    TRSF result = cur;
    const int ret = kxmcAutoFocusTraceBlock(mpb.focusPointXYZ, mpb.focusInputPara, &mpb.focusCtlPara, cur, &result);
    if (ret == 0) {
        double j[6] = {0, 0, 0, 0, 0, 0};
        const int ret1 = jmcCurTrsfToJc((unsigned long)num, result, j);
        if (ret1 == 0) {
            for (int i = 0; i < joints(); i++) samples[i] = j[i];
        } else {
            for (int i = 0; i < 6; i++) samples[i] = mpb.jCLast.v[i];
            SharedStore(mcb.cmdPointError, kxCtlFocusPlanError);
            Write_Log(LOG_WARN, "jmcCurTrsfToJc ret %d", ret1);
        }
    } else if (ret == -1) {
        for (int i = 0; i < 6; i++) samples[i] = mpb.jCLast.v[i];
        SharedStore(mcb.cmdPointError, kxCtlFocusPlanError);
        Write_Log(LOG_ERR, "kxmcAutoFocusTraceBlock ret %d", ret);
    }
}

// Re-plan of a joint-spline set from the point reached at the new speed: 1
// planned; 0 too few points remain (the change then waits for the next
// load); -1 the fit of the rest was refused.
int planSpeedChange(int *num, double *present) {
    JSPLINE_POINT_PARA &set = mpb.jSplinePPara;
    JSPLINE_POINT_SPEEDCHANGE &sc = mpb.jSplinePSpeed;
    const int k = SharedLoad(mpb.curDiscretePNum) + 3;
    // The fit needs two points: with one it divides by num - 1.
    if (set.pointNum - k < 2) {
        SharedStore(sc.speedFlag, 2);
        return 0;
    }
    SharedStore(sc.speedFlag, 3);
    kxmcinitNewBsplineParam();
    // Only the points in use move; the tail behind them is never read.
    memmove(&set.pointOrigin[0], &set.pointOrigin[k], (size_t)(set.pointNum - k) * sizeof(NSPLINEPOS));
    set.pointNum -= k;
    float all = 0, jsp = 0;
    speedScaleCalculate(&all, &jsp, sc.ovlRecord);
    // Outside the automatic and manual modes there is no override: the
    // requested percentage alone scales the speed.
    if (!(all > 0)) all = 1.0f;
    for (int i = 0; i < joints(); i++) {
        double v = mpb.defaultJointVel.v[i] * all * sc.ovlRecord / 100.0;
        if (v > mpb.defaultJointVel.v[i]) v = mpb.defaultJointVel.v[i];
        set.jointVel.v[i] = v;
        set.curNSP[i].vmax = v;
    }
    if (kxmcComNewBsplineParam(set.blend, set.pointNum, 6, set.curNSP, set.pointOrigin) != 0) {
        // The rest of the set cannot be played: stop where the arm stands
        // rather than let the motion end as if it had been carried out.
        Write_Log(LOG_ERR, "joint spline re-plan refused");
        set.pointNum = 0;
        jmcStop();
        return -1;
    }
    const NSPLINEPOS &first = set.pointOrigin[0];
    const float after[6] = {first.j1, first.j2, first.j3, first.j4, first.j5, first.j6};
    for (int i = 0; i < joints(); i++) {
        sc.jointPosBefore[i] = present[i];
        sc.jointPosAfter[i] = after[i];
        double unused = 0;
        kxmcNewBsplinemotionacc(&set.curNSP[i], 0, &unused);
        kxmcNewBsplinemotionacc(&set.curNSP[i], 1, &unused);
        sc.jointVelAfter[i] = 0;
        sc.jointAccAfter[i] = 0;
    }
    for (int i = 0; i < joints(); i++) kxmcNewBsplinemotion(&set.curNSP[i], &mpb.finalJntTime);
    sc.speedChangeTime = kSpeedChangeTime;
    for (int i = 0; i < joints(); i++) {
        const double D = sc.jointPosAfter[i] - sc.jointPosBefore[i];
        const double vb = sc.jointVelBefore[i], ve = sc.jointVelAfter[i];
        transition.a0[i] = sc.jointPosBefore[i];
        transition.a1[i] = vb;
        transition.a2[i] = 3 * D / 0.09 - (2 * vb + ve) / 0.3;
        transition.a3[i] = (vb + ve) / 0.09 - 2 * D / 0.027;
    }
    const double total = sc.speedChangeTime + mpb.finalJntTime.tCrs;
    const int points = (int)(total / mpb.sampleTime) + 1;
    SharedStore(mpb.ci.count[0], points);
    mpb.ci.sigma = points;
    SharedStore(mpb.ci.c, 0);
    mpb.jntTime = mpb.finalJntTime;
    mpb.jntAcc = mpb.finalJntAcc;
    *num = 0;
    SharedStore(mpb.curDiscretePNum, 0);
    return 1;
}

void jointSplineSamples(int num, double *out) {
    JSPLINE_POINT_SPEEDCHANGE &sc = mpb.jSplinePSpeed;
    uint8_t flag = __atomic_load_n(&sc.speedFlag, __ATOMIC_ACQUIRE);
    bool changing = flag == 1 || flag == 3;
    if (flag == 1) {
        double present[6];
        for (int i = 0; i < 6; i++) present[i] = constantForce() ? vTemp.v[i] : mpb.jC.v[i];
        const int planned = planSpeedChange(&num, present);
        if (planned < 0) {
            for (int i = 0; i < joints(); i++) out[i] = present[i];  // held where it stands
            return;
        }
        changing = planned == 1;
    }
    if (changing) {
        const double curTime = num / 1000.0;
        const long shift = lround(sc.speedChangeTime * 1000.0);
        for (int i = 0; i < joints(); i++) {
            if (curTime < sc.speedChangeTime) {
                const double t = curTime + 0.001;
                out[i] = transition.a0[i] + transition.a1[i] * t + transition.a2[i] * t * t +
                         transition.a3[i] * t * t * t;
            } else {
                kxmcNewBsplinemotionacc(&mpb.jSplinePPara.curNSP[i], (unsigned long)(num - shift), &out[i]);
            }
        }
    } else {
        for (int i = 0; i < joints(); i++)
            kxmcNewBsplinemotionacc(&mpb.jSplinePPara.curNSP[i], (unsigned long)num, &out[i]);
    }
    // The state threads read the point number.
    int point = SharedLoad(mpb.curDiscretePNum);
    jSplinePointCurNumJudge(out, &point);
    SharedStore(mpb.curDiscretePNum, point);
}

// Joints of the flange pose nearest the last command, whatever the state of
// the singular-area protection; false (stop requested, command held) at a
// singular pose or with the wrist at its singularity.
bool solveFlangeJoints(const TRSF &flange, double *vLast) {
    double solved[6];
    for (int i = 0; i < 6; i++) vLast[i] = solved[i] = mpb.jC.v[i];
    unsigned long configResult = 0;
    if (newInvKinematics(1, vLast, solved, flange, &configResult) == 1) {
        jmcRefuseSingular();
        return false;
    }
    SharedStoreArray(mpb.jC.v, solved, 6);
    SharedStore(mpb.strangePos, 0);
    if (!jmcWristSingular(mpb.jC.v[4])) return true;
    jmcRefuseSingular();
    return false;
}

// The reduced tail of the constant-force form; -1 ends the cycle early.
int constantForceTail(int num) {
    TRSF curTrsf = jmcConstForce(forwardPose(vTemp.v));
    double vLast[6];
    if (!solveFlangeJoints(curTrsf, vLast)) return -1;
    if (jointCmdSpeedOver_CartMotion(num, vLast, curTrsf) == -1) {
        jmcMqClear();
        clearPendingMotion(&mpb);
        return -1;
    }
    if (checkForLinArcJointCmdOver() == -1 || checkForJointCmdNAN() == -1) return -1;
    SharedStoreFrame(mpb.tC, curTrsf);
    return 0;
}

// The next request is planned, a spline block's of this kind (interMode).
bool nextSplineRequestReady(int interMode) {
    const MOTION_REQUEST &r = mpb.nextMotionRequest;
    return SharedLoad(mpb.hasNextMotionOn) == 1 && r.mrType == SplineCmd && r.interMode == interMode;
}

// The next joint spline point is planned and goes on from this one's end.
bool nextJointSplinePointReady() { return nextSplineRequestReady(SPTP); }

// Scale at which the point's segment runs as it would have been planned at
// the override ratio r: its limits scale with the override, its time does not
// follow it inversely (a segment that never reaches its speed takes 1/sqrt).
double jointSplineRate(double r) {
    if (!(r > 1e-6)) return 0;
    const double planned = mpb.finalJntTime.tPs + mpb.finalJntTime.tCrs + mpb.finalJntTime.tNgt;
    JMC_LIMITS_JNTS l = mpb.curLimitsJnt;
    JNTS from = mpb.jC, to = mpb.jC;
    for (int i = 0; i < joints(); i++) {
        l.maxVel.v[i] *= r;
        l.maxAcc.v[i] *= r;
        from.v[i] = mpb.cubic[i].wp0;
        to.v[i] = mpb.cubic[i].wp1;
    }
    JMC_TIMES t;
    JMC_ACC_JNTS unused;
    if (kxmcComputeJointsLinMotion(&t, &unused, from, to, l) != 0) return r;
    const double now = t.tPs + t.tCrs + t.tNgt;
    return planned > 0 && now > 0 ? planned / now : r;
}

// The running joint spline point braking to rest on its point, no next point
// of its chain behind it, and its braking in path time. Motion thread only.
uint64_t brakedPoint = 0;
double brakeFrom = 0, brakeSpan = 0;

// The clock's pace over the last cycle (path counts a cycle), read from the
// advance of its time on the running point. Motion thread only.
uint64_t pacedPoint = 0;
double pacedTime = 0, clockPace = 1.0;

void notePace(double t) {
    const uint64_t seq = moveLedgerRunningNumber();
    if (seq == pacedPoint && t >= pacedTime) clockPace = t - pacedTime;
    pacedPoint = seq;
    pacedTime = t;
}

// A point's segment that starts from rest (a chain begun anew, after a point
// braked to rest on its point or at the block's start) gives the clock its
// start before the clock's first step on it: the arm stands there, so the
// clock may take any pace at once, and it takes the one at which the
// segment's starting acceleration stays within each joint's limit. Without
// it, the pace a raise had reached on the point before would start the
// segment at the square of that pace times its planned acceleration.
void noteAStartFromRest(const CUBIC_STRUCT *segment) {
    double still[6] = {0, 0, 0, 0, 0, 0}, d2[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < joints(); i++) {
        if (segment[i].velp0 != 0.0) return;
        cubicSampleAt(&segment[i], 0.0, nullptr, &d2[i]);
    }
    jmcPathClockNotePath(still, d2, joints());
}

// A segment with no next point of its chain planned behind it brakes to
// rest on its point: nothing queued (the client streams its points late, or
// its block ends there, its closing switch sent or still to come), a request
// the planner has not taken up yet, or another kind of motion behind it
// (another client's move, which starts from rest). Run out at the mean speed
// planned for a next segment, it would stop in one cycle. It brakes along
// its own path, so the path is the same whenever braking starts: from path
// time brakeFrom the segment's time runs slower at an even rate until it
// stands on the point, and the motion's counts grow by the time that takes.
// A point that comes later starts from rest (setupSplineJoint).
void brakeOnAPointWithNoNextOfItsChain(double t) {
    const uint64_t seq = moveLedgerRunningNumber();
    if (seq == 0 || seq == brakedPoint) return;
    bool endsAtRest = true;
    for (int i = 0; i < joints(); i++) endsAtRest = endsAtRest && mpb.cubic[i].velp1 == 0.0;
    if (endsAtRest) return;
    const double inc = mpb.cubic[0].interpolationIncrement;
    const double length = inc > 0 ? mpb.cubic[0].segmentTime / inc : 0;
    if (!(length > t)) return;
    // Due once the steps left are within a stop's at the joints' acceleration
    // limit from the present speed: slowing evenly over twice that takes at
    // most half the limit, the rest left for the path's own bend.
    double stopSteps = 0, pacedStopSteps = 0;
    for (int i = 0; i < joints(); i++) {
        double v = 0;
        cubicSampleAt(&mpb.cubic[i], t, &v, nullptr);
        const double dt2 = mpb.sampleTime * mpb.sampleTime;
        const double limit = mpb.curLimitsJnt.maxAcc.v[i] * dt2, own = mpb.defaultJointAccel.v[i] * dt2;
        if (limit > 0) stopSteps = fmax(stopSteps, fabs(v) / limit);
        if (own > 0) pacedStopSteps = fmax(pacedStopSteps, fabs(v) / own);
    }
    // Above the planned pace (a raised override) the clock runs the braking
    // faster and its deceleration by the square of its pace: it then begins
    // far enough from the point to keep half of each joint's own limit at
    // that pace, once nothing is queued behind it (a request still queued is
    // taken up in the next cycle, and a far earlier braking would leave the
    // chain it may continue).
    const double pace = clockPace > 1.0 && jmcMqIsEmpty() ? clockPace : 1.0;
    if (length - t > fmax(stopSteps + 1.0, pace * pace * pacedStopSteps + pace)) return;
    brakedPoint = seq;
    brakeFrom = t;
    brakeSpan = 2.0 * (length - t);
    mpb.ci.sigma += (int)ceil(length - t);
}

// The point braked to rest on its point, whose last count is last, crosses
// it in this cycle at the pace of the last (a quarter count spare for a pace
// still growing): a next point that came meanwhile runs on from there into
// its own segment, which starts from rest, so the cycle that crosses takes
// that start's pace, not the braked one's.
bool crossesFromRestThisCycle(int last) {
    return moveLedgerRunningNumber() == brakedPoint && pacedTime + clockPace + 0.25 > last + 1.0;
}

// Path time t of the braking segment on its own cubic, and how fast (ds/dt)
// and how it changes its rate (d2s/dt2) there.
double brakingPathTime(double t, double *rate, double *rateChange) {
    *rate = 1.0, *rateChange = 0.0;
    if (moveLedgerRunningNumber() != brakedPoint || !(t > brakeFrom) || !(brakeSpan > 0)) return t;
    const double u = fmin(t - brakeFrom, brakeSpan);
    *rate = 1.0 - u / brakeSpan;
    *rateChange = t - brakeFrom < brakeSpan ? -1.0 / brakeSpan : 0.0;
    return brakeFrom + u - u * u / (2.0 * brakeSpan);
}

// The joint spline point's cubics sampled at the clock's path time: count n
// samples step n + 1 (the segment's step 0 is where the one before ended).
// A time past the segment's end falls on the next point's segment, planned
// already, which starts where this one ends.
void jointSplinePointOnClock(int num, double *samples) {
    jmcPathClockNoteRate(jointSplineRate(jmcPathClockOverrideRatio()));
    const int last = mpb.ci.sigma - mpb.endCount - 2 > 0 ? mpb.ci.sigma - mpb.endCount - 2 : 0;
    // With the next point planned, a pause's braking too runs on into its
    // segment: braked within the counts this one has left, the arm would
    // stop in a cycle or two.
    const int join = nextJointSplinePointReady() ? PATH_CLOCK_RUNS_THROUGH : PATH_CLOCK_CHAINED;
    if (moveLedgerRunningNumber() != pacedPoint)
        noteAStartFromRest(mpb.cubic);
    else if (join == PATH_CLOCK_RUNS_THROUGH && crossesFromRestThisCycle(last))
        noteAStartFromRest(mpb.nextCubic);
    double t = jmcPathClockAdvance(num, last, join) + 1.0;
    notePace(t);
    if (join != PATH_CLOCK_RUNS_THROUGH) brakeOnAPointWithNoNextOfItsChain(t);
    const CUBIC_STRUCT *segment = mpb.cubic;
    if (t > last + 1.0 && join == PATH_CLOCK_RUNS_THROUGH) {
        segment = mpb.nextCubic;
        t -= last + 1.0;
        const double length = mpb.nextCubic[0].segmentTime;
        if (t > length) t = length;
    }
    double rate = 1.0, rateChange = 0.0;
    if (segment == mpb.cubic) t = brakingPathTime(t, &rate, &rateChange);
    double d1[6] = {0, 0, 0, 0, 0, 0}, d2[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < joints(); i++) {
        samples[i] = cubicSampleAt(&segment[i], t, &d1[i], &d2[i]);
        d2[i] = d2[i] * rate * rate + d1[i] * rateChange;
        d1[i] *= rate;
    }
    jmcPathClockNotePath(d1, d2, joints());
}

int jointSplineCycle(int num) {
    double samples[6];
    for (int i = 0; i < 6; i++) samples[i] = mpb.jC.v[i];
    if (mpb.interMode == SPTP) {
        jointSplinePointOnClock(num, samples);
        if (!constantForce() && mcb.focusCtl == 1) focusTrace(num, samples);
        flyOutputs();
    } else {
        jointSplineSamples(num, samples);
    }
    if (constantForce()) {
        for (int i = 0; i < joints(); i++) vTemp.v[i] = samples[i];
        if (constantForceTail(num) == -1) return -1;
    } else {
        for (int i = 0; i < joints(); i++) SharedStore(mpb.jC.v[i], samples[i]);
        SharedStoreFrame(mpb.tC, forwardPose(mpb.jC.v));
    }
    mpb.weldTrackSpeed = 0;
    return 0;
}

// Via pose of a spline arc as a TCP pose of the active tool.
TRSF arcVia() {
    const int tool = SharedLoad(mpb.toolNum);
    if (tool >= 20 && tool <= 39) {
        double x = 0, y = 0, z = 0, roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(tool, mpb.middlePos, &x, &y, &z, &roll, &pitch, &yaw);
        TRSF via;
        unitTrsf(&via);
        rpyToTrsf(&via, roll, pitch, yaw);
        via.p = VECT{x, y, z};
        return via;
    }
    if (tool == 0) return mpb.middlePos;
    TRSF via;
    const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
    multTrsf(&via, &mpb.middlePos, &activeTool);
    return via;
}

// The new-spline path's TCP pose at count n; count -1 is its first pose.
TRSF newSplinePoseAt(long n, const TRSF &preEndTrsf) {
    if (mpb.ci.sigma == 0 || mpb.ci.sigma == 1) return preEndTrsf;
    TRSF pose = preEndTrsf;
    if (mcb.nsplineType == 0)
        kxmccomcirclelinmotionvelacc(mpb.lincircleblend, mpb.finalLinCircleTime, (unsigned long)(n + 1),
                                     mcb.nsplineAverageTime, &pose);
    else
        kxmcComputetime_min_Btraj_Pos(mpb.nspline, 4, mpb.finalNewSplineTime, (unsigned long)(n + 1), &pose,
                                      &mpb.finalNewSplineInvMatrix);
    return pose;
}

VECT lerpVect(const VECT &a, const VECT &b, double f) {
    return VECT{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Pose a fraction f of the way from a to b, one count apart: the rotation
// columns blended and made orthonormal again.
TRSF blendPoses(const TRSF &a, const TRSF &b, double f) {
    TRSF t;
    t.p = lerpVect(a.p, b.p, f);
    VECT n = lerpVect(a.n, b.n, f), o = lerpVect(a.o, b.o, f);
    const double nn = sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = VECT{n.x / nn, n.y / nn, n.z / nn};
    const double d = n.x * o.x + n.y * o.y + n.z * o.z;
    o = VECT{o.x - d * n.x, o.y - d * n.y, o.z - d * n.z};
    const double on = sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    o = VECT{o.x / on, o.y / on, o.z / on};
    t.n = n;
    t.o = o;
    t.a = VECT{n.y * o.z - n.z * o.y, n.z * o.x - n.x * o.z, n.x * o.y - n.y * o.x};
    return t;
}

// The path's joints at three counts from n on, solved near the last
// command, give the clock the path's joint speed and acceleration per count.
bool pathJointRates(const TRSF *poses, double *d1, double *d2) {
    double q[3][6];
    for (int k = 0; k < 3; k++) {
        unsigned long config = 0;
        if (newInvKinematicsUnlogged(1, mpb.jC.v, q[k], jmcTcpToFlangeInBase(poses[k]), &config) == 1) return false;
    }
    for (int i = 0; i < 6; i++) {
        d1[i] = fabs(q[1][i] - q[0][i]) > fabs(q[2][i] - q[1][i]) ? q[1][i] - q[0][i] : q[2][i] - q[1][i];
        d2[i] = q[2][i] - 2 * q[1][i] + q[0][i];
    }
    return true;
}

// The weights of four values a count apart whose cubic through them is
// taken a fraction f past the second.
void cubicWeights(double f, double w[4]) {
    w[0] = (-f + 2 * f * f - f * f * f) / 2;
    w[1] = (2 - 5 * f * f + 3 * f * f * f) / 2;
    w[2] = (f + 4 * f * f - 3 * f * f * f) / 2;
    w[3] = (-f * f + f * f * f) / 2;
}

// The pose a fraction f past the second of four poses a count apart, on the
// cubic through them.
TRSF cubicBetweenCounts(const TRSF *four, double f) {
    double w[4];
    cubicWeights(f, w);
    TRSF sum;
    memset(&sum, 0, sizeof sum);
    for (int k = 0; k < 4; k++) {
        const TRSF &p = four[k];
        sum.p = VECT{sum.p.x + w[k] * p.p.x, sum.p.y + w[k] * p.p.y, sum.p.z + w[k] * p.p.z};
        sum.n = VECT{sum.n.x + w[k] * p.n.x, sum.n.y + w[k] * p.n.y, sum.n.z + w[k] * p.n.z};
        sum.o = VECT{sum.o.x + w[k] * p.o.x, sum.o.y + w[k] * p.o.y, sum.o.z + w[k] * p.o.z};
    }
    // The columns made orthonormal again.
    return blendPoses(sum, sum, 0);
}

// The second derivative per count of the cubic through the four poses
// around counts n and n + 1, a fraction f past n, from the second differences
// dn and dn1 there: it runs from 2 dn - dn1 to 2 dn1 - dn, beyond both where
// the path's curvature changes from count to count.
double cubicSecondDerivative(double dn, double dn1, double f) { return (1 - f) * (2 * dn - dn1) + f * (2 * dn1 - dn); }

// The largest of that second derivative a cycle's step of step counts from
// f meets: at f, where the step ends, and where it passes count n + 1, at
// either side of it (the one after from dn2, when given).
double cubicBendOverStep(double dn, double dn1, double f, double step, const double *dn2) {
    double bend = cubicSecondDerivative(dn, dn1, f);
    const double end = cubicSecondDerivative(dn, dn1, f + step < 1 ? f + step : 1);
    if (fabs(end) > fabs(bend)) bend = end;
    if (dn2 == nullptr || f + step < 1) return bend;
    const double after = cubicSecondDerivative(dn1, *dn2, 0);
    return fabs(after) > fabs(bend) ? after : bend;
}

// The path's joint derivatives where the cycle samples it, a fraction f past
// the second of five poses a count apart: the second one the cubic's, which
// the cycle feels, over the step to come, and past the next count the one
// after it. At the join of two B-spline windows the path's curvature steps,
// and the cubic's goes beyond it once the clock runs between counts.
void noteCubicJoints(const TRSF *five, double f, double step) {
    double q[5][6];
    for (int k = 0; k < 5; k++) {
        unsigned long config = 0;
        if (newInvKinematicsUnlogged(1, mpb.jC.v, q[k], jmcTcpToFlangeInBase(five[k]), &config) == 1) return;
    }
    double d1[6], d2[6];
    for (int i = 0; i < 6; i++) {
        d1[i] = fabs(q[2][i] - q[1][i]) > fabs(q[3][i] - q[2][i]) ? q[2][i] - q[1][i] : q[3][i] - q[2][i];
        const double dn = q[0][i] - 2 * q[1][i] + q[2][i], dn1 = q[1][i] - 2 * q[2][i] + q[3][i];
        const double dn2 = q[2][i] - 2 * q[3][i] + q[4][i];
        d2[i] = cubicBendOverStep(dn, dn1, f, step, &dn2);
    }
    jmcPathClockNotePath(d1, d2, joints());
}

// Samples of the B-spline path by count, each count computed once: a cycle
// reads the five from the one below its path time on. A window's count -1
// is its first pose, where the window before left the path; the counts past
// the running part's end lie on the rest of its window.
struct PathSamples {
    int sigma;
    VECT start;
    long upTo;     // last count sampled, -2 none
    TRSF pose[5];  // at upTo - 4 .. upTo
};
PathSamples pathSamples = {0, {0, 0, 0}, -2, {}};

// The next B-spline window is planned and goes on from this one: its count
// -1 is this one's last count.
bool nextBSplineWindowReady() { return mpb.nspline.flag != 0 && nextSplineRequestReady(NEWSPLINE); }

// Count n of the path, past the running part's end on the next window,
// when beyond.
TRSF bSplinePoseAt(long n, long end, bool beyond, const TRSF &preEndTrsf) {
    if (!beyond || n <= end) return newSplinePoseAt(n, preEndTrsf);
    TRSF pose = preEndTrsf;
    kxmcComputetime_min_Btraj_Pos(mpb.nextnspline, 4, mpb.nextNewSplineTime, (unsigned long)(n - end), &pose,
                                  &mpb.nextNewSplineInvMatrix);
    return pose;
}

const TRSF &sampleAt(long n, long end, bool beyond, const TRSF &preEndTrsf) {
    PathSamples &c = pathSamples;
    const bool sameMotion = c.sigma == mpb.ci.sigma && c.start.x == preEndTrsf.p.x && c.start.y == preEndTrsf.p.y &&
                            c.start.z == preEndTrsf.p.z;
    if (!sameMotion || n < c.upTo - 4) {
        c.sigma = mpb.ci.sigma;
        c.start = preEndTrsf.p;
        c.upTo = -2;
    }
    if (n > end && !beyond) n = end;
    if (n < -1) n = -1;
    for (long k = c.upTo + 1; k <= n; k++) {
        for (int i = 0; i < 4; i++) c.pose[i] = c.pose[i + 1];
        c.pose[4] = bSplinePoseAt(k, end, beyond, preEndTrsf);
        if (c.upTo < -1)
            for (int i = 0; i < 4; i++) c.pose[i] = c.pose[4];
        c.upTo = k;
    }
    const long back = c.upTo - n;
    return c.pose[4 - (back < 4 ? back : 4)];
}

// The line-circle path sampled ahead of its clock, each count once and in
// order (its interpolation carries its state from count to count). Its
// corner arcs ask the joints for more than they have at the speed of the
// straight parts: the clock must be slowed before an arc, not on it, so the
// scale each count allows is known this far ahead.
constexpr long kAheadCounts = 8000;
// The ring keeps the counts from two before the clock's (the bend behind it)
// to the last sampled, two past the clock's plus kAheadCounts.
constexpr long kAheadRing = kAheadCounts + 5;
// Of the clock's acceleration share, the part the path's own acceleration
// at the scale a count allows may take; the rest is left to the clock's
// change of scale toward it, which the clock takes only from what the path
// leaves over.
constexpr double kAheadPathShare = 0.6;
// Counts sampled ahead in one cycle beyond those it needs, so that a
// segment's start does not solve thousands of poses in one cycle.
constexpr long kAheadPerCycle = 256;
struct LineCircleAhead {
    int sigma;
    VECT start;
    long end;                    // last count of the segment sampled
    long upTo;                   // last count sampled, -1 none; past end the
                                 // next segment's, its count 0 at end + 1
    JMC_TIMES nextTime;          // the plan of that next segment
    TRSF pose[kAheadRing];       // by count, modulo the ring
    double q[kAheadRing][6];     // the joints of each pose
    double allowed[kAheadRing];  // largest scale each count allows
    TRSF before[2];              // the last two poses of the motion before
    double qBefore[2][6];        // the last two joints before the first count
    double lastTime;             // path time of the last cycle, in this segment's counts
    double lastStep;             // and the step that led to it
    bool standing;               // the path's joints still where the clock was last
};
LineCircleAhead lineCircleAhead;

long ring(long n) { return ((n % kAheadRing) + kAheadRing) % kAheadRing; }

const double *aheadJoints(const LineCircleAhead &a, long n) {
    return n >= 0 ? a.q[ring(n)] : a.qBefore[n == -1 ? 1 : 0];
}

// Second difference of joint j at count n.
double secondDifference(const LineCircleAhead &a, long n, int j) {
    return aheadJoints(a, n + 1)[j] - 2 * aheadJoints(a, n)[j] + aheadJoints(a, n - 1)[j];
}

// Largest scale a second difference per count of d2 allows joint j.
double allowedByAccel(double d2, int j) {
    const double dt = mpb.sampleTime;
    return fabs(d2) > 1e-15 ? sqrt(kAheadPathShare * mpb.defaultJointAccel.v[j] * dt * dt / fabs(d2)) : 1e9;
}

// Largest scale at count n within each joint's speed and acceleration
// limits, from the joints at n - 2 .. n + 1. The cycles sample between counts
// on the cubic through the four around them, whose second derivative at
// count n is 2 D(n) - D(n - 1) coming from the left and 2 D(n) - D(n + 1)
// leaving to the right (D the second difference): where the path's curvature
// changes from count to count it goes beyond D(n). The right one is taken in
// once count n + 2 is sampled (allowedLeavingTo).
double allowedAt(const LineCircleAhead &a, long n) {
    const double *q0 = aheadJoints(a, n - 1), *q1 = aheadJoints(a, n), *q2 = aheadJoints(a, n + 1);
    const double dt = mpb.sampleTime;
    double allowed = 1e9;
    for (int j = 0; j < joints(); j++) {
        const double d1 = fmax(fabs(q1[j] - q0[j]), fabs(q2[j] - q1[j]));
        const double d2 = secondDifference(a, n, j);
        if (d1 > 1e-12) allowed = fmin(allowed, mpb.defaultJointVel.v[j] * dt / d1);
        allowed = fmin(allowed, allowedByAccel(d2, j));
        allowed = fmin(allowed, allowedByAccel(2 * d2 - secondDifference(a, n - 1, j), j));
    }
    return allowed;
}

// Count n's scale within the cubic's second derivative as it leaves count n
// toward n + 1, once n + 2 is known.
double allowedLeavingTo(const LineCircleAhead &a, long n, double allowed) {
    for (int j = 0; j < joints(); j++)
        allowed = fmin(allowed, allowedByAccel(2 * secondDifference(a, n, j) - secondDifference(a, n + 1, j), j));
    return allowed;
}

// The samples follow the segment the cycle runs: a new one (another plan or
// start) begins its own from count 0.
void aheadFollowSegment(const TRSF &preEndTrsf) {
    LineCircleAhead &a = lineCircleAhead;
    const bool sameMotion = a.sigma == mpb.ci.sigma && a.start.x == preEndTrsf.p.x && a.start.y == preEndTrsf.p.y &&
                            a.start.z == preEndTrsf.p.z;
    if (!sameMotion) {
        // A chained segment goes on from the last two samples of the one
        // before; the block's first starts where the arm stands.
        const long last = a.upTo < a.end ? a.upTo : a.end;
        if (last >= 1) {
            a.before[0] = a.pose[ring(last - 1)];
            a.before[1] = a.pose[ring(last)];
            memcpy(a.qBefore[0], a.q[ring(last - 1)], sizeof a.qBefore[0]);
            memcpy(a.qBefore[1], a.q[ring(last)], sizeof a.qBefore[1]);
        } else {
            a.before[0] = a.before[1] = preEndTrsf;
            for (int j = 0; j < 6; j++) a.qBefore[0][j] = a.qBefore[1][j] = mpb.jC.v[j];
        }
        a.sigma = mpb.ci.sigma;
        a.start = preEndTrsf.p;
        a.upTo = -1;
        // The time goes on from the segment before, its count 0 after that
        // one's last.
        a.lastTime -= a.end + 1;
    }
}

// Scale the last count sampled allows: it has no next one, so it is taken
// as standing, within each joint's speed, and the arm stops there: the last
// step into it, gone in the next cycle, within each joint's acceleration.
double allowedStanding(const LineCircleAhead &a, long k) {
    const double *q0 = aheadJoints(a, k - 1), *q1 = aheadJoints(a, k);
    const double dt = mpb.sampleTime;
    double allowed = 1e9;
    for (int j = 0; j < joints(); j++) {
        const double d1 = fabs(q1[j] - q0[j]);
        if (d1 <= 1e-12) continue;
        allowed = fmin(allowed, mpb.defaultJointVel.v[j] * dt / d1);
        allowed = fmin(allowed, kPathClockAccelShare * mpb.defaultJointAccel.v[j] * dt * dt / d1);
    }
    return allowed;
}

// Counts of the next segment, planned and joined on without a stop, that
// may be sampled before it starts: its plan's own interpolation once this
// segment's last count is taken, short of its last count, whose sample
// carries the path's end offset on to the segment after it.
long nextSegmentCounts(bool joinsNext) {
    if (!joinsNext) return 0;
    const JMC_TIMES &t = mpb.nextLinCircleTime;
    const long last = (long)ceil((t.tCrs + t.tNgt + t.tPs) * 1000) - 1;
    return last > 3 ? last - 3 : 0;
}

TRSF nextSegmentPoseAt(long c, const TRSF &from) {
    TRSF pose = from;
    kxmccomcirclelinmotionvelacc(mpb.nextlincircleblend, mpb.nextLinCircleTime, (unsigned long)c + 1,
                                 mcb.nsplineAverageTime, &pose);
    return pose;
}

// Samples up to count n: past this segment's end (once all of its counts are
// taken) on into the next segment's first beyond counts, so that what the
// counts ahead allow is known across the join and the path there is the
// next segment's own.
void sampleAheadTo(long n, long end, long beyond, const TRSF &preEndTrsf) {
    LineCircleAhead &a = lineCircleAhead;
    if (n > end + beyond) n = end + beyond;
    for (long k = a.upTo + 1; k <= n; k++) {
        const long i = ring(k);
        a.pose[i] = k <= end ? newSplinePoseAt(k, preEndTrsf)
                             : nextSegmentPoseAt(k - end - 1, a.pose[ring(end)]);
        const double *near = aheadJoints(a, k - 1);
        unsigned long config = 0;
        if (newInvKinematicsUnlogged(1, near, a.q[i], jmcTcpToFlangeInBase(a.pose[i]), &config) == 1)
            memcpy(a.q[i], near, sizeof a.q[i]);
        a.upTo = k;
        if (k >= 1) a.allowed[ring(k - 1)] = allowedAt(a, k - 1);
        if (k >= 2) a.allowed[ring(k - 2)] = allowedLeavingTo(a, k - 2, a.allowed[ring(k - 2)]);
        if (k == end + beyond || k == end) a.allowed[i] = allowedStanding(a, k);
    }
}

// Last count whose sample is known: the segment's end, or the last of the
// next segment's taken beyond it.
long knownUpTo(const LineCircleAhead &a, long end) { return a.upTo > end ? a.upTo : end; }

// The pose at count c: before the first count the last two of the motion
// before, past the last count known on along its last step.
TRSF aheadPose(const LineCircleAhead &a, long c, long end) {
    if (c < 0) return a.before[c == -1 ? 1 : 0];
    const long known = knownUpTo(a, end);
    if (c <= known || known < 1) return a.pose[ring(c <= known ? c : known)];
    const TRSF &p0 = a.pose[ring(known - 1)], &p1 = a.pose[ring(known)];
    const double k = (double)(c - known);
    TRSF out = p1;
    out.p = VECT{p1.p.x + k * (p1.p.x - p0.p.x), p1.p.y + k * (p1.p.y - p0.p.y), p1.p.z + k * (p1.p.z - p0.p.z)};
    out.n = VECT{p1.n.x + k * (p1.n.x - p0.n.x), p1.n.y + k * (p1.n.y - p0.n.y), p1.n.z + k * (p1.n.z - p0.n.z)};
    out.o = VECT{p1.o.x + k * (p1.o.x - p0.o.x), p1.o.y + k * (p1.o.y - p0.o.y), p1.o.z + k * (p1.o.z - p0.o.z)};
    return out;
}

// Largest scale at path time t from which the clock can still slow to what
// every count ahead allows: the scale falls by at most the step the path
// leaves to its ramp, s^2 = allowed^2 + 2 * step * counts.
double lineCircleScaleAhead(double t) {
    const LineCircleAhead &a = lineCircleAhead;
    const long n = (long)floor(t);
    const double dt2 = (double)mpb.sampleTime * mpb.sampleTime;
    double fastest[6] = {0, 0, 0, 0, 0, 0};
    const long first = n < 0 ? 0 : n;
    for (long c = first; c <= a.upTo; c++) {
        const double *q0 = aheadJoints(a, c - 1), *q1 = aheadJoints(a, c);
        for (int j = 0; j < joints(); j++) fastest[j] = fmax(fastest[j], fabs(q1[j] - q0[j]));
    }
    const double rampShare = kPathClockAccelShare - kAheadPathShare;
    double step = 1e9;
    for (int j = 0; j < joints(); j++)
        if (fastest[j] > 1e-12) step = fmin(step, rampShare * mpb.defaultJointAccel.v[j] * dt2 / fastest[j]);
    double scale = 1e9;
    for (long c = first; c <= a.upTo; c++) {
        // The last count sampled is taken as standing, and the arm stops on
        // the cycle that reaches it: the step before that one, begun up to a
        // count short of it, is the one the stop takes away, so its scale
        // holds from that count on.
        const double to = c == a.upTo ? c - 1 : c;
        const double counts = to - t > 0 ? to - t : 0;
        const double allowed = a.allowed[ring(c)];
        scale = fmin(scale, sqrt(allowed * allowed + 2 * step * counts));
    }
    return scale;
}

// Joint j on the cubic through the four counts around path time t, as the
// cycles sample the path between its counts.
double cubicJointAt(const LineCircleAhead &a, double t, int j) {
    const long n = (long)floor(t);
    double w[4];
    cubicWeights(t - (double)n, w);
    double q = 0;
    for (int k = 0; k < 4; k++) q += w[k] * aheadJoints(a, n - 1 + k)[j];
    return q;
}

// Whether the first cycle from a standing start at path time from, at scale
// s, keeps each joint's step within its share of the limit: all of that
// step is an acceleration from rest. A segment set out from its start
// stands at its count -1, where the one before ended (or the arm stands).
bool setOutStepWithin(const LineCircleAhead &a, double from, double s) {
    const double dt2 = (double)mpb.sampleTime * mpb.sampleTime;
    for (int j = 0; j < joints(); j++) {
        const double step = cubicJointAt(a, from + s, j) - cubicJointAt(a, from, j);
        if (fabs(step) > kPathClockSetOutShare * mpb.defaultJointAccel.v[j] * dt2) return false;
    }
    return true;
}

// The scale a segment sets out with from rest at path time from: at most s,
// lowered until its first cycle keeps each joint's limit.
double setOutScale(const LineCircleAhead &a, double from, double s) {
    for (int i = 0; i < 40 && floor(from + s) + 2 <= a.upTo && !setOutStepWithin(a, from, s); i++) s *= 0.8;
    return s;
}

// The bend ahead, or the cubic's bend over the step that led here (from a
// fraction along - back past count n to along) where that is larger: the
// next cycle's acceleration is the second difference of its set-point with
// the last two, so it takes in the bend behind as well. The cubic's bend is
// linear between counts and steps at each count by the change of the path's
// curvature there (where a corner's arc ends on a straight part, say), so
// the ends of each stretch between counts are looked at; a step back across
// more than one count is looked at from the count before n on.
double withBendBehind(const LineCircleAhead &a, long n, double along, double back, int j, double ahead) {
    const double dn = secondDifference(a, n, j);
    double bend = along - back >= 0 ? cubicSecondDerivative(dn, secondDifference(a, n + 1, j), along - back)
                                    : 2 * dn - secondDifference(a, n - 1, j);
    if (along - back < 0) {
        const double from = fmax(0.0, 1 + along - back);
        const double start = cubicSecondDerivative(secondDifference(a, n - 1, j), dn, from);
        if (fabs(start) > fabs(bend)) bend = start;
    }
    return fabs(bend) > fabs(ahead) ? bend : ahead;
}

// Joint j's second difference a fraction f past count n (f from -1 on), as
// the counts' second differences run, linearly between them.
double countsBendAt(const LineCircleAhead &a, long n, double f, int j) {
    const long k = (long)floor(f);
    const double r = f - (double)k;
    const double at = (1 - r) * secondDifference(a, n + k, j);
    return r > 0 ? at + r * secondDifference(a, n + k + 1, j) : at;
}

// The bend ahead, or the path's own bend over the cycle's steps behind and
// ahead (from a fraction along - back past count n to along + step, up to
// the last count known) where that is larger. The cycle samples the poses'
// cubic: where a joint bends by the arm's own kinematics (turning fast by
// the stretched elbow, say) more than by the poses' curve, it bends as the
// counts' second differences run, not as the joints' cubic, which past the
// middle of a count whose bend falls off bends less.
double withCountsBend(const LineCircleAhead &a, long n, double along, double back, double step, long known, int j,
                      double ahead) {
    const double from = fmax(-1.0, along - back), to = fmin((double)(known - 1 - n), along + step);
    // Linear between counts: its largest at the ends or at a count between.
    double bend = ahead;
    for (double f = from;; f = floor(f) + 1) {
        const double d = countsBendAt(a, n, f < to ? f : to, j);
        if (fabs(d) > fabs(bend)) bend = d;
        if (f >= to) return bend;
    }
}

// The four Cartesian limits times r, as a plan at the override ratio r has
// them.
JMC_LIMITS_CART scaledLimits(JMC_LIMITS_CART l, double r) {
    l.maxVel *= r;
    l.maxAcc *= r;
    l.maxVelRot *= r;
    l.maxAccRot *= r;
    return l;
}

// Scale at which the running line-circle segment goes as it would have been
// planned at the override ratio r: its limits scale with the override, its
// time does not follow it inversely (its changes of speed and the arc's
// slower speed take their share at any override).
double lineCircleRate(double r) {
    if (!(r > 1e-6)) return 0;
    const JMC_TIMES &t = mpb.finalLinCircleTime;
    const double planned = t.tCrs + t.tNgt + t.tPs;
    const Circlelin &c = mpb.lincircleblend;
    const double now = circlelinPlannedTimeAt(c, scaledLimits(c.limitsGoto, r), c.vc0 * r);
    return planned > 0 && now > 0 ? planned / now : r;
}

// The line-circle path at the clock's path time, the clock held to what the
// counts ahead allow.
TRSF lineCirclePoseOnClock(int num, const TRSF &preEndTrsf) {
    const int last = mpb.ci.sigma - mpb.endCount - 2;
    const long end = last > 0 ? last : 0;
    LineCircleAhead &a = lineCircleAhead;
    // A new block (after a stop, say) starts where the arm stands, not from
    // the samples of the one before.
    if (!jmcPathClockRunning()) {
        a.sigma = 0;
        a.upTo = -1;
        a.lastTime = a.lastStep = 0;
        a.end = -1;
    }
    // A segment goes on from the last sample of the one before,
    // at the speed it left it: its time carries on from there. A segment
    // whose next one is planned runs on into it, and so does a pause's
    // braking.
    // Setting out from where the path stands (the block's first point, the
    // arm at rest), the clock takes at once the scale the stretch ahead
    // allows: near the wrist's fold the plan's own pace may be many times
    // what a joint has, and once moving the scale could come down only in
    // small steps.
    const bool setsOut = jmcPathClockRunning() && a.standing;
    if (setsOut) {
        aheadFollowSegment(preEndTrsf);
        a.end = end;
        sampleAheadTo(a.upTo + kAheadPerCycle, end, 0, preEndTrsf);
        const double ahead = fmin(lineCircleRate(jmcPathClockOverrideRatio()), lineCircleScaleAhead(a.lastTime));
        const double allowed = setOutScale(a, a.lastTime, ahead);
        jmcPathClockNoteRate(allowed);
        jmcPathClockLowerScale(allowed);
    }
    const bool nextReady = mpb.lincircleblend.flag != 0 && nextSplineRequestReady(NEWSPLINE);
    const int join = nextReady ? PATH_CLOCK_RUNS_THROUGH : PATH_CLOCK_CHAINED;
    const double t = jmcPathClockAdvance(num, (int)end, join);
    const long n = (long)floor(t);
    // The cap counts from this segment's own samples, never from the last
    // segment's: a new segment samples no more in its first cycle than in
    // any other.
    aheadFollowSegment(preEndTrsf);
    a.end = end;
    // The next segment's samples stand only while its plan does.
    const long beyond = nextSegmentCounts(join == PATH_CLOCK_RUNS_THROUGH);
    if (a.upTo > end && (beyond == 0 || memcmp(&a.nextTime, &mpb.nextLinCircleTime, sizeof a.nextTime) != 0)) {
        a.upTo = end;
        a.allowed[ring(end)] = allowedStanding(a, end);
        // The count before was held to the next segment's samples too.
        if (end >= 1) a.allowed[ring(end - 1)] = allowedAt(a, end - 1);
    }
    a.nextTime = mpb.nextLinCircleTime;
    const long need = n + 2 > a.upTo ? n + 2 : a.upTo;
    // A cycle that set out has sampled its share ahead already.
    const long perCycle = setsOut ? 0 : kAheadPerCycle;
    const long ahead = n + 2 + kAheadCounts < need + perCycle ? n + 2 + kAheadCounts : need + perCycle;
    sampleAheadTo(ahead, end, beyond, preEndTrsf);
    // The next cycle's scale: the override, within what lies ahead.
    jmcPathClockNoteRate(fmin(lineCircleRate(jmcPathClockOverrideRatio()), lineCircleScaleAhead(t)));
    // The path's joint derivatives where it is sampled; at the last count
    // known the ones that led there, as the next segment goes on at that
    // pace. The second one is the cubic's between the counts, which the
    // cycle feels, where the count after is known.
    const long known = knownUpTo(a, end);
    const long at = n > known - 1 ? known - 1 : n;
    const double *q0 = aheadJoints(a, at - 1), *q1 = aheadJoints(a, at), *q2 = aheadJoints(a, at + 1);
    const double along = at == n ? t - (double)n : 1.0;
    double d1[6], d2[6];
    for (int i = 0; i < 6; i++) {
        d1[i] = fabs(q1[i] - q0[i]) > fabs(q2[i] - q1[i]) ? q1[i] - q0[i] : q2[i] - q1[i];
        d2[i] = q2[i] - 2 * q1[i] + q0[i];
        if (at + 2 > known) continue;
        // The cubic's second derivative steps at each count: a step (as long
        // as the last) that may pass the next count meets the one after.
        const double step = at == n ? a.lastStep : 0;
        const double after = at + 3 <= known ? secondDifference(a, at + 2, i) : 0;
        d2[i] = cubicBendOverStep(d2[i], secondDifference(a, at + 1, i), along, step, at + 3 <= known ? &after : nullptr);
        if (at == n) d2[i] = withBendBehind(a, n, along, a.lastStep, i, d2[i]);
        if (at == n) d2[i] = withCountsBend(a, n, along, a.lastStep, a.lastStep, known, i, d2[i]);
    }
    a.lastStep = t - a.lastTime;
    a.lastTime = t;
    // Standing: no joint would feel the scale dropped to 0 there (its
    // samples solved apart only by the inverse kinematics' rounding).
    a.standing = true;
    const double dt2 = (double)mpb.sampleTime * mpb.sampleTime;
    for (int i = 0; i < joints(); i++)
        a.standing = a.standing && fabs(d1[i]) < kPathClockStandingShare * mpb.defaultJointAccel.v[i] * dt2;
    jmcPathClockNotePath(d1, d2, joints());
    // Between counts on a curve through the four around the time, so that the
    // joints' acceleration has no kink at each count when the scale is small.
    TRSF four[4];
    for (int k = 0; k < 4; k++) four[k] = aheadPose(a, n - 1 + k, end);
    return cubicBetweenCounts(four, t - (double)n);
}

// Counts a B-spline window is looked at ahead of its clock: room for the
// scale's gentle descent to a bend its plan asks too much at. The stretch is
// read every few counts, a few points a cycle, in order: a bend stretches
// over many counts, and the reach jumps ahead once the next window is
// planned.
constexpr long kBSplineLookAhead = 800;
constexpr long kBSplineAheadStride = 4;
constexpr int kBSplineAheadPerCycle = 3;

struct BSplineAhead {
    double time;  // clock time last cycle, -1e9 none
    long upTo;    // last count read ahead, on the running window's counts
};
BSplineAhead bSplineAhead = {-1e9, -1};

// A later window is planned from the speed the one before ended with and
// may ask a joint near the wrist's fold for more than it has: the clock is
// told the bends ahead (past the running part, the next window's) and
// brings the pace down before them.
void noteBSplineAhead(double t, long end, bool beyond, const TRSF &preEndTrsf) {
    BSplineAhead &a = bSplineAhead;
    jmcPathClockHoldBelowPace();
    const long n = (long)floor(t);
    // The clock's time goes back only where a window hands on to the next
    // (by the last one's counts) or a block starts.
    const double pace = t - a.time > 1 && t - a.time < 1e3 ? t - a.time : 1;
    if (t < a.time - 0.5) a.upTo = t > -2 && a.time - t < 1e5 ? a.upTo - (long)floor(a.time - t + 0.5) : -1;
    a.time = t;
    // Sped up, the same stretch of cycles ahead covers more counts.
    const long stride = kBSplineAheadStride * (long)ceil(pace);
    // Past the next window's running part its points are not yet the path's.
    const double *next = mpb.nextNewSplineTime;
    long reach = beyond ? end + (long)floor((next[1] - next[0]) / mpb.sampleTime) : end;
    if (reach > n + (long)(kBSplineLookAhead * pace)) reach = n + (long)(kBSplineLookAhead * pace);
    // Once the point that asked the lowest scale is passed, the stretch is
    // read again from the clock on: the bend goes on past that point.
    if (a.upTo < n || !jmcPathClockAheadNoted()) a.upTo = n;
    for (int k = 0; k < kBSplineAheadPerCycle && a.upTo + stride <= reach - 2; k++) {
        const long at = a.upTo + stride;
        TRSF poses[3];
        for (int i = 0; i < 3; i++) poses[i] = bSplinePoseAt(at + i, end, beyond, preEndTrsf);
        double d1[6], d2[6];
        if (pathJointRates(poses, d1, d2)) jmcPathClockNoteAhead(d1, d2, joints(), (double)(at + 1));
        a.upTo = at;
    }
}

// The new-spline path sampled at the clock's path time.
TRSF newSplinePoseOnClock(int num, const TRSF &preEndTrsf) {
    if (mcb.nsplineType == 0) return lineCirclePoseOnClock(num, preEndTrsf);
    const int last = mpb.ci.sigma - mpb.endCount - 2;
    const long end = last > 0 ? last : 0;
    // A window goes on from the last count of the one before at the time the
    // clock reached there, a fraction of a count included: started at its
    // own first count, it would drop that fraction, and the set-point would
    // stand for most of a cycle at each join once a change left the clock
    // between counts.
    const bool beyond = nextBSplineWindowReady();
    const double t = jmcPathClockAdvance(num, (int)end, beyond ? PATH_CLOCK_RUNS_THROUGH : PATH_CLOCK_CHAINED);
    const long n = (long)floor(t);
    TRSF five[5];
    sampleAt(n + 3, end, beyond, preEndTrsf);
    for (int k = 0; k < 5; k++) five[k] = sampleAt(n - 1 + k, end, beyond, preEndTrsf);
    // A window's first count has none before it here: the one before goes
    // on straight from there.
    if (n - 1 < -1) {
        const TRSF &a = five[1], &b = five[2];
        five[0].p = VECT{2 * a.p.x - b.p.x, 2 * a.p.y - b.p.y, 2 * a.p.z - b.p.z};
        five[0].n = VECT{2 * a.n.x - b.n.x, 2 * a.n.y - b.n.y, 2 * a.n.z - b.n.z};
        five[0].o = VECT{2 * a.o.x - b.o.x, 2 * a.o.y - b.o.y, 2 * a.o.z - b.o.z};
    }
    // The clock's step into this cycle: the one to come is about as long.
    const double step = t - bSplineAhead.time;
    noteCubicJoints(five, t - (double)n, step > 0 && step < 4 ? step : 1);
    noteBSplineAhead(t, end, beyond, preEndTrsf);
    // Between counts on the cubic through the four around the time: on the
    // chord, below the pace each count's whole bend would fall into the one
    // cycle that crosses it.
    return cubicBetweenCounts(five, t - (double)n);
}

// The spline line or arc at count n, held at its last count.
TRSF lineArcPoseAt(long n, const TRSF &from, const TRSF &to) {
    TRSF pose = jmcLastAcceptedTcp();
    if (n > mpb.ci.count[0]) n = mpb.ci.count[0];
    if (mpb.interMode == SLIN)
        kxmcComputeCartLinAccVelPos(&pose, from, to, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    else
        kxmcComputeCartArcAccVelPos(&pose, from, arcVia(), to, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    return pose;
}

// How far a raise by the override ratio r may scale the running spline line
// or arc's speed and acceleration limits: by r, but above its own plan no
// further than its joints allow its plan at full speed (worked out at the
// first raise, as for a line move).
void lineArcRaise(double r, double *vel, double *acc) {
    *vel = r;
    *acc = r;
    if (!(r > 1)) return;
    if (mpb.curFullOverrideProbe.pending) fullOverrideJointsAllow(&mpb);
    const JMC_LIMITS_CART &l = mpb.curLimitsGoto;
    if (mpb.curJointsAllowVel > 0 && l.maxVel > 0) *vel = fmin(r, fmax(1.0, mpb.curJointsAllowVel / l.maxVel));
    if (mpb.curJointsAllowAcc > 0 && l.maxAcc > 0) *acc = fmin(r, fmax(1.0, mpb.curJointsAllowAcc / l.maxAcc));
}

// Scale at which the spline line or arc runs as it would have been planned
// with its speed limits scaled by vel and its accelerations by acc: a
// segment too short to reach its speed does not take 1/vel of its time.
double lineArcRate(double vel, double acc, const TRSF &from, const TRSF &to) {
    if (!(vel > 1e-6) || !(acc > 1e-6)) return 0;
    // The segment's plan is the same every cycle: it is re-planned only when
    // the scales or the segment change.
    static double lastVel = -1, lastAcc = -1, lastRate = 1;
    static JMC_TIMES lastPlan = {0, 0, 0};
    const JMC_TIMES &plan = mpb.finalTrjTime;
    if (vel == lastVel && acc == lastAcc && plan.tPs == lastPlan.tPs && plan.tCrs == lastPlan.tCrs &&
        plan.tNgt == lastPlan.tNgt)
        return lastRate;
    JMC_LIMITS_CART l = mpb.curLimitsGoto;
    l.maxVel *= vel;
    l.maxVelRot *= vel;
    l.maxAcc *= acc;
    l.maxAccRot *= acc;
    JMC_TIMES t;
    JMC_ACC_CART unused;
    const int failed = mpb.interMode == SLIN ? kxmcComputeCartLinMotion(&t, &unused, from, to, l)
                                             : kxmcComputeCartArcMotion(&t, &unused, from, arcVia(), to, mpb.arcOpt, l);
    const double planned = plan.tPs + plan.tCrs + plan.tNgt, now = t.tPs + t.tCrs + t.tNgt;
    lastVel = vel;
    lastAcc = acc;
    lastPlan = plan;
    lastRate = failed == 0 && planned > 0 && now > 0 ? planned / now : vel;
    // This is the rate of the segment's way at its speed: its phases of
    // speeding up and braking are held within sqrt(acc) by lineArcScaleAt.
    return lastRate;
}

// Largest change of the clock's scale per cycle the spline line or arc is
// braked with ahead of its own braking: half of what the joints allow at
// the path's present speed.
double lineArcScaleStep(const TRSF *poses) {
    double q[2][6];
    for (int k = 0; k < 2; k++) {
        unsigned long config = 0;
        if (newInvKinematicsUnlogged(1, mpb.jC.v, q[k], jmcTcpToFlangeInBase(poses[k]), &config) == 1) return 0;
    }
    const double dt2 = (double)mpb.sampleTime * mpb.sampleTime;
    double step = 1e9;
    for (int i = 0; i < joints(); i++) {
        const double d = fabs(q[1][i] - q[0][i]);
        if (d > 1e-12 && 0.45 * mpb.defaultJointAccel.v[i] * dt2 / d < step) step = 0.45 * mpb.defaultJointAccel.v[i] * dt2 / d;
    }
    return step;
}

// Scale the spline line or arc may run at by path time t (counts). The
// segment speeds up from rest and brakes to rest: its path time scaled by k
// scales its acceleration by k squared, so in those phases k stays within
// sqrt(acc) of the scale acc its accelerations may take; on the way at its
// speed it may take the full rate, and slows to sqrt(acc) before its
// braking begins.
double lineArcScaleAt(double t, double acc, double rate, double step) {
    const double phase = sqrt(acc > 0 ? acc : 0);
    if (rate <= phase) return rate;
    const JMC_TIMES &plan = mpb.finalTrjTime;
    const double dt = mpb.sampleTime;
    const double cruiseFrom = plan.tPs / dt, brakeFrom = (plan.tPs + plan.tCrs) / dt;
    if (t < cruiseFrom || t >= brakeFrom) return phase;
    const double ahead = sqrt(phase * phase + 2 * step * (brakeFrom - t));
    return ahead < rate ? ahead : rate;
}

// The spline line or arc sampled at the clock's path time.
TRSF lineArcPoseOnClock(int num) {
    TRSF from, to;
    getMotionPreEndTrsfEndTrsf(&from, &to);
    static double lastTime = 0, lastStep = 0;  // where the clock left the path
    double vel = 1, acc = 1;
    lineArcRaise(jmcPathClockOverrideRatio(), &vel, &acc);
    jmcPathClockNoteRate(lineArcScaleAt(lastTime, acc, lineArcRate(vel, acc, from, to), lastStep));
    const int last = mpb.ci.sigma - mpb.endCount - 2 > 0 ? mpb.ci.sigma - mpb.endCount - 2 : 0;
    const double t = jmcPathClockAdvance(num, last, PATH_CLOCK_OWN_COUNT);
    const long n = (long)floor(t);
    // Counts n - 1 .. n + 3; the segment sets out from rest, so before its
    // first count it goes on straight back from there.
    TRSF five[5];
    for (int k = n > 0 ? 0 : 1; k < 5; k++) five[k] = lineArcPoseAt(n - 1 + k, from, to);
    if (n <= 0) {
        const TRSF &a = five[1], &b = five[2];
        five[0].p = VECT{2 * a.p.x - b.p.x, 2 * a.p.y - b.p.y, 2 * a.p.z - b.p.z};
        five[0].n = VECT{2 * a.n.x - b.n.x, 2 * a.n.y - b.n.y, 2 * a.n.z - b.n.z};
        five[0].o = VECT{2 * a.o.x - b.o.x, 2 * a.o.y - b.o.y, 2 * a.o.z - b.o.z};
    }
    const double step = t - lastTime;
    noteCubicJoints(five, t - (double)n, step > 0 && step < 4 ? step : 1);
    lastTime = t;
    lastStep = lineArcScaleStep(five + 1);
    // Between counts on the cubic through the four around the time: on the
    // chord, a clock slowed below the plan's pace would put each count's
    // whole bend into the one cycle that crosses it.
    return t - (double)n > 0 ? cubicBetweenCounts(five, t - (double)n) : five[1];
}

int cartesianSplineCycle(int num) {
    TRSF curTrsf = jmcLastAcceptedTcp();
    const bool lineOrArc = mpb.interMode == SLIN || mpb.interMode == SARC;
    if (lineOrArc && jmcPathClockServes(SharedLoad(mpb.mpbType), mpb.interMode)) {
        curTrsf = lineArcPoseOnClock(num);
    } else if (jmcPathClockServes(SharedLoad(mpb.mpbType), mpb.interMode)) {
        TRSF preEndTrsf, endTrsf;
        getMotionPreEndTrsfEndTrsf(&preEndTrsf, &endTrsf);
        curTrsf = newSplinePoseOnClock(num, preEndTrsf);
        flyOutputs();
    } else if (mpb.ci.count[0] >= num) {
        TRSF preEndTrsf, endTrsf;
        getMotionPreEndTrsfEndTrsf(&preEndTrsf, &endTrsf);
        if (mpb.interMode == SLIN) {
            kxmcComputeCartLinAccVelPos(&curTrsf, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, num);
        } else if (mpb.interMode == SARC) {
            kxmcComputeCartArcAccVelPos(&curTrsf, preEndTrsf, arcVia(), endTrsf, mpb.arcOpt, mpb.finalTrjTime,
                                        mpb.finalTrjAcc, num);
        } else if (mcb.nsplineType == 0) {
            curTrsf = newSplinePoseAt(num, preEndTrsf);
            flyOutputs();
        }
    }
    weldTrackSpeedCalculate(curTrsf.p.x, curTrsf.p.y, curTrsf.p.z, &mpb.weldTrackSpeed);
    curTrsf = jmcConstForce(jmcTcpToFlangeInBase(curTrsf));
    double vLast[6];
    if (!solveFlangeJoints(curTrsf, vLast)) return -1;
    if (checkForLinArcJointCmdOver() == -1) return -1;
    SharedStoreFrame(mpb.tC, curTrsf);
    return 0;
}

SEARCH_FORCESENSOR_DATA measuredForce() {
    const FORCESENSOR_DATA &f = mpb.forceRCS;
    return SEARCH_FORCESENSOR_DATA{f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
}

int seamReplayCycle(int num, TRSF *curTrsf) {
    WELD_TRACK_CONTROL &w = mcb.weldTrackControl;
    WELD_CONTROL &weld = mcb.weldControl;
    if (weld.weldRecord != 3) return 0;
    if (w.getCmdFlag == 0) {
        if (jmcWtqGetAtHead(&w.wr) < 0) {
            Write_Log(LOG_ERR, "wtq empty");
            return -1;
        }
        if (fabs(weld.posSensorRecordSpeed) < 1e-6) weld.posSensorRecordSpeed = 100.0;
        const int newPeriod = (int)((weld.laserSensorPeriod * 100) / weld.posSensorRecordSpeed);
        // A step lasts at least one cycle: a sensor period short against the
        // record speed would otherwise divide by zero.
        w.totalCount = newPeriod < 1 ? 1 : newPeriod;
        w.getCmdFlag = 1;
        w.weldTrackCount = 0;
        if (num == 0) {
            w.lastTrsf = w.wr.weldGoalPos;
            Write_Log(LOG_DEBUG, "mcb.weldTrackControl.lastTrsf:%f %f %f", w.lastTrsf.p.x, w.lastTrsf.p.y,
                      w.lastTrsf.p.z);
        }
    }
    if (w.getCmdFlag == 1) {
        w.weldTrackCount += 1;
        weldTrackInterpolation(w.lastTrsf, w.wr.weldGoalPos, w.weldTrackCount, w.totalCount, curTrsf);
        if (w.weldTrackCount >= w.totalCount) {
            w.getCmdFlag = 0;
            w.weldTrackCount = 0;
            w.lastTrsf = *curTrsf;
        }
    }
    return 0;
}

}  // namespace

bool jmcJointSplinePointBrakedToRest(void) {
    const uint64_t seq = moveLedgerRunningNumber();
    return seq != 0 && seq == brakedPoint;
}

int jmcSplineMotionCycle(int num) {
    // A paused path brakes along itself until its clock stands.
    if (SharedLoad(mcb.stopReq) != 0 || (mpb.cycle == 0 && !jmcPathClockBraking())) {
        // A block that has ended leaves no clock for the next one.
        if (mpb.cycle == 0 && SharedLoad(mpb.state) != TGEN_PAUSE) {
            jmcPathClockReset();
            lineCircleAhead.sigma = 0;
            lineCircleAhead.upTo = -1;
        }
        return 0;
    }
    switch (mpb.interMode) {
        case SPTP: case JSPLINEPOINT:
            return jointSplineCycle(num);
        case SLIN: case SARC: case NEWSPLINE:
            return cartesianSplineCycle(num);
        default:
            return 0;
    }
}

int jmcSpecialMotionCycle(int num, long blendTime, TRSF *curTrsf) {
    TRSF preEndTrsf = *curTrsf, endTrsf = *curTrsf;
    const int mode = mpb.interMode;
    if (mode != LASERRECORD && mode != CARTTRAJECTORY) getMotionPreEndTrsfEndTrsf(&preEndTrsf, &endTrsf);
    const JMC_TIMES &t = mpb.finalTrjTime;
    switch (mode) {
        case LASERRECORD:
            return seamReplayCycle(num, curTrsf);
        case SPIRALSEARCH:
            kxmcSpiralSearchvelacc(t, measuredForce(), mpb.spiralSearchPara, preEndTrsf, (unsigned long)blendTime,
                                   curTrsf, &mpb.spiralSearchFlag);
            break;
        case ROTINSERT:
            kxmcRotationalInsertionvelacc(t, mpb.rpyRef, measuredForce(), mpb.rotInsertPara, preEndTrsf,
                                          (int)blendTime, curTrsf, &mpb.rotInsertFlag);
            break;
        case LININSERT:
            kxmcLinearInsertionvelacc(t, measuredForce(), mpb.linInsertPara, preEndTrsf, (int)blendTime, curTrsf,
                                      &mpb.linInsertFlag);
            break;
        case FINDSURFACE:
            kxmcFindSurfacevelacc(t, measuredForce(), mpb.findSurfacePara, preEndTrsf, (int)blendTime, curTrsf,
                                  &mpb.findSurfaceFlag, &mpb.findSurfaceCenter);
            break;
        case CARTESIANDMP:
            kxmcDMPmotionvelacc(mpb.dmpRatio, t, endTrsf, preEndTrsf, (unsigned long)blendTime, curTrsf);
            break;
        case CARTSSCIRCLE: {
            uint8_t xConfig = 0, xValue = 0, yConfig = 0, yValue = 0;
            jmcGetLaserDetectXState(&xConfig, &xValue);
            jmcGetLaserDetectYState(&yConfig, &yValue);
            const int sign = (xConfig == 1 && yConfig == 1 && (xValue == 1 || yValue == 1)) ? 1 : 0;
            kxmctcpcirclemotionaccvel(mpb.sscircleRadius, mpb.sscircleAngvel, sign, (unsigned long)blendTime,
                                      preEndTrsf, curTrsf);
            break;
        }
        case CARTDISCRETEP:
            discretePMotionComputeAccVelPos(preEndTrsf, endTrsf, t, mpb.finalTrjAcc, (int)blendTime, curTrsf);
            break;
        case CARTTRAJECTORY:
            kxmcLookAheadTrajInterp((unsigned long)blendTime, curTrsf, &mpb.lookAheadDoneFlag);
            break;
        default:
            break;
    }
    return 0;
}

long jmcLineCircleSampledUpTo(void) { return lineCircleAhead.upTo; }

TRSF jmcPathBlendPoses(const TRSF &a, const TRSF &b, double f) { return blendPoses(a, b, f); }

TRSF jmcPathCubicBetweenCounts(const TRSF *four, double f) { return cubicBetweenCounts(four, f); }

bool jmcPathJointRates(const TRSF *poses, double *perCount, double *perCount2) {
    return pathJointRates(poses, perCount, perCount2);
}
