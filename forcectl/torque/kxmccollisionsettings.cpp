// Collision settings: detection method, levels, strategy with the guided
// retreat, standstill check, the power limit of joint-torque streaming with
// its power estimate, and the momentum and power limits of the safety board.
// A NaN passes no range test here: it would switch its detector off silently.

#include "forcectl/torque/kxmccollision.h"
#include "basetools/sharedword.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_config.h"
#include "exthal/kxexhalDrvapp.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kUserSection[] = "USER_PARAM";
const char kSafetySection[] = "SAFETY_PARAM";

void writeUser(const char *key, float value) { ConfigWriteEntry(kUserConfig, kUserSection, key, value); }

void writeNumbered(const char *format, int number, float value)
{
    char key[40];
    snprintf(key, sizeof key, format, number);
    writeUser(key, value);
}

}  // namespace

int powerCount = 0;
float powerIntegral[100];

int jmcSetCollisionMode(uint8_t mode, uint8_t thresholdMode)
{
    if (mode >= 3 || thresholdMode >= 2) return -1;
    mpb.collisionMode = mode;
    mpb.collisionThresholdMode = thresholdMode;
    writeUser("COLLISION_MODE", mode);
    writeUser("COLLISION_THRESHOLDMODE", thresholdMode);
    return 0;
}

int jmcSetCollisionLevel(uint8_t type, float *level, uint8_t configFlag, int curLine)
{
    if (type > 1) return -1;
    for (int i = 0; i < 6; i++) {
        if (!(level[i] >= 0.0f && level[i] <= 100.0f)) {  // NaN refused too
            SharedStore(mcb.paraError, kxCtlCollisionLevelNumError);
            return -1;
        }
        mpb.collisionLevel[i] = level[i];
        mpb.collisionErrorCount[i] = 0;
    }
    if (configFlag == 1) {
        writeUser("COLLISION_LEVEL_TYPE", type);
        for (int i = 0; i < 6; i++) writeNumbered("J%d_COLLISION_LEVEL", i + 1, mpb.collisionLevel[i]);
        memcpy(mpb.configCollisionLevel, mpb.collisionLevel, sizeof mpb.configCollisionLevel);
    }
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcCollisionLevelResume(void)
{
    for (int i = 0; i < 6; i++) {
        if (fabs(mpb.collisionLevel[i] - mpb.configCollisionLevel[i]) > 1e-6)
            mpb.collisionLevel[i] = mpb.configCollisionLevel[i];
    }
    return 0;
}

int jmcSetCollisionPause(uint8_t pause, int safeTime, int safeDistance, int safeSpeed, int *safetyMargin)
{
    if (pause > 5) return -1;
    if (pause == 5) {
        if (safeTime < 0 || safeTime > 2000 || safeDistance < 0 || safeDistance > 500) return -1;
        for (int i = 0; i < 6; i++)
            if (safetyMargin[i] < 1 || safetyMargin[i] > 10) return -1;
    }
    COLLISION_DETECTION &cd = mcb.collisionDetection;
    mcb.collisionPauseFlag = pause;
    cd.safeTime = safeTime;
    cd.safeDistance = safeDistance;
    cd.safeSpeed = safeSpeed;
    memcpy(cd.safetyMargin, safetyMargin, sizeof cd.safetyMargin);
    writeUser("COLLISION_PAUSE", pause);
    writeUser("COLLISION_SAFETIME", (float)safeTime);
    writeUser("COLLISION_SAFEDISTANCE", (float)safeDistance);
    writeUser("COLLISION_SAFESPEED", (float)safeSpeed);
    for (int i = 0; i < 6; i++) writeNumbered("COLLISION_SAFEMARGIN%d", i + 1, (float)safetyMargin[i]);
    return 0;
}

int jmcGetCollisionState(uint8_t *collisionState)
{
    *collisionState = mcb.collisionStateback;
    return 0;
}

int jmcSetStaticCollisionOnOff(uint8_t status)
{
    mcb.collisionDetection.staticCollisionFlag = status;
    writeUser("COLLISION_STATIC", status);
    return 0;
}

int jmcSetPowerLimit(uint8_t status, double Power)
{
    if (status > 1 || isnan(Power)) return -1;
    mcb.collisionDetection.powerFlag = status;
    mcb.collisionDetection.powerLimit = Power;
    writeUser("POWER_FLAG", status);
    writeUser("POWER_LIMIT", (float)Power);
    return 0;
}

int jmcMomentumAndPowerOnOff(uint8_t enableFlag, float MomentumLimit, float PowerLimit)
{
    if (enableFlag > 1 || isnan(MomentumLimit) || isnan(PowerLimit)) return -1;
    mcb.momentumPowerEnableFlag = enableFlag;
    mcb.momentumLimit = MomentumLimit;
    mcb.powerLimit = PowerLimit;
    if (mcb.safetyPara.safetyStopEnable == 2) {
        jfsSetMomentumPowerOnOff(enableFlag);
        jfsSetMomentumPowerParam(MomentumLimit, PowerLimit);
    }
    ConfigWriteEntry(kUserConfig, kSafetySection, "MOMENTUMPOWER_ENABLEFLAG", enableFlag);
    ConfigWriteEntry(kUserConfig, kSafetySection, "MOMENTUMPOWER_MOMENTUMLIMIT", MomentumLimit);
    ConfigWriteEntry(kUserConfig, kSafetySection, "MOMENTUMPOWER_POWERLIMIT", PowerLimit);
    return 0;
}

int jmcPowerReal(double *, double *power)
{
    float rated[6];
    kxmcJointDefaultTorque(rated);
    double t[6] = {0, 0, 0, 0, 0, 0};
    const int joints = mpb.sysJntsNo < 0 ? 0 : mpb.sysJntsNo > 6 ? 6 : mpb.sysJntsNo;
    for (int i = 0; i < joints; i++) t[i] = how.currentFeedback[i] * 0.001 * rated[i] * 101.0;
    double p = 0.0;
    for (int i = 0; i < 6; i++) p += fabs(t[i] * (mpb.j6vel.v[i] * 1000 * 0.017453292519943295));

    *power = 0.0;
    if (powerCount >= 100) {
        // The slot of the previous newest value is not yet overwritten, so
        // that value counts twice in this mean and p is not yet in it.
        memmove(powerIntegral, powerIntegral + 1, 99 * sizeof powerIntegral[0]);
        powerCount = 99;
        double sum = 0.0;
        for (int i = 0; i < 100; i++) sum += powerIntegral[i];
        *power = sum / 100;
    }
    powerIntegral[powerCount++] = (float)p;
    return 0;
}
