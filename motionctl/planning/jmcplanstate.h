#ifndef MOTIONCTL_PLANNING_JMCPLANSTATE_H
#define MOTIONCTL_PLANNING_JMCPLANSTATE_H

// Planning state read by the robot state records.

// Conveyor speed in mm/s. 0.
int conveyorSpeedCalculate_mmps(double *conveyorSpeed);
// Index of the discrete or joint-spline point being executed. 0.
int jmcGetDiscretePNum(int *pNum);

// Emptying the conveyor object-detection queue and the motion-synchronous IO
// queue: motionctl/controller/jmcmotionplanner.h.
#include "motionctl/controller/jmcmotionplanner.h"

#endif
