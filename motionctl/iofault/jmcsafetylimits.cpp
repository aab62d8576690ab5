// Safety limits and stop settings.

#include "motionctl/iofault/jmcsafetylimits.h"

#include <math.h>
#include <stdio.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Checks run-time safety settings, stores them in the shared parameter blocks and saves them in
// user.config, and clears configuration errors ahead of a reload or check. Most public setters are
// thin wrappers over setJointLimits, setFlag and setReduceSpeed, which validate first, then store,
// then save, so a refusal with -1 leaves the old settings whole. The configuration functions clear
// their own error codes first and then reduce the result of the controller's routine to 0 or -1.
const char *const userConfig = "/usr/local/etc/controller/user.config";

void saveUser(const char *key, double value) { ConfigWriteEntry(userConfig, "USER_PARAM", key, (float)value); }

// Both ends belong to the range: 700 lies in 501..700.
bool in(int type, int lo, int hi) { return type >= lo && type <= hi; }
// Types 701..900 without 702 and 703.
bool hbFamily(int type) { return in(type, 701, 900) && type != 702 && type != 703; }

// Picks the part of the user.config key that depends on robot type and joint index 0..5. Type 3
// gives J1, KX3_LEFT_J2, KX3_J3, KX3_LEFT_J4, J5, J6. A changed stem would send a limit to another
// key than the one it was saved under before.
const char *jointStem(int type, int joint)
{
    switch (joint) {
    case 0:
        return in(type, 501, 700) ? "LYR_J1" : "J1";
    case 1:
        return type == 3 ? "KX3_LEFT_J2" : "J2";
    case 2:
        // The range ends at 600 here but at 700 for joints 0, 4 and 5, so type 650 has LYR_J1,
        // LYR_J5 and LYR_J6 beside a plain J3.
        if (in(type, 1, 100) || in(type, 501, 600) || type == 901) return "KX3_J3";
        return hbFamily(type) ? "HB_J3" : "J3";
    case 3:
        if (hbFamily(type)) return "HB_J4";
        return type == 3 ? "KX3_LEFT_J4" : "J4";
    case 4:
        if (in(type, 501, 700)) return "LYR_J5";
        if (hbFamily(type)) return "HB_J5";
        if (type == 902) return "GC10_J5";
        return type == 901 ? "PZ3_J5" : "J5";
    default:
        if (in(type, 501, 700)) return "LYR_J6";
        // Types 702 and 703, left out of hbFamily, have a stem of their own for this joint alone.
        return (type == 702 || type == 703) ? "KX3HBL_J6" : "J6";
    }
}

bool allFinite(const double *v)
{
    for (int j = 0; j < 6; j++)
        if (!isfinite(v[j])) return false;
    return true;
}

int setJointLimits(const double *values, float *limits, bool upper)
{
    if (!allFinite(values)) return -1;  // a NaN limit would disable the checks
    for (int j = 0; j < 6; j++) limits[j] = (float)values[j];
    // Comes after the narrowing to float, so that the board receives the very values stored in
    // limits.
    if (mcb.safetyPara.safetyStopEnable == 2) {
        if (upper)
            jfsSetRobotJointPosiSoftLimit(limits);
        else
            jfsSetRobotJointNegaSoftLimit(limits);
    }
    static const int saveOrder[6] = {0, 4, 5, 2, 1, 3};
    char key[48];
    for (int j : saveOrder) {
        // For type 3, joint 1 and an upper limit the key is KX3_LEFT_J2_MAX_JOINT_LIMIT.
        snprintf(key, sizeof key, "%s_%s_JOINT_LIMIT", jointStem(mcb.robotType, j), upper ? "MAX" : "MIN");
        saveUser(key, limits[j]);
    }
    return 0;
}

int setFlag(uint8_t &field, uint8_t value, const char *key)
{
    if (value > 1) return -1;
    field = value;
    saveUser(key, value);
    return 0;
}

// Caps the axes to check at six, the number the loops and keys here are built for.
int jointCount(void) { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

int setReduceSpeed(int mode, const double *jspeed, double cspeed, double *joints, double &cart)
{
    // Written as a negated range because a NaN fails every comparison and is thus refused too. The
    // joints and the TCP speed are all tested before the first store.
    for (int j = 0; j < jointCount(); j++)
        if (!(jspeed[j] >= 1e-6 && jspeed[j] <= mpb.defaultJointVel.v[j])) return -1;
    if (!(cspeed >= 1e-6 && cspeed <= mpb.defaultTransVel)) return -1;
    for (int j = 0; j < jointCount(); j++) joints[j] = jspeed[j];
    cart = cspeed;
    char key[32];
    for (int j = 0; j < 6; j++) {
        snprintf(key, sizeof key, "REDUCEMODE%d_J%d_V", mode, j + 1);
        // Saves the stored field rather than jspeed: on a five-axis robot the J6 key gets the
        // value the field already held, since only five speeds were taken over.
        ConfigWriteEntry(userConfig, "REDUCEMODE_PARAM", key, (float)joints[j]);
    }
    snprintf(key, sizeof key, "REDUCEMODE%d_TCP_V", mode);
    ConfigWriteEntry(userConfig, "REDUCEMODE_PARAM", key, (float)cart);
    return 0;
}

// Drives the error-stop outputs low and clears a word holding one of codes.
void clearWord(uint32_t &word, uint32_t code1, uint32_t code2)
{
    // Loaded once, so that both comparisons see the same value. Any other code stays in the word,
    // and the output is then left as it is.
    const uint32_t now = SharedLoad(word);
    if (now != code1 && now != code2) return;
    doConfigHandle(1, 0);
    SharedStore(word, kxCtlFileOK);
}

// Unlike clearWord, clears whatever parameter error is present, not just a given pair of codes.
void clearParaError(void)
{
    if (SharedLoad(mcb.paraError) == kxCtlParaOK) return;
    doConfigHandle(1, 0);
    SharedStore(mcb.paraError, kxCtlParaOK);
}

}  // namespace

int jmcSetJointLimitMax(const double *jMax) { return setJointLimits(jMax, jlc.jmax, true); }
int jmcSetJointLimitMin(const double *jMin) { return setJointLimits(jMin, jlc.jmin, false); }

int jmcSetCollisionValue(int errorTime, const float *value)
{
    if (errorTime < 0 || errorTime > 100) return -1;
    for (int j = 0; j < jointCount(); j++)
        if (!(value[j] >= 0.0f && value[j] <= 1.0f)) return -1;
    mpb.collisionErrorTime = errorTime;
    // Pairs value[0] with j1CollisionValue and so on; the order has to stay that of the joints.
    float *fields[6] = {&mpb.j1CollisionValue, &mpb.j2CollisionValue, &mpb.j3CollisionValue,
                        &mpb.j4CollisionValue, &mpb.j5CollisionValue, &mpb.j6CollisionValue};
    for (int j = 0; j < 6; j++) *fields[j] = value[j];
    saveUser("COLLISION_ERROR_TIME", errorTime);
    char key[32];
    for (int j = 0; j < 6; j++) {
        snprintf(key, sizeof key, "J%d_COLLISIONVALUE", j + 1);
        saveUser(key, value[j]);
    }
    return 0;
}

int jmcSetSafetyStopPause(uint8_t stoppause) { return setFlag(mcb.safetyStopPauseFlag, stoppause, "SAFETY_STOP_PAUSE"); }

int jmcSetSafetyStopOpenClose(uint8_t status)
{
    return setFlag(mcb.safetyStopCloseFlag, status, "SAFETY_OPEN_CLOSE");
}

int jmcSetReduceMode1Speed(const double *jspeed, double cspeed)
{
    return setReduceSpeed(1, jspeed, cspeed, mcb.reduceMode1JointVel, mcb.reduceMode1CartVel);
}

int jmcSetReduceMode2Speed(const double *jspeed, double cspeed)
{
    return setReduceSpeed(2, jspeed, cspeed, mcb.reduceMode2JointVel, mcb.reduceMode2CartVel);
}

int jmcUserConfigUpdate(void)
{
    Write_Log(LOG_INFO, "UserConfigUpdate");
    // Cleared before the reload, so that an error raised during jmcUserInit is not wiped out
    // afterwards.
    clearWord(mcb.fileError, 0x18000003u, 0x18000004u);
    clearParaError();
    return jmcUserInit(&mpb, &jlc, &mcb) == 0 ? 0 : -1;
}

int jmcUserConfigCheck(void)
{
    Write_Log(LOG_INFO, "UserConfigCheck");
    clearWord(mcb.fileError, 0x18000003u, 0x18000004u);
    clearParaError();
    // Clears the same errors as jmcUserConfigUpdate but calls jmcUserCheck in place of
    // jmcUserInit.
    return jmcUserCheck(&mpb, &jlc, &mcb) == 0 ? 0 : -1;
}

int jmcExaxisConfigCheck(void)
{
    Write_Log(LOG_INFO, "ExaxisConfigCheck");
    // This check and the two after it clear only their own pair of file codes; paraError stays as
    // it is.
    clearWord(mcb.fileError, 0x18000005u, 0x18000006u);
    return jmcExaxisCheck(&mpb, &mcb) == 0 ? 0 : -1;
}

int jmcSpeedConfigCheck(void)
{
    Write_Log(LOG_INFO, "SpeedConfigCheck");
    clearWord(mcb.fileError, 0x1800000Du, 0x1800000Eu);
    return jmcSpeedCheck(&mpb, &mcb) == 0 ? 0 : -1;
}

int jmcLoadConfigCheck(void)
{
    Write_Log(LOG_INFO, "LoadConfigCheck");
    clearWord(mcb.fileError, 0x1800000Bu, 0x1800000Cu);
    return jmcLoadCheck(&mpb, &mcb) == 0 ? 0 : -1;
}
