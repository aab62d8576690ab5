// Look-ahead of the running line or arc: joint over-speed and singularity.

#include "motionctl/online/jmconlinelookahead.h"

#include <initializer_list>
#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Samples a planned move ahead of its execution, a batch of points per call, while the motion
// count is held at zero. The over-speed look-ahead solves the joints along a line and compares
// their steps with the speed limits, then reports an error or re-plans the line slower. The
// singularity look-ahead judges both end poses first and then the poses between them. Each keeps a
// control word in mpb that goes from 0 (set up) through 1 (sampling) to 2 (finished), and the
// start and reset functions zero it so that the next move is sampled afresh.
double totalTime(const JMC_TIMES &t) { return t.tPs + t.tCrs + t.tNgt; }

// The arm waits at the start of the move while its path is sampled.
template <typename SampleIndex>
void holdAtStart(int *num, SampleIndex *blendTime) {
    // blendTime is a long in the over-speed look-ahead and an int in the singularity one, hence
    // the template.
    SharedStore(mpb.ci.c, 0);
    *num = 0;
    *blendTime = 0;
}

ROBCARTPOS cartOf(const TRSF &t, int config) {
    double rz, ry, rx;
    // The angles come back in the order rz, ry, rx but are stored below as rx, ry, rz; swapping
    // them would give a different orientation.
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    return ROBCARTPOS{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz, config};
}

void logJoints(uint32_t level, const char *name, const double *q) {
    Write_Log(level, "%s %f %f %f %f %f %f", name, q[0], q[1], q[2], q[3], q[4], q[5]);
}

void logPlan(const char *suffix, const TRSF &start, const TRSF &end) {
    const JMC_TIMES &t = mpb.finalTrjTime;
    Write_Log(LOG_DEBUG, "finalTrjTime%s %f %f %f", suffix, t.tPs, t.tCrs, t.tNgt);
    Write_Log(LOG_DEBUG, "preEndTrsf%s %f %f %f", suffix, start.p.x, start.p.y, start.p.z);
    Write_Log(LOG_DEBUG, "endTrsf%s %f %f %f", suffix, end.p.x, end.p.y, end.p.z);
}

// Sample k of the line: its joints into q. false after setting the error word
// of an unreachable or singular sample.
bool lineJointsAt(const TRSF &start, const TRSF &end, int k, double *q) {
    TRSF pose = start;
    kxmcComputeCartLinAccVelPos(&pose, start, end, mpb.finalTrjTime, mpb.finalTrjAcc, k);
    ROBPOS joints;
    memset(&joints, 0, sizeof joints);
    const int r = jmcGetInverseKinematicNoLine(0, cartOf(pose, SharedLoad(mpb.configStatus)), &joints);
    if (r == -1) {
        SharedStore(mcb.cmdPointError, kxCtlLinJointNotReachError);
        Write_Log(LOG_ERR, "kxCtlLinJointNotReachError");
        return false;
    }
    if (r == -2) {
        SharedStore(mcb.cmdPointError, kxCtlLinJointStrangeError);
        Write_Log(LOG_ERR, "kxCtlLinJointStrangeError");
        return false;
    }
    const float j[6] = {joints.j1, joints.j2, joints.j3, joints.j4, joints.j5, joints.j6};
    for (int i = 0; i < 6; i++) q[i] = j[i];
    return true;
}

void checkStrategy2(const JOINT_OVERSPEED_PARA &p, const double *q) {
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        // simJointVel is the joint's change over one sample of 1 ms, so 1000 turns it into a speed
        // per second: a step of 0.2 is 200.
        const double v = fabs(p.simJointVel.v[j] * 1000.0);
        if (v <= mpb.defaultJointVel.v[j]) continue;
        SharedStore(mcb.cmdPointError, kxCtlLinJointSpeedOverError);
        Write_Log(LOG_ERR, "Strategy2 joint %d vel %f %f", j, v, mpb.defaultJointVel.v[j]);
        Write_Log(LOG_ERR, "pointNum %d", p.simPointCount);
        logJoints(LOG_ERR, "jointCmdTemp", q);
        logJoints(LOG_ERR, "simJointCmdLast", p.simJointCmdLast.v);
        // One joint over its limit is enough for the error, so a sample logs the lowest-numbered
        // offender and skips the rest.
        return;
    }
}

void collectStrategy3(JOINT_OVERSPEED_PARA &p) {
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        const double v = fabs(p.simJointVel.v[j] * 1000.0);
        const double limit = mpb.defaultJointVel.v[j];
        // The excess is relative to the limit: a speed of 225 against a limit of 180 gives 45 /
        // 180, or 25 %. A joint at or below its limit gives 0.
        p.reduceSpeedPercent[j] = v <= limit ? 0.0 : (v - limit) / limit * 100.0;
    }
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        // The per-joint values are overwritten by each sample, but this maximum is kept across
        // samples and calls, so at the end it holds the worst excess of the whole line.
        if (p.reduceSpeedPercent[j] > p.maxReduceSpeedPercent) {
            p.maxReduceSpeedPercent = p.reduceSpeedPercent[j];
            p.maxReduceJointNum = j;
        }
    }
}

// Strategy 3 at the end of the look-ahead: re-plan the line at the reduced
// limits, or refuse it when the reduction is beyond the allowed percentage. A
// reduction of 100 % or more leaves no speed to plan with and is refused too.
void slowDownLine(const JOINT_OVERSPEED_PARA &p, const TRSF &start, const TRSF &end) {
    const double percent = p.maxReduceSpeedPercent;
    if (percent > mcb.jointOverSpeedPercent || percent >= 100.0) {
        SharedStore(mcb.cmdPointError, kxCtlLinJointSpeedChangeError);
        Write_Log(LOG_ERR, "Strategy3 joint %d vel %f %d", p.maxReduceJointNum, percent, mcb.jointOverSpeedPercent);
        return;
    }
    SharedStore(mcb.motionAlarm, kxCtlLinJointSpeedChangeAlarm);
    Write_Log(LOG_WARN, "Strategy3 joint %d vel %f %d", p.maxReduceJointNum, percent, mcb.jointOverSpeedPercent);
    // Speeds by the factor and accelerations by its square: the line keeps
    // its profile on a slower clock, so every joint is slowed by the factor
    // at every point, in the ramps as in the cruise.
    const double factor = 1.0 - percent / 100.0;
    JMC_LIMITS_CART limits = mpb.curLimitsGoto;
    // An excess of 25 % gives the factor 0.75, which brings a joint from 225 to 168.75, below its
    // limit of 180. This holds for any excess x, because (1 + x)(1 - x) does not exceed 1.
    // Accelerations are scaled by 0.5625 here.
    cartLimitsScaled(&limits, factor, factor * factor);
    kxmcComputeCartLinMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, end, limits);
    logPlan("", start, end);
    MOTION_COUNT_INFO &ci = mpb.ci;
    // The cast drops the fraction and the added cycle covers it: with a sample time of 0.001, a
    // plan of 1.2345 s gets 1235 counts.
    SharedStore(ci.count[0], (int)(totalTime(mpb.finalTrjTime) / mpb.sampleTime) + 1);
    ci.sigma = ci.count[0];
    ci.c = 0;
    mpb.trjTime = mpb.finalTrjTime;
    mpb.trjAcc = mpb.finalTrjAcc;
    // The blend was worked out for the faster profile, so its count and parameters are dropped. If
    // the move had one, updateBlending asks for it again from count 0.
    SharedStore(ci.blend[0], 0);
    memset(&mpb.tfBlendPar, 0, sizeof mpb.tfBlendPar);
    if (ci.blend_0[0] > 0) {
        mpb.nextCount = 0;
        mpb.updateBlending = 1;
    }
    mpb.curLimitsGoto = limits;
}

double *dhCompensation() { return &mcb.dhParaDelta.cmpstD1; }

void singularStop() {
    SharedStore(mcb.motionAlarm, kxCtlStrangPosAlarm);
    jmcStop();
}

}  // namespace

int jmcJointOverSpeedProtectStartEnd(uint8_t status, int speedPercent, int curLine) {
    if (status > 3 || speedPercent < 0 || speedPercent > 100) return -1;
    mcb.jointOverSpeedStrategy = status;
    mcb.jointOverSpeedPercent = speedPercent;
    // Zeroing the record also returns jointOverSpeedCtl to 0 and forgets the largest excess, so
    // the next line starts its own look-ahead.
    memset(&mpb.jointOverSpeedPara, 0, sizeof mpb.jointOverSpeedPara);
    // Switching the protection off clears the alarm just when it is the speed-change one; an alarm
    // raised for another reason stays.
    if (status == 0 && SharedLoad(mcb.motionAlarm) == kxCtlLinJointSpeedChangeAlarm)
        SharedStore(mcb.motionAlarm, kxCtlMotionNoAlarm);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcResetJointOverSpeedProtectPara(void) {
    if (mcb.jointOverSpeedStrategy != 0) {
        mcb.jointOverSpeedStrategy = 0;
        mcb.jointOverSpeedPercent = 0;
        memset(&mpb.jointOverSpeedPara, 0, sizeof mpb.jointOverSpeedPara);
    }
    return 0;
}

// Returns 0 when the strategy has nothing to sample, when a batch is done or when the look-ahead
// has finished, and -1 when a sample's joints cannot be solved. On -1 the sample count is not
// advanced.
int jmcJointOverSpeedStrategyProcess(TRSF preEndTrsf, TRSF endTrsf, int *num, long *blendTime) {
    if (mcb.jointOverSpeedStrategy != 2 && mcb.jointOverSpeedStrategy != 3) return 0;
    JOINT_OVERSPEED_PARA &p = mpb.jointOverSpeedPara;
    if (p.jointOverSpeedCtl == 0) {
        p.simPointCount = 0;
        p.simJointCmdLast = mpb.jC;
        logJoints(LOG_DEBUG, "simJointCmdLast0", p.simJointCmdLast.v);
        logPlan("0", preEndTrsf, endTrsf);
        p.jointOverSpeedCtl = 1;
    }
    if (p.jointOverSpeedCtl != 1) return 0;

    for (int n = 0; n < JOINTOVERSPEEDPERIOD; n++) {
        double q[6];
        if (!lineJointsAt(preEndTrsf, endTrsf, p.simPointCount, q)) return -1;
        // Samples 0 and 1 are compared with themselves and so show no speed; the first real step
        // is from sample 1 to 2. Measured against jC instead, any gap between the arm's joints and
        // the solved start would look like a very high speed.
        if (p.simPointCount == 0 || p.simPointCount == 1)
            for (int j = 0; j < 6; j++) p.simJointCmdLast.v[j] = q[j];
        for (int j = 0; j < 6; j++) p.simJointVel.v[j] = q[j] - p.simJointCmdLast.v[j];
        if (mcb.jointOverSpeedStrategy == 2)
            checkStrategy2(p, q);
        else
            collectStrategy3(p);
        for (int j = 0; j < 6; j++) p.simJointCmdLast.v[j] = q[j];
        p.simPointCount++;
        holdAtStart(num, blendTime);
    }

    // A plan of 1.2 s is finished once 1201 samples, 0 to 1200, have been taken. The test runs
    // once per batch, so the last batch may go past the plan's end.
    if (totalTime(mpb.finalTrjTime) * 1000.0 < p.simPointCount) {
        if (mcb.jointOverSpeedStrategy == 3 && p.maxReduceSpeedPercent > 1e-6) slowDownLine(p, preEndTrsf, endTrsf);
        // State 2 makes later calls return before holdAtStart, which lets the count advance. A
        // re-planned line is not sampled again.
        p.jointOverSpeedCtl = 2;
    }
    return 0;
}

int jmcStrangeProtectStartEnd(uint8_t status, uint8_t protectMode, float minShoulderPos, float minElbowPos,
                              float minWristPos, int curLine) {
    // All arguments are checked before anything is stored, so a refused call leaves the previous
    // protection settings as they were.
    if (status > 1 || protectMode > 2) return -1;
    // The small negative margin lets a zero threshold with rounding error pass.
    if (minShoulderPos < -1e-6f || minElbowPos < -1e-6f || minWristPos < -1e-6f) return -1;
    mcb.strangeProtectFlag = status;
    mcb.strangeProtectMode = (float)protectMode;
    mcb.strangeMinShoulderPos = minShoulderPos;
    mcb.strangeMinElbowPos = minElbowPos;
    mcb.strangeMinWristPos = minWristPos;
    memset(&mpb.strangeProtectPara, 0, sizeof mpb.strangeProtectPara);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcResetStrangeProtectPara(void) {
    if (mcb.strangeProtectFlag != 0) {
        mcb.strangeProtectFlag = 0;
        mcb.strangeProtectMode = 0;
        mcb.strangeMinShoulderPos = 0;
        mcb.strangeMinElbowPos = 0;
        mcb.strangeMinWristPos = 0;
        memset(&mpb.strangeProtectPara, 0, sizeof mpb.strangeProtectPara);
    }
    return 0;
}

// The middle pose matters just for CARTESIANARC; any other mode is sampled as a straight line from
// start to end.
int jmcStrangeProtectSimProcess(int interMode, TRSF start, TRSF middle, TRSF end, int *num, int *blendTime) {
    if (mcb.strangeProtectFlag != 1) return 0;
    STRANGE_PROTECT &p = mpb.strangeProtectPara;
    const float shoulder = mcb.strangeMinShoulderPos, elbow = mcb.strangeMinElbowPos, wrist = mcb.strangeMinWristPos;
    if (p.strangeProtectCtl == 0) {
        p.strangeSimPointCount = 0;
        logPlan("0", start, end);
        // The start is judged with the joints of the previous target and the end with those of the
        // move's goal. Both are evaluated before the test, so the log shows the two results
        // together.
        const int atStart =
            kxmcSingularJudgement(mcb.robotType, dhCompensation(), mpb.preJntPos.v, start, shoulder, elbow, wrist);
        const int atGoal =
            kxmcSingularJudgement(mcb.robotType, dhCompensation(), mpb.jointPos.v, end, shoulder, elbow, wrist);
        if (atStart != 0 || atGoal != 0) {
            SharedStore(mpb.strangePos, 1);
            singularStop();
            Write_Log(LOG_ERR, "kxmcSingularJudgement %d %d", atStart, atGoal);
        }
        // The record is initialised from the present joints once per look-ahead, before the first
        // kxmcSingularRecord call and not again for later batches.
        kxmcSingularRecordInit(mpb.jC.v);
        p.strangeProtectCtl = 1;
    }
    if (p.strangeProtectCtl != 1) return 0;

    const double total = totalTime(mpb.finalTrjTime);
    // The fraction of a millisecond is cut off: 1.2345 s gives 1234 points.
    const unsigned long points = (unsigned long)(total * 1000.0);
    for (int n = 0; n < STRANGEPROTECTPERIOD; n++) {
        const int k = p.strangeSimPointCount;
        TRSF pose = start;
        if (interMode == CARTESIANARC)
            kxmcComputeCartArcAccVelPos(&pose, start, middle, end, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, k);
        else
            kxmcComputeCartLinAccVelPos(&pose, start, end, mpb.finalTrjTime, mpb.finalTrjAcc, k);
        const int r = kxmcSingularRecord(mcb.robotType, dhCompensation(), pose, shoulder, elbow, wrist,
                                         (unsigned long)k, points, (uint8_t)mcb.strangeProtectMode);
        if (r != 0) {
            singularStop();
            Write_Log(LOG_ERR, "kxmcSingularRecord %d", r);
        }
        p.strangeSimPointCount++;
        holdAtStart(num, blendTime);
    }
    if (total * 1000.0 < p.strangeSimPointCount) p.strangeProtectCtl = 2;
    return 0;
}

bool jmcLookAheadProtectionOn(void) {
    // These conditions must match the early returns of the two process functions. Strategy 1 is
    // absent because the over-speed look-ahead does nothing for it.
    return mcb.jointOverSpeedStrategy == 2 || mcb.jointOverSpeedStrategy == 3 || mcb.strangeProtectFlag == 1;
}
