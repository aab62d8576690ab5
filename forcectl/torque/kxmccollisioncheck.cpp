// Collision supervision of the 1 ms cycle: each joint's measured drive torque
// against the model torque of the commanded drive words, the velocity
// feed-forward and the friction model, watched by the level detector (with a
// transient allowance after sudden acceleration changes), the learned torque
// envelope, or the custom detectors; a collision reacts by the strategy.

#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmccollision_testhooks.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldtrack.h"

// One call per motion cycle turns commanded and measured torque into a deviation per joint and
// lets either the envelope path or the level and custom path judge it. The level and custom path
// only raises counters; a separate step compares them with the error time and starts the reaction,
// so a short spike does not stop the arm. Torques are published and the acceleration history is
// updated before the gates, so both stay current while supervision is off. Much of the state lives
// in file-level variables and in mcb and mpb, so the order of steps within a cycle matters.
double collisionJointTarpos[kCollisionRingRows][6];
double collisionJointTarvel[kCollisionRingRows][6];
double collisionJointTaracc[kCollisionRingRows][6];
double collisionJointTartor[kCollisionRingRows][6];
double collisionJointRealpos[kCollisionRingRows][6];
double collisionJointRealvel[kCollisionRingRows][6];
double collisionJointRealacc[kCollisionRingRows][6];
double collisionJointRealtor[kCollisionRingRows][6];
int saveMsgCount;
int saveMsgHead;
int saveMsgflag;
int saveMsgPrintfCount;

float jointCollisionCount[6];
float tcpCollisionCount[6];
int CollisionAfterTime;
uint8_t CollisionStartFlag;
double forceCollisionError[6];

namespace {

// The hold-off is counted in supervision cycles. The segment edge is in the unit of mpb.ci.c and
// is cut off at both ends of a segment.
enum { kErrorStopDo = 1, kResumeHoldOff = 200, kSegmentEdge = 100 };

double lastJointAccel[6];
// Three variables describe the transient window: collisionTime1 is its age in cycles, timeFlag is
// 1 while the allowance applies, and collisionKeepFlag is 1 when no window is running and a jump
// may open one.
int collisionTime1;
uint8_t timeFlag;
uint8_t collisionKeepFlag = 1;
uint8_t stateLast = 1;
uint8_t pauseResumeFlag;
int pauseResumeCount;
// Envelope counts are kept apart from mpb.collisionErrorCount because the envelope has its own
// counting time per joint.
int percentCount[6];
double percentSum[6];
// Latch that keeps a standing error from being logged again in the next cycle.
uint8_t collisionRecordFlag;

// Index 1 is J2. Its default acceleration selects both the shape of the allowance curve and the
// window length.
bool defaultAccel1440() { return mpb.defaultJointAccel.v[1] == 1440.0; }

// Counts are compared with at least one cycle: an error time of 0 must not
// react in every cycle whatever the deviation.
int errorTime() { return mpb.collisionErrorTime > 1 ? mpb.collisionErrorTime : 1; }

// Clears the level detector's counts only; jointCollisionCount and tcpCollisionCount keep their
// values.
void clearLevelCounts()
{
    for (int i = 0; i < 6; i++) mpb.collisionErrorCount[i] = 0;
}

void clearEnvelopeCounts()
{
    memset(percentCount, 0, sizeof percentCount);
    memset(percentSum, 0, sizeof percentSum);
}

void pauseSet(uint32_t code)
{
    SharedStore(mcb.collisionError, code);
    jmcPause();
    doConfigHandle(kErrorStopDo, 1);
    resetWeldControlPara();
}

// Unlike pauseSet this stops the motion and also switches the custom detectors off, so they do not
// count on during a following drag.
void stopSet(uint32_t code)
{
    SharedStore(mcb.collisionError, code);
    jmcStop();
    doConfigHandle(kErrorStopDo, 1);
    resetWeldControlPara();
    mcb.collisionDetection.CustomCollisionFlag = 0;
}

void dragOn()
{
    mcb.fricCompensationFlag = 0;
    jmcDragSwitch(1);  // a refusal leaves the stop in force
}

// The reaction of strategies 2 to 5 and, for 0 and 1, pause or alarm; the
// TCP detector's own log lines where tcp is set.
void react(uint32_t code, bool tcp)
{
    // Strategy 1 has no case of its own and takes the default branch: it raises the motion alarm
    // but leaves collisionError and the running motion alone.
    const unsigned strategy = mcb.collisionPauseFlag;
    switch (strategy) {
    case 0:
        if (tcp) {
            pauseSet(code);
            Write_Log(LOG_INFO, "TCP Collision mcb.collisionPauseFlag = :%u", strategy);
        } else {
            SharedStore(mcb.collisionError, code);
            Write_Log(LOG_INFO, "mcbCollision:%x\n", code);
            jmcPause();
            doConfigHandle(kErrorStopDo, 1);
            resetWeldControlPara();
        }
        break;
    case 2:
        stopSet(code);
        if (tcp) Write_Log(LOG_INFO, "TCP Collision mcb.collisionPauseFlag = :%u", strategy);
        // Strategy 2 normally ends with the stop; hand guiding follows only when safetyStopEnable
        // is 2.
        if (mcb.safetyPara.safetyStopEnable == 2) {
            dragOn();
            Write_Log(LOG_INFO,
                      tcp ? "TCP safetyStopEnable Collision After to DragMode mcb.collisionPauseFlag = :%u"
                          : "safetyStopEnable Collision After to DragMode mcb.collisionPauseFlag = :%u",
                      strategy);
        }
        break;
    case 3:
    case 4:
    case 5:
        stopSet(code);
        // Strategies 4 and 5 request the capture of a start pose for the retreat; strategy 3 only
        // switches to hand guiding.
        if (strategy != 3) CollisionStartFlag = 1;
        dragOn();
        Write_Log(LOG_INFO,
                  tcp ? "TCP Collision After to DragMode mcb.collisionPauseFlag = :%u"
                      : "Collision After to DragMode mcb.collisionPauseFlag = :%u",
                  strategy);
        // Length of the reaction in cycles: 1000 for strategy 3, 5000 for strategy 4, and the
        // configured safeTime for strategy 5.
        CollisionAfterTime = strategy == 3 ? 1000 : strategy == 4 ? 5000 : mcb.collisionDetection.safeTime;
        break;
    default: mcb.motionAlarm = kxCtlCollisionAlarm; break;
    }
}

// Envelope detector: the band around the recorded run, immediate beyond four
// times the margin, after the counting time between.
void envelopeDetect(const double *precent)
{
    const TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    int joint = -1;
    // The loop ends at the first joint that triggers, so the lowest joint number determines the
    // reported error.
    for (int i = 0; i < 6 && joint < 0; i++) {
        const double neg = tr.torqueNegativeValue[i], pos = tr.torquePositiveValue[i];
        // A counting time below 1 counts as not configured and becomes 500 cycles.
        const int T = tr.torqueCollisionTime[i] < 1 ? 500 : tr.torqueCollisionTime[i];
        // With a band of -5 to 5 and T = 500, a deviation of 21 triggers at once because it
        // exceeds 20. A steady 6 triggers in cycle 501, when the count passes 500 and the sum 3006
        // exceeds 5 * 500. One cycle back inside the band restarts both.
        if (precent[i] < 4 * neg || precent[i] > 4 * pos) {
            joint = i;
        } else if (precent[i] < neg || precent[i] > pos) {
            percentCount[i] += 1;
            percentSum[i] += fabs(precent[i]);
            if (percentCount[i] > T && percentSum[i] > fmin(fabs(neg), pos) * T) {
                percentCount[i] = 0;
                percentSum[i] = 0;
                joint = i;
            }
        } else {
            percentCount[i] = 0;
            percentSum[i] = 0;
        }
    }
    if (joint < 0) return;
    mcb.collisionStateback = 1;
    const uint32_t code = kxCtlJ1CollisionError + (uint32_t)joint;
    // The envelope reacts without react(): strategy 0 pauses, strategy 2 stops without hand
    // guiding, and the others raise only the motion alarm.
    if (mcb.collisionPauseFlag == 0) pauseSet(code);
    else if (mcb.collisionPauseFlag == 2) {
        SharedStore(mcb.collisionError, code);
        jmcStop();
        doConfigHandle(kErrorStopDo, 1);
        resetWeldControlPara();
    } else mcb.motionAlarm = kxCtlCollisionAlarm;
    clearEnvelopeCounts();
}

void levelDetect(const double *precent, const double *limit)
{
    // Leaving envelope supervision drops its partial counts, so a later envelope section starts
    // from zero.
    clearEnvelopeCounts();
    float jRatio[6] = {1, 0, 0, 0, 0, 0};
    newCollisionRatio(jRatio);
    const float value[6] = {mpb.j1CollisionValue, mpb.j2CollisionValue, mpb.j3CollisionValue,
                            mpb.j4CollisionValue, mpb.j5CollisionValue, mpb.j6CollisionValue};
    for (int i = 0; i < 6; i++) {
        // Level 1 gives a factor of 1, level 4 a factor of 2 and level 100 a factor of 34, so a
        // higher level widens the band and makes detection less sensitive.
        const float newCollisionLevel = (mpb.collisionLevel[i] - 1) / 3 + 1;
        const float ratioValue = jRatio[i] * value[i];
        double w = ratioValue * newCollisionLevel;
        // The transient allowance widens the band of J1 to J3 only, the same joints whose
        // acceleration jumps open the window.
        if (i < 3) w += limit[i];
        if (precent[i] < -w || precent[i] > w) {
            // Level 100 switches detection off for the joint: its count is held at zero however
            // large the deviation is.
            if (fabs(mpb.collisionLevel[i] - 100) >= 1e-6) mpb.collisionErrorCount[i]++;
            else mpb.collisionErrorCount[i] = 0;
            // The first joint outside its band ends the pass, leaving the other counts as they
            // are. Counts are cleared only in a cycle where all six joints are inside.
            return;
        }
    }
    clearLevelCounts();
}

// Clears the counts of all three detectors for the joint, so one collision seen by two of them
// does not cause a second reaction.
void clearJointCounts(int i)
{
    mpb.collisionErrorCount[i] = 0;
    jointCollisionCount[i] = 0;
    tcpCollisionCount[i] = 0;
}

void triggerByCounts(const double *precent)
{
    const int T = errorTime();
    for (int i = 0; i < 6; i++) {
        // Copied in each pass, triggered or not, so that the guided retreat has the latest
        // deviations to push against.
        forceCollisionError[i] = precent[i];
        if (mpb.collisionErrorCount[i] >= T || jointCollisionCount[i] >= T) {
            clearJointCounts(i);
            mcb.collisionStateback = 1;
            // The loop goes on after a reaction. If several joints reach the limit in the same
            // cycle, each one reacts and the last stored code remains in collisionError.
            react(kxCtlJ1CollisionError + (uint32_t)i, false);
        }
        if (tcpCollisionCount[i] >= T) {
            clearJointCounts(i);
            mcb.collisionStateback = 1;
            react(kxCtlFSCollisionError, true);
        }
    }
}

void logCollisionOnce()
{
    const uint32_t e = SharedLoad(mcb.collisionError);
    // A TCP collision code matches neither branch, so it is not logged here and leaves the latch
    // unchanged.
    if (e != kxCtlCollisionOK && e != kxCtlFSCollisionError && collisionRecordFlag == 0) {
        Write_Log(LOG_ERR, "collisionError:%d", (int)(e - kxCtlCollisionOK));
        collisionRecordFlag = 1;
    } else if (e == kxCtlCollisionOK && collisionRecordFlag == 1) {
        collisionRecordFlag = 0;
    }
}

// Steps 4 to 7: a jump of the commanded J1..J3 acceleration (re)starts the
// window in which the allowance is added.
void transientAllowance(double *limit)
{
    bool jump = false;
    for (int i = 0; i < 6; i++) {
        // The factor 1e6 turns an acceleration per square millisecond into one per square second.
        const double a = mpb.jCaccRaw.v[i] * 1e6;
        const double delta = a - lastJointAccel[i];
        lastJointAccel[i] = a;
        // The truncation makes 51 the smallest change that counts as a jump; 50.9 becomes 50 and
        // does not.
        if (i < 3 && fabs(trunc(delta)) > 50) jump = true;
    }
    const int window = defaultAccel1440() ? 250 : 200;
    // A jump during a running window passes through both blocks in one cycle: this one ends the
    // old window and the next opens a new one at age 0. Without a new jump the window ends once
    // its age exceeds the limit, so the allowance lasts 251 or 201 cycles.
    if (collisionTime1 > window || (collisionKeepFlag == 0 && jump)) {
        collisionKeepFlag = 1;
        collisionTime1 = 0;
        timeFlag = 0;
    }
    if (jump && collisionKeepFlag == 1) {
        collisionKeepFlag = 0;
        collisionTime1 = 0;
        timeFlag = 1;
    }
    for (int i = 0; i < 6; i++) limit[i] = 0.0;
    // The age is incremented before use, so the curve is first evaluated at 1, in the cycle of the
    // jump itself.
    if (timeFlag == 1) dynamicCurrentCollisionLimit(++collisionTime1, limit);
}

}  // namespace

void kxmcCollisionSupervisionReset(void)
{
    memset(lastJointAccel, 0, sizeof lastJointAccel);
    collisionTime1 = 0;
    timeFlag = 0;
    collisionKeepFlag = 1;
    stateLast = 1;
    pauseResumeFlag = 0;
    pauseResumeCount = 0;
    clearEnvelopeCounts();
    collisionRecordFlag = 0;
    memset(jointCollisionCount, 0, sizeof jointCollisionCount);
    memset(tcpCollisionCount, 0, sizeof tcpCollisionCount);
    CollisionAfterTime = 0;
    CollisionStartFlag = 0;
    memset(forceCollisionError, 0, sizeof forceCollisionError);
    // Only the ring's counters are reset; old rows stay in the arrays but no longer count as
    // filled.
    saveMsgCount = saveMsgHead = saveMsgflag = saveMsgPrintfCount = 0;
    kxmcTorqueRecordStateReset();
}

int dynamicCurrentCollisionLimit(int time, double *limit)
{
    float jRatio[6] = {1, 0, 0, 0, 0, 0};
    // This must fill the ratios before the loop below, which divides by J2's entry, and that entry
    // starts at 0.
    newCollisionRatio(jRatio);
    // A mode with no override leaves the allowance unscaled.
    float modeScale = -1.0f;
    jmcModeOverride(&modeScale, false);
    const double s = modeScale;
    const double t = time;
    double f;
    if (defaultAccel1440())
        f = -0.9288 * sin(0.04 * t - 3.796091123087667) * exp(-0.008 * t) + 0.6148;
    else
        f = (2.13e-6 * t * t * t - 0.000667 * t * t + 0.05492 * t + 0.1829) * mpb.defaultJointAccel.v[1] / 1440;
    const int code = mcb.robotType;
    const bool heavy = code >= 301 && code <= 400;
    for (int i = 0; i < 6; i++) {
        const double level = mpb.collisionLevel[i];
        // A level of 0 with a speed scale of 0 would be 0 / 0: no scaling.
        const double limitScale = s >= 0.0 && s / 0.1 <= level && level > 0.0 ? s * 10 / level : 1.0;
        // The curve is expressed for J2, so the other joints are scaled by their ratio to J2.
        const double jointScale = jRatio[i] / jRatio[1];
        limit[i] = f * limitScale * jointScale * (heavy && i < 2 ? 2.5 : 1.0);
    }
    return 0;
}

// The index wraps at the end of the arrays: with the head at 5, row 198 stands at index 3.
int collisionMessageIndex(int r) { return (saveMsgHead + r) % kCollisionRingRows; }

void collisionMessageSave(JNTS *gtorque, double *servor_current_feedback)
{
    saveMsgflag = 0;
    // A full ring drops its oldest row: the head moves on, nothing is copied.
    if (saveMsgCount > kCollisionRingRows - 1) {
        saveMsgHead = (saveMsgHead + 1) % kCollisionRingRows;
        saveMsgCount--;
    }
    // After a drop the count is 199, so the new row lands in the slot the oldest row has just
    // left.
    const int row = collisionMessageIndex(saveMsgCount);
    for (int i = 0; i < 6; i++) {
        collisionJointTarpos[row][i] = mpb.jC.v[i];
        collisionJointTarvel[row][i] = mpb.jCvel.v[i] * 1000;
        collisionJointTaracc[row][i] = mpb.jCacc.v[i] * 1e6;
        // The model torque is divided by 100 as in the deviation, so target and measured rows can
        // be compared directly.
        collisionJointTartor[row][i] = gtorque->v[i] / 100;
        collisionJointRealpos[row][i] = mpb.j6.v[i];
        collisionJointRealvel[row][i] = mpb.j6vel.v[i] * 1000;
        collisionJointRealacc[row][i] = mpb.j6acc.v[i] * 1e6;
        collisionJointRealtor[row][i] = servor_current_feedback[i];
    }
    saveMsgCount++;
}

void collisionMessagePrintf(int i)
{
    // Printing marks the ring as empty but leaves the head in place, so the old rows stay readable
    // by index until new ones are saved.
    saveMsgCount = 0;
    // saveMsgPrintfCount selects the quantity in blocks of 200: at 450, k is 2 (acceleration) and
    // i = 450 prints row 50. The counter is not advanced here, so the caller has to do it.
    const int k = saveMsgPrintfCount / kCollisionRingRows;
    const int r = i - kCollisionRingRows * k;
    if (r >= 0 && r < kCollisionRingRows && k >= 0 && k < 4) {
        static const char *const kTar[4] = {"%d tarpos %lf %lf %lf %lf %lf %lf", "%d tarvel %lf %lf %lf %lf %lf %lf",
                                            "%d taracc %lf %lf %lf %lf %lf %lf", "%d tartor %lf %lf %lf %lf %lf %lf"};
        static const char *const kReal[4] = {"realpos %lf %lf %lf %lf %lf %lf", "realvel %lf %lf %lf %lf %lf %lf",
                                             "realacc %lf %lf %lf %lf %lf %lf", "realtor %lf %lf %lf %lf %lf %lf"};
        double(*const tar[4])[6] = {collisionJointTarpos, collisionJointTarvel, collisionJointTaracc,
                                    collisionJointTartor};
        double(*const real[4])[6] = {collisionJointRealpos, collisionJointRealvel, collisionJointRealacc,
                                     collisionJointRealtor};
        const double *t = tar[k][collisionMessageIndex(r)], *a = real[k][collisionMessageIndex(r)];
        Write_Log(LOG_INFO, kTar[k], r, t[0], t[1], t[2], t[3], t[4], t[5]);
        Write_Log(LOG_INFO, kReal[k], a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    if (saveMsgPrintfCount == 4 * kCollisionRingRows - 1) {
        // After the last of the 800 steps the flag reports the printout as finished; the next
        // saved row clears it.
        saveMsgflag = 1;
        saveMsgPrintfCount = 0;
    }
}

void kxmcCheckForCollisionError(void)
{
    // 1. to 3. Model and measured torque.
    kxmcTorqueRecordProcess();
    JNTS gtorque;
    memset(&gtorque, 0, sizeof gtorque);
    double servor_current_feedback[6];
    // Call this once per cycle only, because it also advances the replay of the recording.
    kxmcCollisionModelTorque(gtorque.v, servor_current_feedback);
    for (int i = 0; i < 6; i++) {
        SharedStore(mpb.jTorqueTheory[i], (float)(gtorque.v[i] / 100));
        SharedStore(mpb.jActualTheory[i], (float)servor_current_feedback[i]);
    }

    // 4. to 7. Transient allowance.
    double limit[6];
    // Runs ahead of the gates so that the stored accelerations stay current; otherwise the first
    // supervised cycle could mistake an old difference for a jump.
    transientAllowance(limit);

    // 8. to 11. Resume hold-off and the gate.
    if (stateLast == TGEN_PAUSE && mpb.state == TGEN_SERVICE) {
        // The model may not match the drives right after a pause, so resuming starts a hold-off of
        // 200 cycles.
        pauseResumeFlag = 1;
        pauseResumeCount = 0;
    }
    stateLast = (uint8_t)mpb.state;
    const uint8_t safetyStop = mcb.safetyPara.safetyStopEnable;
    const bool jogging = jmcJogCycleRuns();
    const bool moving = mpb.state == TGEN_SERVICE || SharedLoad(mcb.servoJStatus) == 1 || jogging;
    // Values 1 and 2 pass this gate at standstill too, 0 passes only while the arm moves, and
    // other values never pass.
    if (!(safetyStop == 1 || safetyStop == 2 || (safetyStop == 0 && moving))) {
        clearLevelCounts();
        return;
    }
    if (pauseResumeFlag == 1 && pauseResumeCount < kResumeHoldOff) {
        pauseResumeCount++;
        // The hold-off advances only in cycles that passed the gate above, and it leaves the level
        // counts untouched.
        return;
    }
    pauseResumeFlag = 0;
    pauseResumeCount = 0;
    const TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    const bool envelope = tr.torqueRecordStatus == 1 && tr.torqueCollisionFlag == 1;
    // With sigma = 1000, supervision covers values of c between 100 and 900. A segment with sigma
    // of 200 or less has no supervised part unless servo joint mode, jogging or the envelope
    // applies.
    const bool inSegment = mpb.ci.c > kSegmentEdge && mpb.ci.c < mpb.ci.sigma - kSegmentEdge;
    if (!(inSegment || SharedLoad(mpb.interMode) == SERVOJOINT || jogging || envelope)) {
        clearLevelCounts();
        return;
    }

    // 12. Deviation.
    collisionMessageSave(&gtorque, servor_current_feedback);
    double precent[6];
    // The sign is kept for the retreat and for asymmetric envelopes: a measured 18 against a model
    // torque of 1500 gives 18 - 15 = 3.
    for (int i = 0; i < 6; i++) precent[i] = servor_current_feedback[i] - gtorque.v[i] / 100;

    if (envelope) {
        envelopeDetect(precent);  // 13.
    } else {
        levelDetect(precent, limit);  // 14.
        kxmcCustomCollisionDetectionMain(precent, servor_current_feedback);  // 15.
        // In threshold mode 1 with custom detection on, the level counts are dropped before the
        // trigger step, so only the custom counts can cause a reaction.
        if (mpb.collisionThresholdMode == 1 && mcb.collisionDetection.CustomCollisionFlag != 0) clearLevelCounts();
        triggerByCounts(precent);  // 16.
    }
    logCollisionOnce();  // 17.
}
