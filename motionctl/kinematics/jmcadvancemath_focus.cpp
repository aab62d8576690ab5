// Focus point: calibrated from poses that all aim a tool at one point in
// space, set directly, and tracked by the motion thread while switched on.

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Calibration and direct setting both end here, so the focus in memory and the persisted one
// change together.
void storeFocus(const VECT &p) {
    mpb.focusPointXYZ = p;
    kin::persist(USER_CONFIG, "RCM_PARAM", "FOCUS_COORD_X", p.x);
    kin::persist(USER_CONFIG, "RCM_PARAM", "FOCUS_COORD_Y", p.y);
    kin::persist(USER_CONFIG, "RCM_PARAM", "FOCUS_COORD_Z", p.z);
}

}  // namespace

// Takes 3 to 8 poses; the upper bound is the size of the local array. The outputs and the stored
// focus are written only once the calculation has succeeded, so a failed calibration keeps the
// previous focus.
int jmcFocusCalibration(VECT *focusPoint, float *error, ROBCARTPOS *inputTR, uint8_t count) {
    if (count < 3 || count > 8) return -1;
    TRSF poses[8];
    // Clears all eight entries, so those beyond count hold zeros and not stack contents when the
    // array is handed over.
    for (int i = 0; i < 8; i++) zeroTrsf(&poses[i]);
    for (int i = 0; i < count; i++) {
        const ROBCARTPOS &p = inputTR[i];
        poses[i] = kin::poseToTrsf(p.x, p.y, p.z, p.a, p.b, p.c);
    }
    VECT point = {0, 0, 0};
    float err = 0;
    if (kxmcFocusPointCalc(poses, count, &point, &err) == -1) return -1;
    *focusPoint = point;
    *error = err;
    storeFocus(point);
    return 0;
}

int jmcSetFocus(VECT focusPoint) {
    storeFocus(focusPoint);
    return 0;
}

// Status 1 switches tracking on and 0 switches it off; larger values are refused before anything
// changes.
int jmcFocusStartEnd(uint8_t status, AutoTraceCoeff focuspara, int curLine) {
    if (status >= 2) return -1;
    SharedStore(mcb.focusCtl, status);
    mpb.focusInputPara = focuspara;
    // Only switching off asks for a goal update; the trace state below is initialised anew in both
    // cases.
    if (status == 0) jmcRequestGoalUpdate(0);
    kxmcAutoFocusTraceInit(&mpb.focusCtlPara);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}
