// Slow-down stop: on a stop request every joint brakes from the speed it had
// to rest, per joint (mode 0) or with one common stopping time (mode 1),
// within the emergency-stop time and distance limits of the safety settings.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

const char *kUserConfig = "/usr/local/etc/controller/user.config";

// Common stopping time of mode 1 (s) and the braking cycles done.
double maxTime = 0;
int timeCount = 0;

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

void requestDisable() {
    jmcDisable();
}

// Whether the last stop cycle's braking still had a joint to slow down: a
// jog switched on meanwhile and a servo stream's start wait for it.
uint8_t s_brakingRuns = 0;

// The braking may run: no drag, no fault that holds the arm where it is.
bool brakeGateOpen() {
    if (mpb.state == TGEN_DRAG || SharedLoad(mpb.mpbType) == 2) return false;
    if (SharedLoad(mcb.cmdPointError) >= kxCtlPtpCmdOver && SharedLoad(mcb.cmdPointError) <= kxCtlJointCmdDiffError) return false;
    if (SharedLoad(mcb.collisionError) != kxCtlCollisionOK || SharedLoad(mcb.interfereAlarm) != kxCtlInterfereNoAlarm ||
        SharedLoad(mcb.safetyPlaneAlarm) != kxCtlSafetyPlaneNoAlarm || SharedLoad(mcb.motionAlarm) == kxCtlTCPSpeedOver)
        return false;
    if (mcb.softLimitError != kxCtlSoftLimitOK || mcb.servoError != kxCtlServoOK ||
        mcb.slaveNumError != kxCtlSlaveNumOK)
        return false;
    for (int i = 0; i < 6; i++)
        if (mcb.slaveError[i] != kxCtlSlaveOK || mcb.servoComError[i] != 0) return false;
    for (int i = 0; i < 6; i++)
        if (isnan(mpb.jC.v[i])) return false;
    return true;
}

bool gateOpen() {
    if (!brakeGateOpen()) return false;
    // A running jog brakes on its own profile; braked here as well, the two
    // set-points would fight and the jog run on once this braking ended. A
    // jog that has not set off waits for this braking and moves nothing.
    return !jmcJogCycleRuns() || jmcJogWaitsForStopBraking();
}

bool emergencyLimitsApply() {
    const SAFETY_PARA &s = mcb.safetyPara;
    const uint8_t mode = SharedLoad(s.eStopMode);
    return s.safetyStopEnable == 2 && (mode == 1 || mode == 2) && mcb.emergencyStopFlag == 1;
}

// TCP distance between the braking start and the predicted rest joints.
double tcpStopDistance(const double *start, const double *rest) {
    ROBCARTPOS a, b;
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    jointTrsfToToolCartTCF_RT(0, start, &a);
    jointTrsfToToolCartTCF_RT(0, rest, &b);
    double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

void updateFlangePose() {
    unsigned long config = 0;
    TRSF command;
    newFwdKinematics(&command, &config, mpb.jC.v);
    SharedStoreFrame(mpb.tC, command);
}

void clearRecord() { memset(&mcb.slowDownStop, 0, sizeof(mcb.slowDownStop)); }

void logSpeeds(const double *v) {
    Write_Log(LOG_DEBUG, "stopVel:%f %f %f %f %f %f", v[0], v[1], v[2], v[3], v[4], v[5]);
}

// One constant-deceleration step of joint i, ending the braking where the
// speed would change sign; a joint within threshold holds where it is.
void brakeJoint(int i, double threshold) {
    SLOWDOWN_STOP &r = mcb.slowDownStop;
    double v = r.stopVel[i], a = r.stopDccAdj[i];
    if (v >= -threshold && v <= threshold) {
        r.stopVel[i] = 0;
        r.stopPos[i] = mpb.jC.v[i];
        return;
    }
    double sign = v > 0 ? 1.0 : -1.0;
    // A joint that comes to rest within this cycle goes the rest of its
    // braking way and stands: a whole cycle's deceleration from so low a
    // speed would step it back the way it came.
    if (fabs(v) <= a * 0.001) {
        r.stopPos[i] += sign * v * v * 0.5 / a;
        SharedStore(mpb.jC.v[i], r.stopPos[i]);
        r.stopVel[i] = 0;
        updateFlangePose();
        return;
    }
    r.stopPos[i] += v * 0.001 - sign * a * 0.5 * 0.001 * 0.001;
    SharedStore(mpb.jC.v[i], r.stopPos[i]);
    r.stopVel[i] = v - sign * a * 0.001;
    updateFlangePose();
    if (r.stopVel[i] * sign < 0) {
        r.stopVel[i] = 0;
        r.stopPos[i] = mpb.jC.v[i];
    }
}

// The speed up to which a joint within the standing band is held as the stop
// begins: held at once, it drops its whole speed in one cycle, so a band
// wider than the joint's acceleration limit takes in one cycle is cut to it.
// A joint above it brakes to a stand.
double heldAtOnceUpTo(int i, double band) {
    const double oneCycle = mpb.defaultJointAccel.v[i] * 0.001;
    return band < oneCycle ? band : oneCycle;
}

void recordPerJoint() {
    SLOWDOWN_STOP &r = mcb.slowDownStop;
    const SAFETY_PARA &s = mcb.safetyPara;
    r.stopRecordFlag = 1;
    double t[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < joints(); i++) {
        r.stopVel[i] = 1000.0 * mpb.jCvelRaw.v[i];
        r.stopPos[i] = mpb.jC.v[i];
        r.stopDccAdj[i] = mpb.defaultJointAccel.v[i] * mcb.slowDownStopDcc / 100.0;
        // A joint without a usable deceleration holds where it is.
        if (!(r.stopDccAdj[i] > 0)) {
            r.stopDccAdj[i] = 0;
            r.stopVel[i] = 0;
        }
        t[i] = r.stopDccAdj[i] > 0 ? fabs(r.stopVel[i]) / r.stopDccAdj[i] : 0;
    }
    if (emergencyLimitsApply()) {
        const double timeLimit = SharedLoad(s.eStopTimeLimit), disLimit = SharedLoad(s.eStopDisLimit);
        double rest[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < joints(); i++) {
            if (timeLimit > 0 && t[i] * 1000.0 > timeLimit) {
                r.stopDccAdj[i] = fabs(r.stopVel[i]) * 1000.0 / timeLimit;
                t[i] = timeLimit / 1000.0;
            }
            rest[i] = r.stopPos[i] + r.stopVel[i] * 0.5 * t[i];
        }
        double d = tcpStopDistance(r.stopPos, rest);
        if (disLimit > 0 && d > disLimit)
            for (int i = 0; i < joints(); i++) r.stopDccAdj[i] *= d / disLimit;
    }
    logSpeeds(r.stopVel);
}

void brakePerJoint() {
    SLOWDOWN_STOP &r = mcb.slowDownStop;
    const bool recorded = r.stopRecordFlag != 0;
    if (!recorded) recordPerJoint();
    // A joint within the standing band as the stop begins is held there. One
    // braked down into it goes the rest of its way: held at once after a
    // cycle's full deceleration, it would drop up to the band's speed on top
    // of it, more than its deceleration allows.
    const double range = SharedLoad(mpb.posCmdDoneRange);
    const double band = range > 0.2 ? range : 0.2;
    for (int i = 0; i < joints(); i++) brakeJoint(i, recorded ? 0 : heldAtOnceUpTo(i, band));
    if (SharedLoad(mcb.safetyPara.eStopMode) == 2 && mcb.emergencyStopFlag == 1) {
        bool atRest = true;
        for (int k = 0; k < 6; k++)
            if (fabs(r.stopVel[k]) >= 0.000001) atRest = false;
        if (atRest) requestDisable();
    }
}

// Takes the synchronous record; false when nothing is to be braked.
bool recordSynchronous() {
    SLOWDOWN_STOP &r = mcb.slowDownStop;
    const SAFETY_PARA &s = mcb.safetyPara;
    if (mpb.ci.c < 2) {
        clearRecord();
        return false;
    }
    r.stopRecordFlag = 1;
    double t[6] = {0, 0, 0, 0, 0, 0};
    maxTime = 0;
    for (int i = 0; i < joints(); i++) {
        r.stopVel[i] = 1000.0 * mpb.jCvelRaw.v[i];
        r.stopPos[i] = mpb.jC.v[i];
        double dcc = mpb.defaultJointAccel.v[i] * mcb.slowDownStopDcc / 100.0;
        t[i] = dcc > 0 ? fabs(r.stopVel[i]) / dcc : 0;
        if (i == 0 || t[i] > maxTime) maxTime = t[i];
    }
    if (maxTime < 0.000001) {
        clearRecord();
        return false;
    }
    if (emergencyLimitsApply()) {
        const double timeLimit = SharedLoad(s.eStopTimeLimit), disLimit = SharedLoad(s.eStopDisLimit);
        if (timeLimit > 0 && maxTime * 1000.0 > timeLimit) maxTime = timeLimit / 1000.0;
        double rest[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < joints(); i++) rest[i] = r.stopPos[i] + r.stopVel[i] * 0.5 * maxTime;
        double d = tcpStopDistance(r.stopPos, rest);
        if (disLimit > 0 && d > disLimit) maxTime = maxTime / d * disLimit;
    }
    for (int i = 0; i < joints(); i++) r.stopDccAdj[i] = fabs(r.stopVel[i]) / maxTime;
    timeCount = 0;
    logSpeeds(r.stopVel);
    Write_Log(LOG_DEBUG, "maxTime:%f %f %f %f %f %f %f", maxTime, t[0], t[1], t[2], t[3], t[4], t[5]);
    const double *a = r.stopDccAdj;
    Write_Log(LOG_DEBUG, "stopDccAdj:%f %f %f %f %f %f", a[0], a[1], a[2], a[3], a[4], a[5]);
    return true;
}

void brakeSynchronous() {
    SLOWDOWN_STOP &r = mcb.slowDownStop;
    const bool recorded = r.stopRecordFlag != 0;
    if (!recorded && !recordSynchronous()) return;
    // As in the per-joint stop, the band holds only a joint standing in it as
    // the stop begins. Every other joint brakes on to its end with the rest
    // and stands there: held at once as it braked down into the band, it
    // would leave its deceleration, and braked a whole cycle past its end it
    // would step back the way it came.
    const double band = SharedLoad(mpb.posCmdDoneRange);
    for (int i = 0; i < joints(); i++) brakeJoint(i, recorded ? 0 : heldAtOnceUpTo(i, band));
    timeCount++;
    if (timeCount > maxTime * 1000.0) {
        clearRecord();
        if (SharedLoad(mcb.safetyPara.eStopMode) == 2 && mcb.emergencyStopFlag == 1) requestDisable();
    }
}

}  // namespace

int jmcSetSlowDownStopMode(uint8_t stopMode) {
    if (stopMode > 1) return -1;
    mcb.slowDownStopMode = stopMode;
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "SLOWDOWNSTOP_MODE", (float)stopMode);
    return 0;
}

int jmcSetSlowDownStopDccRatio(double dccRatio) {
    if (!(dccRatio >= 1.0 && dccRatio <= 300.0)) return -1;
    mcb.slowDownStopDcc = dccRatio;
    ConfigWriteEntry(kUserConfig, "USER_PARAM", "SLOWDOWNSTOP_DCC", (float)dccRatio);
    return 0;
}

int slowDownStopComputePos(void) {
    if (!gateOpen()) {
        SharedStore(s_brakingRuns, 0);
        return 0;
    }
    if (mcb.slowDownStopMode == 1)
        brakeSynchronous();
    else
        brakePerJoint();
    const SLOWDOWN_STOP &r = mcb.slowDownStop;
    bool moving = false;
    for (int i = 0; i < joints(); i++) moving = moving || r.stopVel[i] != 0;
    SharedStore(s_brakingRuns, r.stopRecordFlag == 1 && moving ? 1 : 0);
    return 0;
}

void slowDownStopKeepAtCommand(void) {
    mcb.slowDownStop.stopRecordFlag = 0;
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) {
        mcb.slowDownStop.stopVel[i] = 0;
        mcb.slowDownStop.stopPos[i] = mpb.jC.v[i];
    }
    SharedStore(s_brakingRuns, 0);
}

bool jmcStopBrakingRuns(void) {
    // Only a standing stop request on enabled drives brakes at all.
    return SharedLoad(mcb.stopReq) != 0 && SharedLoad(mcb.enabled) == 1 && SharedLoad(s_brakingRuns) != 0;
}
