// Run-time tuning of the arm model: DH compensation deltas and their mode,
// the joint feed-forward ratios, the acceleration override of following
// moves and the turn numbers of the PLC position convention. Live values
// change at once (the kinematics use them at their next call); the
// persisted ones are restored by the start-up loaders.

#include <cmath>
#include <cstdio>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

constexpr const char *kDhSection = "DH_PARAM";
constexpr const char *kUserSection = "USER_PARAM";

double clampDelta(double v, double limit) {
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

// Arms of codes 1001 to 1100 take larger corrections.
double dhDeltaLimit(int robotType) { return (robotType >= 1001 && robotType <= 1100) ? 3.0 : 1.0; }

void persistSeries(const char *file, const char *section, const char *pattern, const double *values) {
    char key[48];
    for (int j = 0; j < kin::kJoints; j++) {
        snprintf(key, sizeof key, pattern, j + 1);
        kin::persist(file, section, key, values[j]);
    }
}

// Checks and stores the ratios joint by joint; the first one outside 0 to 3
// ends the setter, the joints before it keep their new values.
int setFeedForwardRatio(const double *ratios, double *target, const char *logFormat, const char *keyPattern) {
    const int joints = mpb.sysJntsNo > kin::kJoints ? kin::kJoints : mpb.sysJntsNo;
    for (int i = 0; i < joints; i++) {
        if (ratios[i] < 0.0 || ratios[i] > 3.0) return -1;
        target[i] = ratios[i];
    }
    Write_Log(LOG_INFO, logFormat, target[0], target[1], target[2], target[3], target[4], target[5]);
    persistSeries(USER_CONFIG, kUserSection, keyPattern, target);
    return 0;
}

}  // namespace

int jmcSetDHPara(JMC_DH_CMPST dh) {
    const double limit = dhDeltaLimit(mcb.robotType);
    dh.cmpstD1 = clampDelta(dh.cmpstD1, limit);
    dh.cmpstA2 = clampDelta(dh.cmpstA2, limit);
    dh.cmpstA3 = clampDelta(dh.cmpstA3, limit);
    dh.cmpstD4 = clampDelta(dh.cmpstD4, limit);
    dh.cmpstD5 = clampDelta(dh.cmpstD5, limit);
    dh.cmpstD6 = clampDelta(dh.cmpstD6, limit);
    mcb.dhParaDelta = dh;

    if (mcb.safetyPara.safetyStopEnable == 2) {
        float board[6] = {(float)dh.cmpstD1, (float)dh.cmpstA2, (float)dh.cmpstA3,
                          (float)dh.cmpstD4, (float)dh.cmpstD5, (float)dh.cmpstD6};
        jfsSetRobotDHCmpst(board);
    }

    // The six-value form has no D2, D3, A1, A4, A5, A6: they are written as 0.
    const double d[kin::kJoints] = {dh.cmpstD1, 0, 0, dh.cmpstD4, dh.cmpstD5, dh.cmpstD6};
    const double a[kin::kJoints] = {0, dh.cmpstA2, dh.cmpstA3, 0, 0, 0};
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_D%d", d);
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_A%d", a);
    return 0;
}

int jmcGetDHPara(JMC_DH_CMPST *dh) {
    *dh = mcb.dhParaDelta;
    return 0;
}

int jmcSetDHCompenMode(uint8_t mode) {
    if (mode > 1) return -1;
    mcb.dhCompenMode = mode;
    kin::persist(USER_CONFIG, kUserSection, "DHCOMPEN_MODE", mode);
    return 0;
}

int jmcSetAllDHPara(DHCPALLPARAM dh) {
    mcb.dhAllParaDelta = dh;
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_D%d", dh.d);
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_A%d", dh.a);
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_ALPHA%d", dh.alpha);
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_BETA%d", dh.beta);
    persistSeries(DHPARA_CONFIG, kDhSection, "DH_DELTA_SITA%d", dh.theta);
    return 0;
}

int jmcGetAllDHPara(DHCPALLPARAM *dh) {
    *dh = mcb.dhAllParaDelta;
    return 0;
}

int jmcSetAccFeedForwardRatio(const double *ratios) {
    return setFeedForwardRatio(ratios, mpb.jointAccFFRatio, "accff %f %f %f %f %f %f", "J%d_A_FF_RATIO");
}

int jmcSetDynFeedForwardRatio(const double *ratios) {
    return setFeedForwardRatio(ratios, mpb.jointDynFFRatio, "dynff %f %f %f %f %f %f", "J%d_D_FF_RATIO");
}

int jmcSetVelFeedForwardRatio(const double *ratios) {
    return setFeedForwardRatio(ratios, mpb.jointVelFFRatio, "velff %f %f %f %f %f %f", "J%d_V_FF_RATIO");
}

int jmcSetOaccScale(float oacc, int curLine) {
    if ((double)oacc < -0.000001 || (double)oacc > 100.000001) return -1;
    mcb.oaccFlag = std::fabs(oacc) < 0.000001f ? 0 : 1;
    mcb.oaccValue = oacc;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

// The turn words are shared: the motion cycle sets them from each linear
// move it starts, and the state frame thread reads them.
int jmcSetRobotTurnNumber_Siemens(uint8_t turnMode, const uint8_t *turnNumber) {
    SharedStore(mpb.turnMode, turnMode);
    SharedStoreArray(mpb.turnNumber, turnNumber, 4);
    return 0;
}

int jmcGetRobotTurnNumber_Siemens(uint8_t *turnNumber) {
    SharedLoadArray(turnNumber, mpb.turnNumber, 4);
    return 0;
}
