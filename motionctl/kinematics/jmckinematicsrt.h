#ifndef MOTIONCTL_KINEMATICS_JMCKINEMATICSRT_H
#define MOTIONCTL_KINEMATICS_JMCKINEMATICSRT_H

// Kinematics services of the motion cycle used by the state records, the
// error resets and the speed supervision.

#include <stdint.h>

#include "jubomath.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"

// TCP pose (x, y, z, a, b, c) of six joints (degrees) with the active tool:
// baseFlag 0 in the active work-piece frame, 1 in the base frame.
int jointTrsfToToolCartTCF_RT(uint8_t baseFlag, const double *joint, ROBCARTPOS *pose);
// The same for the flange pose, without the tool.
int jointTrsfToEndCartTCF_RT(uint8_t baseFlag, const double *joint, ROBCARTPOS *pose);

// End frames of the previous and of the current motion goal.
int getMotionPreEndTrsfEndTrsf(TRSF *preEnd, TRSF *end);

// With status 1 sets the alarm-reset bit of external axis axisBit (1, 2, 4, 8).
int jmcExternalAxisAlarmClear(uint8_t axisBit, uint8_t status);

// Actual TCP path speed and orientation speed of the current cycle.
int jmcGetActualTCPSpeed(double *tcpSpeed, double *oriSpeed);

// Moving average of one axis: with filterTime 0 the value itself; otherwise
// the value until filterTime - 1 samples are held, then the mean of the last
// filterTime samples. -1 for an axis outside 0..5, else 0.
int moveAverage(AVERAGE_FILTER *filter, double value, int axis, int filterTime, double *out);

// Re-expresses a base-frame tool transform in the external-axis end frame.
int toolInBaseTrsfToToolInExAxis_RealTime(TRSF toolInBase, EXTERNALAXIS_DH dh, TRSF exAxisInBase, TRSF *result);
// Expresses a base-frame pose in work-piece frame workPieceNum.
int baseTrsfToWorkPiece(int workPieceNum, TRSF pose, TRSF *result);
// Empties the external-axis request queue. 0.
int jmcExqClear(void);

#endif
