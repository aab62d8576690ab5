#ifndef FORCECTL_FORCESENSOR_KXMCCONSTFORCECYCLE_H
#define FORCECTL_FORCESENSOR_KXMCCONSTFORCECYCLE_H

// The cycle of constant-force control: once per 1 ms motion cycle the force
// error of each selected Cartesian axis becomes a small step, the steps add
// up to six offsets (mm, degrees) and the offsets move the planned flange
// pose. An offset past its limit switches the control off, writes its axis's
// command-point error word and moves the planner's goal to the pose
// commanded now. Called by the set-point solver on each road that ends in a
// flange pose for the inverse kinematics; reads the wrench the input phase
// wrote this cycle.

#include "jubomath.h"

// posBefore: the planned flange pose in base coordinates; *posAfter, written
// on every call, the corrected one. 0 (active or inactive), -1 on a trip.
int constForceControl(TRSF posBefore, TRSF *posAfter);

// Disarms the sensor collision guard and switches constant-force control
// off with its offsets and the gain adaptation cleared. 0.
int resetForceControlPara(void);

#endif
