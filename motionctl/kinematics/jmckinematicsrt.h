#ifndef MOTIONCTL_KINEMATICS_JMCKINEMATICSRT_H
#define MOTIONCTL_KINEMATICS_JMCKINEMATICSRT_H

// Kinematics services of the motion cycle used by the state records, the
// error resets, the speed supervision and the drive enable control.

#include <stdint.h>

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

// Actual TCP path speed and orientation speed of the current cycle.
int jmcGetActualTCPSpeed(double *tcpSpeed, double *oriSpeed);

// Empties the external-axis request queue. 0.
int jmcExqClear(void);

#endif
