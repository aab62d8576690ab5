#ifndef MOTIONCTL_KINEMATICS_JMCKINEMATICSRT_H
#define MOTIONCTL_KINEMATICS_JMCKINEMATICSRT_H

// Kinematics services of the motion cycle used by the state records, the
// error resets, the speed supervision and the drive enable control.

#include <stdint.h>

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/controller/jmcmotionplanner.h"

#endif
