// Torque-record envelope: a taught run of the drive torques, sampled every
// 50 ms, replayed as the dynamic current estimate of the collision model of
// later runs; without an envelope the estimate comes from the commanded drive
// words (J2 delayed). Also the standstill collision check.

#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmccollision_testhooks.h"
#include "basetools/sharedword.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// 12000 samples of 50 cycles cover 600000 cycles, ten minutes at 1 ms. The history has 101 entries
// because its delay index runs from 0 to 100.
enum { kSampleCycles = 50, kMaxSamples = 12000, kHistory = 101 };
constexpr double kDynamicCurrentFactor = 0.7;

// Recording and replay have separate positions, each made of a sample index and a cycle count
// within the 50-cycle step.
int recordCount;
int recordInterval;
int replayCount;
int replayInterval;
double currentBuff[kHistory];
int currentBuffFill;

// Clamped to 0..6 because the margin arrays are walked with it.
int jointCount() { return mpb.sysJntsNo < 0 ? 0 : mpb.sysJntsNo > 6 ? 6 : mpb.sysJntsNo; }

// Drops the points of an earlier replay, which would otherwise bend the start of the next curve.
void clearFitting()
{
    for (int i = 0; i < 6; i++) kxmcinitBtraj(&mcb.torqueRecordCtl.torqueBSpline[i]);
}

// Both flags are needed: the status alone is also 1 during the recording run, when there is
// nothing complete to compare with yet.
bool envelopeOn()
{
    const TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    return tr.torqueRecordStatus == 1 && tr.torqueCollisionFlag == 1;
}

// The estimate from the commanded drive words, J2 through its delay.
void commandedEstimate(int16_t *currentSet)
{
    // With a ratio of 1 a drive word of 1000 gives an estimate of 700. J2 is computed here as well
    // and then replaced by its delayed value below.
    for (int i = 0; i < 6; i++)
        currentSet[i] = torqueWord(how.currentSet[i] * kDynamicCurrentFactor * mpb.jointDynFFRatio[i]);
    int16_t delayed = 0;
    // This call also pushes the current word into the history, so the history advances only in
    // cycles that use the commanded estimate and stands still during a replay.
    findHistoryCurrentSet(how.currentSet[1], &delayed);
    currentSet[1] = torqueWord(delayed * kDynamicCurrentFactor * mpb.jointDynFFRatio[1]);
}

// The range test relies on the order of the enumeration: a mode inserted between LASERRECORD and
// CARTDISCRETEP would count as Cartesian.
bool isCartesianPath(int mode)
{
    return mode == CARTESIANLIN || mode == CARTESIANARC || mode == CARTESIANCIRCLE || mode == CARTESIANSPIRAL ||
           (mode >= LASERRECORD && mode <= CARTDISCRETEP);
}

}  // namespace

// Clears just the counters and the J2 history kept here; the recording in mcb.torqueRecordCtl
// stays.
void kxmcTorqueRecordStateReset(void)
{
    recordCount = recordInterval = replayCount = replayInterval = currentBuffFill = 0;
    memset(currentBuff, 0, sizeof currentBuff);
}

// torqueRecordFlag carries the sequence: 0 nothing recorded, 1 recording, 2 recorded. The first
// start moves it from 0 to 1 and the end from 1 to 2; a start at 2 turns on the comparison instead
// of recording again. A new recording therefore needs jmcTorqueRecordReset first.
int jmcTorqueRecordStartEnd(uint8_t status, uint8_t smooth, float *negativeValue, float *positiveValue,
                            int *collisionTime, int curLine)
{
    if (status > 1 || smooth > 1) return -1;
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    const int joints = jointCount();
    if (status == 1) {
        // All margins are checked before anything is stored, so a refused call leaves the previous
        // settings whole. A negative margin must be at most -1e-6 and a positive one at least
        // 1e-6.
        for (int i = 0; i < joints; i++)  // NaN margins are refused too
            if (!(negativeValue[i] <= -1e-6f) || !(positiveValue[i] >= 1e-6f)) return -1;
    }
    tr.torqueRecordStatus = status;
    tr.torqueSmoothFlag = smooth;
    if (status == 1) {
        for (int i = 0; i < joints; i++) {
            tr.torqueNegativeValue[i] = negativeValue[i];
            tr.torquePositiveValue[i] = positiveValue[i];
            tr.torqueCollisionTime[i] = collisionTime[i];
        }
        if (tr.torqueRecordFlag == 0) {
            tr.torqueRecordFlag = 1;
            tr.torqueCollisionFlag = 0;
            tr.torqueRecordNum = 0;
            memset(tr.torqueRecord, 0, sizeof tr.torqueRecord);
        } else if (tr.torqueRecordFlag == 2) {
            tr.torqueCollisionFlag = 1;
            clearFitting();
        }
    } else {
        // Ending a replay finds the flag at 2 and leaves it there, so the same recording can be
        // replayed by the next start.
        if (tr.torqueRecordFlag == 1) tr.torqueRecordFlag = 2;
        tr.torqueCollisionFlag = 0;
    }
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

// Returns torqueRecordFlag to 0, which lets the next start record afresh.
int jmcTorqueRecordReset(int curLine)
{
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    tr.torqueRecordStatus = tr.torqueRecordFlag = tr.torqueCollisionFlag = tr.torqueSmoothFlag = 0;
    memset(tr.torqueNegativeValue, 0, sizeof tr.torqueNegativeValue);
    memset(tr.torquePositiveValue, 0, sizeof tr.torquePositiveValue);
    memset(tr.torqueCollisionTime, 0, sizeof tr.torqueCollisionTime);
    tr.torqueRecordNum = 0;
    memset(tr.torqueRecord, 0, sizeof tr.torqueRecord);
    clearFitting();
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

// Switches off recording and comparison but keeps torqueRecordFlag, the margins and the samples,
// unlike jmcTorqueRecordReset.
int kxmcResetTorqueRecordPara(void)
{
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    if (tr.torqueCollisionFlag == 1) tr.torqueCollisionFlag = 0;
    if (tr.torqueRecordStatus == 1) tr.torqueRecordStatus = 0;
    return 0;
}

int kxmcTorqueRecordProcess(void)
{
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    if (tr.torqueRecordStatus != 1 || tr.torqueRecordFlag != 1) {
        recordCount = 0;
        return 0;
    }
    // The first 49 calls only count and the 50th stores a sample, so sample 0 is taken 50 cycles
    // into the run.
    if (recordInterval < kSampleCycles - 1) {
        recordInterval++;
        return 0;
    }
    // The interval is not reset here, so once the buffer is full every further recording cycle
    // reports the error again. The samples already stored are kept.
    if (recordCount >= kMaxSamples) {
        SharedStore(mcb.cmdPointError, kxCtlMaxTorqueRecordOver);
        return -1;
    }
    for (int i = 0; i < 6; i++) tr.torqueRecord[i][recordCount] = how.currentFeedback[i];
    // Published after all six joints are written, so the count does not include a partly filled
    // sample.
    tr.torqueRecordNum = ++recordCount;
    recordInterval = 0;
    return 0;
}

// Each call during a replay moves it on by one cycle, so it must be called once per cycle for the
// replay to keep time with the recording.
int kxmcTorqueRecordCollision(int16_t *currentSet)
{
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    if (!envelopeOn()) {
        commandedEstimate(currentSet);
        // Rewinding while the envelope is off makes the next replay begin at sample 0 with an
        // empty curve.
        replayCount = replayInterval = 0;
        clearFitting();
        return 0;
    }
    if (mpb.state == TGEN_PAUSE) {
        commandedEstimate(currentSet);  // the replay holds its place
        return 0;
    }
    // Past the recording the last sample is held.
    const int last = tr.torqueRecordNum > 0 ? tr.torqueRecordNum - 1 : 0;
    // At the end n and next are both the last index, so the interpolation returns that sample
    // unchanged. With no samples, index 0 is read.
    const int n = replayCount < last ? replayCount : last;
    const int next = n < last ? n + 1 : n;
    const int m = replayInterval;
    for (int i = 0; i < 6; i++) {
        const int16_t *r = tr.torqueRecord[i];
        // Between samples 100 and 150 at cycle 25 this gives 100 + (50 * 25) / 50 = 125. The
        // multiplication comes before the integer division; dividing first would lose most of the
        // slope.
        const int linear = r[n] + ((r[next] - r[n]) * m) / kSampleCycles;
        if (tr.torqueSmoothFlag == 0) {
            currentSet[i] = (int16_t)linear;
            continue;
        }
        // One point enters the curve per 50-cycle step, at its first cycle, which matches the 0.05
        // spacing of the times below.
        if (m == 0) kxmcaddpointBfitting(&tr.torqueBSpline[i], r[n], n == last ? 0 : 1);
        // During the first step the curve has only one point, so the linear value is used.
        if (n == 0) {
            currentSet[i] = (int16_t)linear;
        } else {
            double times[4] = {0, 0.05, 0.1, 0.15}, result = 0.0;
            kxmccomBfitting(tr.torqueBSpline[i], 4, times, (unsigned long)m, &result, &tr.torqueBSplineMat);
            currentSet[i] = isnan(result) ? (int16_t)linear : torqueWord(result);
        }
    }
    if (m == kSampleCycles - 1) {
        if (replayCount < last) replayCount++;
        replayInterval = 0;
    } else {
        replayInterval++;
    }
    return 0;
}

int findHistoryCurrentSet(int16_t currentSet, int16_t *history)
{
    double ratio = 0;
    const int mode = SharedLoad(mpb.interMode);
    if (mode == JOINT) {
        // The delay follows the speed setting: a limit at half the default gives p = 50. Modes
        // that are neither joint nor Cartesian keep a ratio of 0 and get the newest word.
        ratio = mpb.limitsJnt.maxVel.v[0] / mpb.defaultJointVel.v[0] * 100;
    } else if (isCartesianPath(mode)) {
        ratio = mpb.limitsGoto.maxVel / mpb.defaultTransVel * 100;
    }
    // Bounded before the cast: a zero default limit makes the ratio infinite
    // or NaN. A negative or NaN ratio reads no delay, never outside the history.
    const int p = ratio >= 100 ? 100 : ratio > 0 ? (int)ratio : 0;
    // After the shift the last two entries both hold the newest word. So p of 0 or 1 returns the
    // current word, and p = 100 the word of 99 calls earlier.
    currentBuff[kHistory - 1] = currentSet;
    memmove(currentBuff, currentBuff + 1, (kHistory - 1) * sizeof currentBuff[0]);
    // Until the history has been filled by 101 calls, the current word is returned undelayed, so
    // the zeros of the empty buffer are not taken for torque.
    if (currentBuffFill < kHistory) {
        currentBuffFill++;
        *history = currentSet;
    } else {
        *history = (int16_t)currentBuff[kHistory - 1 - p];
    }
    return 0;
}

void kxmcCollisionModelTorque(double *gtorque, double *measured)
{
    double value[6] = {0, 0, 0, 0, 0, 0};
    // With compensation on, friction is already part of the commanded drive words; it is added
    // here only when the flag is 0, so that it is not counted twice.
    if (mcb.fricCompensationFlag == 0) frictionCompensation(&mpb.jCvel, value);
    float rated[6];
    kxmcJointDefaultTorque(rated);
    int16_t currentSet[6];
    kxmcTorqueRecordCollision(currentSet);
    float vAdd[6] = {0, 0, 0, 0, 0, 0};
    newJointVelFFTorque(vAdd);
    for (int i = 0; i < 6; i++) {
        // The model is on the joint side, a factor of 100 above the measured motor-side value.
        // With a rated torque of 2, a word of 500 gives a model of 100 and a measured value of 1,
        // before velocity and friction terms.
        gtorque[i] = (currentSet[i] * 0.001 * rated[i] + vAdd[i] * 0.001 * rated[i]) * 100 + value[i];
        measured[i] = how.currentFeedback[i] * 0.001 * rated[i];
    }
}

// Recording runs first, then the model is computed, which also advances a replay by one cycle.
int jmcCheckTorqueError(void)
{
    kxmcTorqueRecordProcess();
    double model[6], measured[6];
    kxmcCollisionModelTorque(model, measured);
    float rated[6];
    kxmcJointDefaultTorque(rated);

    const int code = mcb.robotType;
    const bool small = code >= 0 && code <= 200;
    // Codes 0 to 200 react to smaller deviations: with a rated torque of 2, joint 1 trips above
    // 0.6 instead of 2.
    const float scale[6] = {small ? 0.3f : 1.0f, small ? 0.5f : 1.0f, small ? 0.6f : 1.0f,
                            small ? 0.8f : 1.0f, small ? 0.8f : 1.0f, small ? 0.8f : 1.0f};
    for (int i = 0; i < 6; i++) {
        // Dividing by 100 brings the joint-side model down to the motor side of the measured
        // torque.
        const double deviation = measured[i] - model[i] / 100;
        if (fabs(deviation) > (float)(scale[i] * rated[i])) {
            CollisionStartFlag = 1;
            jmcDragSwitch(1);
            Write_Log(LOG_INFO, "Static Collision After to DragMode");
            CollisionAfterTime = 1000;
        }
    }
    return 0;
}
