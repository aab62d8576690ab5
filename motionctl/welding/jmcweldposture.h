#ifndef MOTIONCTL_WELDING_JMCWELDPOSTURE_H
#define MOTIONCTL_WELDING_JMCWELDPOSTURE_H

// Torch posture changes during seam tracking: the plate type, feature points
// found ahead in the weld-track queue from the seam's slope, the slope- and
// distance-based posture adjustment and the time profile of one change. The
// change operations write only the rotation of cPoint.

#include <stdint.h>

#include "jubomath.h"

// Plate type 0..4. 0, or -1 above 4.
int jmcSetWeldPlateType(uint8_t plateType);
// Queue position num tested for a feature point: *result 0 none, 1..4 the
// event, 5 too few queued points (then -1). 0.
int featurePointIdentify(int num, uint8_t *result);
// One step of the change of the pending feature-point event. 0, or -1 while
// the pose does not match the change's start posture.
int featurePointPostureAdjust(TRSF lastPoint, uint8_t *postureAdjustStatus, TRSF *cPoint);
// Slope-based detection and change step. 0.
int postureAdjustCompute(TRSF lastPoint, TRSF curPoint, TRSF *cPoint);
// Distance-based detection and change step. 0.
int postureAdjustComputeDistance(TRSF startPoint, TRSF lastPoint, TRSF curPoint, TRSF *cPoint);
// One angle of a change from start to end at step numPoint. 0, or -1
// (nothing written) beyond the change time.
int postureAdjustPlan(double start, double end, int numPoint, double *planPoint);

#endif
