// Posture strategies, the joint acceleration ratio and acceleration
// smoothing: persistent settings and the per-cycle smoothed set point.

#include <string.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinespeed.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Stores motion settings in the shared block and the user configuration file, and computes one
// smoothed set point per call. The setters test a value before storing it, so a refused one
// changes neither place. The set-point routine describes the move in a fresh plan built from its
// limits and phase times, has the trajectory library prepare from it, then interpolates by the
// kind of move.
const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kSection[] = "USER_PARAM";

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Base joint acceleration (deg/s^2) of joint j for the arm's type: the heavy
// lower joints of some arms accelerate less.
double baseJointAccel(int robotType, int j) {
    int lowerJoints = 0;
    double lowerBase = 360;
    if (inRange(robotType, 201, 400) || robotType == 902) {
        lowerJoints = 2, lowerBase = 240;
    } else if (inRange(robotType, 401, 500) || inRange(robotType, 1001, 1100)) {
        lowerJoints = 3, lowerBase = 120;
    } else if (robotType == 901) {
        lowerJoints = 3, lowerBase = 300;
    }
    // j counts from 0: type 450 gives 120 for j 0 to 2 and 360 from j 3 on; a type outside the
    // listed ranges has no lower joints and gets 360 throughout.
    return j < lowerJoints ? lowerBase : 360;
}

// Braking takes the same rate as speeding up, and fields not set here stay zero. Phases of 0.2,
// 1.0 and 0.2 give a total t of 1.4.
PVTparam profileOf(double vc, double acc, const JMC_TIMES &t) {
    PVTparam p;
    memset(&p, 0, sizeof(p));
    p.vc = vc;
    p.acc = acc;
    p.dec = acc;
    p.t1 = t.tPs;
    p.t2 = t.tCrs;
    p.t3 = t.tNgt;
    p.t = t.tPs + t.tCrs + t.tNgt;
    return p;
}

// An on/off setting: 0 or 1 is stored in the block and the file, anything
// else is refused.
int storeSwitch(uint8_t value, uint8_t *field, const char *key) {
    // The value is unsigned, so this one test leaves just 0 and 1.
    if (value > 1) return -1;
    *field = value;
    ConfigWriteEntry(kUserConfig, kSection, key, value);
    return 0;
}

}  // namespace

int jmcSetPositionPosturePlan(uint8_t strategy) {
    return storeSwitch(strategy, &mcb.positionPostureStrategy, "POSITIONPOSTURE_STRATEGY");
}

int jmcSetArcCirclePosturePlan(uint8_t strategy) {
    return storeSwitch(strategy, &mcb.arccirclePostureStrategy, "ARCCIRCLEPOSTURE_STRATEGY");
}

int jmcSetMaxAccValue(int accValue) {
    if (accValue < 360 || accValue > 1440) return -1;
    // The ratio runs from 1 to 4 and scales each joint's own base: 720 on a type 201 arm gives
    // ratio 2, so 480 for the first two joints and 720 for the others.
    mcb.maxAccRatio = accValue / 360.0;
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        mpb.defaultJointAccel.v[j] = mcb.maxAccRatio * baseJointAccel(mcb.robotType, j);
    }
    ConfigWriteEntry(kUserConfig, kSection, "MAXACC_RATIO", (float)mcb.maxAccRatio);
    return 0;
}

int jmcAccSmoothStartEnd(uint8_t status) { return storeSwitch(status, &mcb.accSmoothCtl, "ACCSMOOTH_CTL"); }

// A joint move uses jointResult, a line, arc or circle uses trsfResult. Any other mode returns 0
// with both left as the caller had them, so 0 alone does not mean a set point was computed.
int jmcAccSmoothProcess(int interMode, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, int num,
                        double *jointResult, TRSF *trsfResult) {
    KXMCACCSMOOTHPLANNING plan;
    // Each branch fills just its own part of the plan; zeroing gives the rest, such as T2 on a
    // line, a defined value.
    memset(&plan, 0, sizeof(plan));
    plan.totalInterpNum = (uint64_t)mpb.ci.sigma;
    if (interMode == JOINT) {
        plan.mode = 0;
        for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
            plan.Q0[j] = mpb.preJntPos.v[j];
            plan.Q1[j] = mpb.jointPos.v[j];
            plan.joint[j] = profileOf(mpb.curLimitsJnt.maxVel.v[j], mpb.curLimitsJnt.maxAcc.v[j], mpb.finalJntTime);
        }
    } else if (interMode == CARTESIANLIN || interMode == CARTESIANARC || interMode == CARTESIANCIRCLE) {
        if (interMode == CARTESIANLIN) {
            plan.mode = 1;
            plan.T0 = preEndTrsf;
            plan.T1 = endTrsf;
        } else {
            plan.mode = interMode == CARTESIANARC ? 2 : 3;
            plan.passT1Flag = mcb.arccirclePostureStrategy;
            plan.T0 = preEndTrsf;
            plan.T1 = middleTrsf;
            plan.T2 = endTrsf;
        }
        plan.LINARC.totalInterpNum = mpb.ci.sigma;
        // Both profiles share the trajectory's phase times, so translation and rotation change
        // phase together while each keeps its own limits.
        plan.LINARC.linearPVT = profileOf(mpb.curLimitsGoto.maxVel, mpb.curLimitsGoto.maxAcc, mpb.finalTrjTime);
        plan.LINARC.angularPVT =
            profileOf(mpb.curLimitsGoto.maxVelRot, mpb.curLimitsGoto.maxAccRot, mpb.finalTrjTime);
    } else {
        return 0;
    }

    // The interpolation calls below receive the switch and num but no plan, so this preparation
    // has to come first; if it fails, none of them is tried.
    int ret = kxmcGetAccSmoothPlanningPara(mcb.accSmoothCtl, plan);
    if (ret == -1) {
        Write_Log(LOG_ERR, "kxmcGetAccSmoothPlanningPara ret %d", ret);
        return -1;
    }
    if (interMode == JOINT) {
        ret = kxmcAccSmoothPTPInterpolation(mcb.accSmoothCtl, num, jointResult);
        if (ret == -1) Write_Log(LOG_ERR, "kxmcAccSmoothPTPInterpolation ret %d", ret);
    } else if (interMode == CARTESIANLIN) {
        ret = kxmcAccSmoothLINInterpolation(mcb.accSmoothCtl, num, trsfResult);
        if (ret == -1) Write_Log(LOG_ERR, "kxmcAccSmoothLINInterpolation ret %d", ret);
    } else {
        ret = kxmcAccSmoothArcCircleInterpolation(mcb.accSmoothCtl, num, trsfResult);
        if (ret == -1) Write_Log(LOG_ERR, "kxmcAccSmoothArcCircleInterpolation ret %d", ret);
    }
    return ret == -1 ? -1 : 0;
}
