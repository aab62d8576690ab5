// Main window of a linear motion: samples the planned line and runs the
// look-ahead, reduced-speed, speed-change, weld, focus-tracing, FIR and
// smoothing services around it.

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/iofault/jmcmotionfly.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/online/jmconlinequeue.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldtrack.h"

namespace {

// Orientation profile of the running unblended segment, planned in its first
// cycle.
struct OrientationProfile {
    VECT rotAxis;
    double sitaOri;  // degrees
    double velOri;  // degrees/s
    double accOri;  // degrees/s^2, accelerating
    double dccOri;  // degrees/s^2, decelerating
};
OrientationProfile orientation;
SPEED_OVERRIDE_MEMORY linOverride;

// The running line or arc follows a FIR profile (planned in its first
// cycle); the command thread reads it to refuse a speed change.
uint8_t firProfileRuns = 0;

OrientationProfile orientationProfileOf(const TRSF &start, const TRSF &end, const JMC_TIMES &t) {
    OrientationProfile o;
    calRotAxisSita(start, end, &o.sitaOri, &o.rotAxis);
    if (t.tPs < 0.000001) {
        o.velOri = 0;
        o.accOri = 0;
        o.dccOri = 0;
        return o;
    }
    // Cruise speed that covers the angle over the whole trapezoid, including
    // a deceleration phase of its own length tNgt.
    o.velOri = o.sitaOri / (t.tPs / 2 + t.tCrs + t.tNgt / 2);
    o.accOri = o.velOri / t.tPs;
    o.dccOri = t.tNgt > 0.000001 ? o.velOri / t.tNgt : 0;
    return o;
}

double orientationAngle(const OrientationProfile &o, double t, const JMC_TIMES &times) {
    const double a = o.accOri, v = o.velOri;
    const double t1 = times.tPs, t2 = times.tCrs;
    double theta;
    if (t <= t1) {
        theta = a * t * t / 2;
    } else if (t <= t1 + t2) {
        theta = a * t1 * t1 / 2 + v * (t - t1);
    } else {
        double u = t - t1 - t2;
        if (u > times.tNgt) u = times.tNgt;
        theta = a * t1 * t1 / 2 + v * t2 + v * u - o.dccOri * u * u / 2;
    }
    if (o.sitaOri >= 0 && theta > o.sitaOri) theta = o.sitaOri;
    return theta;
}

// Shortest way a line is taken to go; a shorter one turns in place.
constexpr double kLeastLength = 1e-6;  // mm

double lineLength(const TRSF &start, const TRSF &end) {
    const double dx = end.p.x - start.p.x, dy = end.p.y - start.p.y, dz = end.p.z - start.p.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// Angle the line's plan has turned the tool by at count n.
double planTurnAt(const TRSF &start, const TRSF &end, long n) {
    TRSF sample = start;
    if (n > 0) kxmcComputeCartLinAccVelPos(&sample, start, end, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    double angle = 0;
    VECT axis;
    calRotAxisSita(start, sample, &angle, &axis);
    return angle;
}

// Angle the unblended line has turned by when its position, sampled at
// blendTime, stands at pose: the share of the turn is the share of the way
// gone, so that the tool's path is the same at every speed (a turn timed
// apart from the way would meet the way at other points at another speed).
// A turn in place planned as one turns as its plan does, on the goal at the
// plan's last count (a profile of its own fell short of it there, and
// stopped the wrist in one cycle); other turns in place keep their own.
double turnedAt(const OrientationProfile &o, const TRSF &start, const TRSF &end, const TRSF &pose, long blendTime) {
    const VECT way = {end.p.x - start.p.x, end.p.y - start.p.y, end.p.z - start.p.z};
    const double length = lineLength(start, end);
    if (length < kLeastLength) {
        const JMC_ACC_CART &plan = mpb.finalTrjAcc;
        if (plan.planned == 1 && plan.pathLength < kLeastLength && plan.rotAngle > 0)
            return planTurnAt(start, end, blendTime);
        return orientationAngle(o, blendTime / 1000.0, mpb.finalTrjTime);
    }
    const double gone = ((pose.p.x - start.p.x) * way.x + (pose.p.y - start.p.y) * way.y +
                         (pose.p.z - start.p.z) * way.z) / (length * length);
    return o.sitaOri * fmin(1.0, fmax(0.0, gone));
}

void applyOrientation(const OrientationProfile &o, const TRSF &start, double thetaDeg, TRSF *curTrsf) {
    ROTRSF startRot = {start.n, start.o, start.a};
    ROTRSF turn;
    rotAxisFSita(o.rotAxis.x, o.rotAxis.y, o.rotAxis.z, thetaDeg * M_PI / 180.0, &turn);
    ROTRSF rot;
    multRotrsf(&rot, &startRot, &turn);
    curTrsf->n = rot.n;
    curTrsf->o = rot.o;
    curTrsf->a = rot.a;
}

// The unblended line's planned pose at profile index n, the tool turned in
// step with its way.
TRSF linePoseAt(const TRSF &start, const TRSF &end, long n) {
    TRSF pose = start;
    if (n > 0) kxmcComputeCartLinAccVelPos(&pose, start, end, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    applyOrientation(orientation, start, turnedAt(orientation, start, end, pose, n), &pose);
    return pose;
}

// A change of the override during an unblended line no other engine
// re-times puts the line on the path clock: stepping its position apart
// from the plan's count left the orientation, which turns with the count,
// to catch up in jumps. True when the line runs on the clock.
bool lineTakesClock(const TRSF &start, const TRSF &end, int num, SPEED_OVERRIDE_MEMORY *memory, bool *taken) {
    *taken = false;
    if (jmcPathClockServes(MotionCmd, CARTESIANLIN)) return true;
    if (num == 0) return false;
    // The change a resume raised for this line is the engine's; it is taken
    // in the line's next cycle, whatever else keeps the line off the clock.
    // The engine paces the tool along its way: a line that only turns the
    // tool has none, and takes the change on the clock.
    if (slowDownPauseChangeForEngine() && lineLength(start, end) >= kTurnOnlyLength) return false;
    if (SharedLoad(firProfileRuns) || SharedLoad(mpb.mpbType) != MotionCmd) return false;
    if (mpb.ci.blend[0] > 0 || mpb.ci.blend_0[0] > 0) return false;
    if (mcb.reduceMode1Flag != 0 || mcb.reduceMode2Flag != 0) return false;
    for (uint8_t state : {mcb.speedChangeRefreshFlagC, mcb.speedChangeRefreshFlagR1C, mcb.speedChangeRefreshFlagR2C})
        if (state != 0 && state != 4) return false;  // a re-timing under way keeps its engine
    double target = 0;
    uint8_t *changeFlag = nullptr;
    float newScale = 0, oldScale = 0;
    if (jmcOverrideTargetSpeed(mpb.curLimitsGoto.maxVel, memory, &target, &changeFlag, &newScale, &oldScale) != 0)
        return false;
    if (SharedLoad(*changeFlag) != 1 || fabsf(oldScale) < 0.000001f) return false;
    jmcOverrideRemember(memory, newScale, oldScale);
    // The queued moves and the request flag are served after the cycle, as
    // for every path on the clock.
    jmcPathClockTakeLine(num, oldScale);
    *taken = true;
    return true;
}

// The tool's way over one count and its second difference at three poses a
// count apart (mm).
void toolRates(const TRSF *poses, double *perCount, double *perCount2) {
    const VECT d1 = {poses[1].p.x - poses[0].p.x, poses[1].p.y - poses[0].p.y, poses[1].p.z - poses[0].p.z};
    const VECT d2 = {poses[2].p.x - 2 * poses[1].p.x + poses[0].p.x, poses[2].p.y - 2 * poses[1].p.y + poses[0].p.y,
                     poses[2].p.z - 2 * poses[1].p.z + poses[0].p.z};
    *perCount = sqrt(d1.x * d1.x + d1.y * d1.y + d1.z * d1.z);
    *perCount2 = sqrt(d2.x * d2.x + d2.y * d2.y + d2.z * d2.z);
}

// The line's poses at the three counts from n on (none past last), their
// joint rates and the tool's handed to the clock with what the line's plan
// at full speed allows its tool.
void noteLineRates(const TRSF &start, const TRSF &end, long n, int last, long offset, TRSF *poses) {
    for (int k = 0; k < 3; k++) poses[k] = linePoseAt(start, end, (n + k < last ? n + k : last) + offset);
    double d1[6] = {0, 0, 0, 0, 0, 0}, d2[6] = {0, 0, 0, 0, 0, 0};
    if (jmcPathJointRates(poses, d1, d2)) jmcPathClockNotePath(d1, d2, mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6);
    double tool = 0, tool2 = 0;
    toolRates(poses, &tool, &tool2);
    // The plan at full speed may cruise below its allowed speed (a turn of
    // the tool holds it): the tool keeps to that cruise. A line planned at
    // full speed is its own.
    const FULL_OVERRIDE_PROBE &k = mpb.curFullOverrideProbe;
    const double cruise = k.fullCruise > 0 ? k.fullCruise : mpb.finalTrjAcc.aCrs;
    const double allowVel = cruise > 0 ? fmin(mpb.curJointsAllowVel, cruise) : mpb.curJointsAllowVel;
    const double dt = mpb.sampleTime;
    jmcPathClockNoteTool(tool, tool2, allowVel * dt, mpb.curJointsAllowAcc * dt * dt);
}

// How far a line raised on the clock looks ahead, in counts of its plan:
// near a turn of the wrist its joints' rates grow fast, and a scale above
// the plan's pace must be on its way down before it gets there.
constexpr long kLineLookAhead = 400;

// The joint rates a stretch ahead of count n, handed to the clock.
void noteLineAhead(const TRSF &start, const TRSF &end, long n, int last, long offset) {
    const long ahead = n + kLineLookAhead < last ? n + kLineLookAhead : last;
    TRSF poses[3];
    for (int k = 0; k < 3; k++) poses[k] = linePoseAt(start, end, (ahead + k < last ? ahead + k : last) + offset);
    double d1[6], d2[6];
    if (jmcPathJointRates(poses, d1, d2)) jmcPathClockNoteAhead(d1, d2, mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6, ahead);
}

// Share of each joint's acceleration limit the line's braking may take once
// sped up by the clock.
constexpr double kBrakeShare = 0.8;

// Scale the line's braking may run at: its joints' deceleration a quarter,
// half and three quarters into it, sped up by the square of the scale,
// within their limits; the braking of a line planned at a low speed need
// not keep its slow pace.
double lineBrakeScale(const TRSF &start, const TRSF &end, int last, long offset) {
    const JMC_TIMES &plan = mpb.finalTrjTime;
    const double dt = mpb.sampleTime;
    double scale = 1e9;
    for (double share : {0.25, 0.5, 0.75}) {
        const long k = (long)((plan.tPs + plan.tCrs + share * plan.tNgt) / dt);
        TRSF poses[3];
        for (int i = 0; i < 3; i++) poses[i] = linePoseAt(start, end, k + i < last + offset ? k + i : last + offset);
        double d1[6], d2[6];
        if (!jmcPathJointRates(poses, d1, d2)) return 1;
        for (int j = 0; j < (mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6); j++) {
            if (fabs(d2[j]) < 1e-15) continue;
            scale = fmin(scale, sqrt(kBrakeShare * mpb.defaultJointAccel.v[j] * dt * dt / fabs(d2[j])));
        }
        // Nor does the tool brake harder than the line's plan at full speed.
        double tool = 0, tool2 = 0;
        toolRates(poses, &tool, &tool2);
        if (tool2 > 1e-15 && mpb.curJointsAllowAcc > 0)
            scale = fmin(scale, sqrt(kBrakeShare * mpb.curJointsAllowAcc * dt * dt / tool2));
    }
    return scale > 1 && scale < 1e9 ? scale : 1;
}

// The line on the clock: position and orientation sampled at the clock's
// time; the clock's count goes back into the cycle's indexes.
void lineOnClock(const TRSF &start, const TRSF &end, bool taken, int *num, long *blendTime, TRSF *curTrsf) {
    const long offset = *blendTime - *num;
    const int last = SharedLoad(mpb.ci.count[0]) > 0 ? SharedLoad(mpb.ci.count[0]) : 0;
    TRSF poses[3];
    // A line planned below full speed learns what its plan at full speed
    // allows its tool at its first raise; its braking's scale follows.
    const bool firstRaise = mpb.curFullOverrideProbe.pending && jmcPathClockOverrideRatio() > 1;
    if (firstRaise) fullOverrideJointsAllow(&mpb);
    if (firstRaise && !taken) jmcPathClockNoteBrakeScale(lineBrakeScale(start, end, last, offset));
    // The clock's first step is bounded by the rates where the line stands.
    if (taken) {
        noteLineRates(start, end, *num, last, offset, poses);
        jmcPathClockNoteBrakeScale(lineBrakeScale(start, end, last, offset));
    }
    const double t = jmcPathClockAdvance(*num, last, PATH_CLOCK_OWN_COUNT);
    const JMC_TIMES &plan = mpb.finalTrjTime;
    jmcPathClockNoteBrakeAt((plan.tPs + plan.tCrs) / mpb.sampleTime - (double)offset);
    const long n = (long)floor(t);
    noteLineRates(start, end, n, last, offset, poses);
    if (jmcPathClockOverrideRatio() > 1) noteLineAhead(start, end, n, last, offset);
    // Between two counts the position follows the parabola through the
    // next three: a straight blend would put the plan's whole change of
    // speed into the cycle that passes a count. The tool turns with it.
    const double f = t - (double)n;
    const double w0 = (1 - f) * (2 - f) / 2, w1 = f * (2 - f), w2 = f * (f - 1) / 2;
    TRSF pose = jmcPathBlendPoses(poses[0], poses[1], f);
    pose.p.x = w0 * poses[0].p.x + w1 * poses[1].p.x + w2 * poses[2].p.x;
    pose.p.y = w0 * poses[0].p.y + w1 * poses[1].p.y + w2 * poses[2].p.y;
    pose.p.z = w0 * poses[0].p.z + w1 * poses[1].p.z + w2 * poses[2].p.z;
    if (lineLength(start, end) >= kLeastLength)
        applyOrientation(orientation, start, turnedAt(orientation, start, end, pose, n + offset), &pose);
    *curTrsf = pose;
    *num = SharedLoad(mpb.ci.c);
    *blendTime = *num + offset;
}

// The line's moving-average planner takes no via pose.
int firLinePlan(TRSF start, TRSF, TRSF end, float *maxVel, unsigned long *total) {
    return kxmcFIRCarteLinPlanning(start, end, maxVel, total);
}

}  // namespace

void jmcLinProfileOrientation(TRSF start, TRSF end, long blendTime, TRSF *pose) {
    const OrientationProfile o = orientationProfileOf(start, end, mpb.finalTrjTime);
    applyOrientation(o, start, turnedAt(o, start, end, *pose, blendTime), pose);
}

void jmcCartSingularAvoid(long blendTime, TRSF *curTrsf) {
    if (mcb.strangeProtectFlag != 1 || mpb.strangeProtectPara.strangeProtectCtl != 2 || mcb.strangeProtectMode != 1.0f)
        return;
    TRSF avoided = *curTrsf;
    kxmcDescQuatSingularAvoid((unsigned long)blendTime, *curTrsf, mcb.strangeMinShoulderPos, mcb.strangeMinElbowPos,
                              mcb.strangeMinWristPos, &avoided);
    *curTrsf = avoided;
}

void jmcCartSpeedChange(int num, SPEED_OVERRIDE_MEMORY *memory, TRSF start, TRSF middle, TRSF end, TRSF *curTrsf) {
    // The FIR profile is planned whole in the first cycle and replaces the
    // pose of every cycle: a re-timing of the ordinary profile under it would
    // move the cycle counter the FIR samples by and end the move short. A
    // FIR move keeps its speed; the first cycle, before the profile is known,
    // leaves a request for the next.
    if (num == 0 || SharedLoad(firProfileRuns)) {
        if (num == 0) onlineOverrideEngineRan();
        return;
    }
    double target = 0;
    uint8_t *changeFlag = nullptr;
    float newScale = 0, oldScale = 0;
    if (jmcOverrideTargetSpeed(mpb.curLimitsGoto.maxVel, memory, &target, &changeFlag, &newScale, &oldScale) != 0)
        return;
    {
        const TRSF set = *curTrsf;
        speedChangeMotionCart(target, start, middle, end, set, curTrsf, changeFlag);
    }
    jmcOverrideRemember(memory, newScale, oldScale);
}

int jmcCartFocusTrace(TRSF *curTrsf) {
    if (mcb.focusCtl != 1) return 0;
    TRSF traced = *curTrsf;
    const int ret = kxmcAutoFocusTraceBlock(mpb.focusPointXYZ, mpb.focusInputPara, &mpb.focusCtlPara, *curTrsf, &traced);
    if (ret == 0) *curTrsf = traced;
    if (ret == -1) {
        SharedStore(mcb.cmdPointError, kxCtlFocusPlanError);
        Write_Log(LOG_ERR, "kxmcAutoFocusTraceBlock ret %d", ret);
        return -1;
    }
    return 0;
}

bool jmcCartFirProfileRuns(void) { return SharedLoad(firProfileRuns) != 0; }

int jmcCartFirStep(int num, TRSF start, TRSF middle, TRSF end, CART_FIR_PLAN plan, const char *planName,
                   CART_FIR_SAMPLE sample, const char *sampleName, int errorWord, TRSF *curTrsf) {
    if (num == 0) {
        float maxVel[2] = {(float)mpb.curLimitsGoto.maxVel, (float)mpb.curLimitsGoto.maxVelRot};
        unsigned long total = 0;
        const int firRet = plan(start, middle, end, maxVel, &total);
        SharedStore(firProfileRuns, firRet == 0 ? 1 : 0);
        if (firRet == -1) {
            SharedStore(mcb.cmdPointError, errorWord);
            Write_Log(LOG_ERR, "%s ret %d", planName, firRet);
            return -1;
        }
        if (firRet == 0) {
            // The moving-average profile replaces the planned one, unblended.
            SharedStore(mpb.ci.count[0], (int)total);
            mpb.ci.sigma = (int)total;
            SharedStore(mpb.ci.c, 0);
            mpb.trjTime = mpb.finalTrjTime;
            mpb.trjAcc = mpb.finalTrjAcc;
            SharedStore(mpb.ci.blend[0], 0);
            memset(&mpb.tfBlendPar, 0, sizeof(mpb.tfBlendPar));
        }
    }
    const int ret = sample(num, curTrsf);
    if (ret == -1) {
        SharedStore(mcb.cmdPointError, errorWord);
        Write_Log(LOG_ERR, "%s ret %d", sampleName, ret);
        return -1;
    }
    return 0;
}

int jmcOverrideTargetSpeed(double maxVel, SPEED_OVERRIDE_MEMORY *memory, double *target, uint8_t **changeFlag,
                           float *newScale, float *oldScale) {
    MODE_OVERRIDE_CHANGE c;
    if (!jmcModeOverrideChange(&c)) return -1;
    *newScale = c.scale;
    *oldScale = c.last;
    *changeFlag = jmcModeOverrideEngineFlag(&c);
    const float remembered = c.flag == &mcb.speedAutoChangeFlag ? memory->zeroSpeedAutoLast : memory->zeroSpeedManualLast;
    if (fabsf(*oldScale) < 0.000001f) *oldScale = remembered;
    // An override at 0 since start-up leaves nothing to scale from: keep the
    // planned speed rather than divide by zero.
    *target = fabsf(*oldScale) < 0.000001f ? maxVel : maxVel * *newScale / *oldScale;
    return 0;
}

void jmcOverrideRemember(SPEED_OVERRIDE_MEMORY *memory, float newScale, float oldScale) {
    if (fabsf(newScale) < 0.000001f && fabsf(oldScale) > 0.000001f) {
        if (SharedLoad(mcb.mode) == 0)
            memory->zeroSpeedAutoLast = oldScale;
        else
            memory->zeroSpeedManualLast = oldScale;
    }
}

int jmcLinMotionCycle(int *num, long *blendTime, TRSF *curTrsf, TRSF *weaveSimCurTrsf) {
    TRSF preEndTrsf, endTrsf;
    getMotionPreEndTrsfEndTrsf(&preEndTrsf, &endTrsf);
    mpb.originGoalPos = mpb.goalPos;
    weldTrackInit(preEndTrsf, endTrsf, *num);

    const WELD_CONTROL &weld = mcb.weldControl;
    if (weld.weaveStart == 1 && weld.weldTrack == 1) {
        // Nothing defines a pose for woven seam tracking: hold the set-point.
        return 0;
    }
    if (weld.weaveStart == 0 && weld.weldTrack == 1) {
        return jmcLinSeamApproachCycle(preEndTrsf, endTrsf, *blendTime, curTrsf);
    }
    const CONVEYOR_PARA &conveyor = mcb.conveyorPara;
    if (conveyor.conveyorTrack == 1 || (conveyor.conveyorTrack == 2 && conveyor.followType == 1)) {
        return jmcLinConveyorCycle(preEndTrsf, endTrsf, *blendTime, curTrsf);
    }

    jmcJointOverSpeedStrategyProcess(preEndTrsf, endTrsf, num, blendTime);
    int sampleIndex = (int)*blendTime;
    jmcStrangeProtectSimProcess(mpb.interMode, preEndTrsf, preEndTrsf, endTrsf, num, &sampleIndex);
    *blendTime = sampleIndex;

    // A new line leaves the clock the one before it ran on.
    if (*num == 0) jmcPathClockReset();
    bool taken = false;
    const bool clocked = lineTakesClock(preEndTrsf, endTrsf, *num, &linOverride, &taken);
    if (clocked) {
        lineOnClock(preEndTrsf, endTrsf, taken, num, blendTime, curTrsf);
    } else {
        kxmcComputeCartLinAccVelPos(curTrsf, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, *blendTime);
    }

    if (!clocked && mpb.ci.blend[0] <= 0 && mpb.ci.blend_0[0] <= 0) {
        if (*blendTime == 0) *curTrsf = preEndTrsf;
        if (*num == 0) orientation = orientationProfileOf(preEndTrsf, endTrsf, mpb.finalTrjTime);
        const double theta = turnedAt(orientation, preEndTrsf, endTrsf, *curTrsf, *blendTime);
        applyOrientation(orientation, preEndTrsf, theta, curTrsf);
    }

    jmcCartSingularAvoid(*blendTime, curTrsf);
    {
        const TRSF set = *curTrsf;
        reduceModeMotionCart(preEndTrsf, preEndTrsf, endTrsf, set, curTrsf);
    }
    if (!clocked) jmcCartSpeedChange(*num, &linOverride, preEndTrsf, preEndTrsf, endTrsf, curTrsf);
    jmcLinWeldModifiers(preEndTrsf, endTrsf, *num, *blendTime, curTrsf, weaveSimCurTrsf);
    if (jmcCartFocusTrace(curTrsf) == -1) return -1;
    if (jmcCartFirStep(*num, preEndTrsf, preEndTrsf, endTrsf, firLinePlan, "kxmcFIRCarteLinPlanning",
                       kxmcFIRCarteLinInterpolation, "kxmcFIRCarteLinInterpolation", kxCtlLinCmdPointError,
                       curTrsf) == -1)
        return -1;

    double unusedJoints[6] = {0, 0, 0, 0, 0, 0};
    if (jmcAccSmoothProcess(mpb.interMode, preEndTrsf, preEndTrsf, endTrsf, *num, unusedJoints, curTrsf) == -1)
        SharedStore(mcb.ioError, kxCtlIOVALUEError);

    motionFlyDOProcess(preEndTrsf);
    motionFlyDOOnceProcess(mpb.finalTrjTime);
    motionFlyAOProcess();
    if (weld.segmentStart == 1) segmentWeldProcess(preEndTrsf, *curTrsf, endTrsf);
    if (weld.searchStart == 0) exAxisComputePos_Syn_Cart(*blendTime);
    return 0;
}
