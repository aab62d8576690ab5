#ifndef MOTIONCTL_KINEMATICS_JMCADVANCEMATH_H
#define MOTIONCTL_KINEMATICS_JMCADVANCEMATH_H

// Kinematics services of the motion library used by the motion data model.

#include <stdint.h>

#include "jubomath.h"

// Forward kinematics of the arm that mcb.robotType selects: the flange pose
// in the base frame and the configuration word of six joint angles (degrees).
// 1 when the arm model reports the pose as singular or unreachable, else 0.
int newFwdKinematics(TRSF *t6, uint64_t *config, const double *joint);

#endif
