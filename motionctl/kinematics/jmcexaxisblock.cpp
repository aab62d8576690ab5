// Frames of the external axes: positioner and turntable forward kinematics
// and the frame of a linear rail that carries the robot.

#include "motionctl/kinematics/jmcexaxisblock.h"

#include <cmath>

#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

constexpr int kAxes = 4;

// A rail moves the robot only once its frame in the base is calibrated.
bool calibratedRail(const EXTERNALAXIS_DH &dh) {
    return mcb.exAxisControl.exAxisNum != 0 && dh.exAxisConfigure == 0 &&
           mcb.exAxisControl.exAxisCalibFlag == 1;
}

bool axisEnabled(int i) { return mcb.exAxisControl.exAxisEnableState[i] == 1; }

}  // namespace

int exAxisFwdKinematics(TRSF *t, const double *ej, EXTERNALAXIS_DH DHPara) {
    const double q1 = ej[0] * M_PI / 180.0;
    const double q2 = ej[1] * M_PI / 180.0;
    if (mcb.exAxisControl.exAxisNum == 0) return 0;
    if (mcb.exAxisDHPara.exAxisConfigure == 0) {
        if (mcb.exAxisControl.exAxisCalibFlag == 1) externalAxisInBaseRealTimeCalculate();
        return 0;
    }
    const double d1 = DHPara.exAxisDH_d1;
    const double d2 = DHPara.exAxisDH_d2;
    if (DHPara.exAxisConfigure == 1) {
        t->n = {std::cos(q1) * std::cos(q2), std::sin(q1) * std::cos(q2), std::sin(q2)};
        t->o = {-std::cos(q1) * std::sin(q2), -std::sin(q1) * std::sin(q2), std::cos(q2)};
        t->a = {std::sin(q1), -std::cos(q1), 0};
        t->p = {d2 * std::sin(q1), -d2 * std::cos(q1), d1};
    } else if (DHPara.exAxisConfigure == 4) {
        t->n = {std::cos(q1), std::sin(q1), 0};
        t->o = {0, 0, 1};
        t->a = {std::sin(q1), -std::cos(q1), 0};
        t->p = {0, 0, d1};
    }
    return 0;
}

int baseTrsfToExternalAxis(TRSF trsfInBase, TRSF exAxisInBase, TRSF *out) {
    TRSF inv;
    invertTrsf(&inv, &exAxisInBase);
    multTrsf(out, &inv, &trsfInBase);
    return 0;
}

int externalAxisTrsfToBase(TRSF trsfInExAxis, TRSF exAxisInBase, TRSF *out) {
    multTrsf(out, &exAxisInBase, &trsfInExAxis);
    return 0;
}

int externalAxisInBaseCalculate(double exAxisPos, TRSF *out) {
    // The carriage travels along x of the rail frame: shift the base seen
    // from the rail by the travel.
    TRSF baseInRail;
    invertTrsf(&baseInRail, &mpb.externalAxisInBase_Origin);
    baseInRail.p.x += exAxisPos;
    invertTrsf(out, &baseInRail);
    return 0;
}

int externalAxisInBaseRealTimeCalculate(void) {
    double x = 0;
    if (calibratedRail(mcb.exAxisDHPara)) {
        for (int i = 0; i < kAxes; i++) {
            if (axisEnabled(i)) {
                x = mpb.externalAxisPos[i];
                break;
            }
        }
    }
    return externalAxisInBaseCalculate(x, &mpb.externalAxisInBase_RT);
}

int toolInBaseTrsfToToolInExAxis_Order(TRSF toolInBase, EXTERNALAXIS_DH DHPara, EXAXIS_POS exAxis_Pos,
                                       TRSF *toolInExAxis) {
    if (!calibratedRail(DHPara)) {
        *toolInExAxis = toolInBase;
        return 0;
    }
    // With no enabled axis the rail stands at its calibration position.
    double x = 0;
    for (int i = 0; i < kAxes; i++) {
        if (axisEnabled(i)) x = exAxis_Pos.exAxisPos[i];
    }
    TRSF rail;
    externalAxisInBaseCalculate(x, &rail);
    return baseTrsfToExternalAxis(toolInBase, rail, toolInExAxis);
}

int toolInExAxisTrsfToToolInBase_Order(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, const float *auxAng,
                                       TRSF *toolInBase) {
    if (!calibratedRail(DHPara)) {
        *toolInBase = toolInExAxis;
        return 0;
    }
    double x = 0;
    for (int i = 0; i < kAxes; i++) {
        if (axisEnabled(i)) {
            x = auxAng[i];
            break;
        }
    }
    TRSF rail;
    externalAxisInBaseCalculate(x, &rail);
    return externalAxisTrsfToBase(toolInExAxis, rail, toolInBase);
}

int toolInBaseTrsfToToolInExAxis_RealTime(TRSF toolInBase, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInExAxis) {
    if (!calibratedRail(DHPara)) {
        *toolInExAxis = toolInBase;
        return 0;
    }
    return baseTrsfToExternalAxis(toolInBase, exAxisInBase_RT, toolInExAxis);
}

int toolInExAxisTrsfToToolInBase_RealTime(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInBase) {
    if (!calibratedRail(DHPara)) {
        *toolInBase = toolInExAxis;
        return 0;
    }
    return externalAxisTrsfToBase(toolInExAxis, exAxisInBase_RT, toolInBase);
}
