#ifndef FORCECTL_TORQUE_KXMCTORQUECONTROL_H
#define FORCECTL_TORQUE_KXMCTORQUECONTROL_H

// The joint-torque feed-forward of the 1 ms motion cycle: model torque,
// hand-guiding controllers, collision reaction and a share of the modelled
// friction, written as the per-mille torque word of each joint drive.

#include <stdint.h>

#include "jubomath.h"

// A drive word: truncated toward zero, saturated to the int16 range (an
// infinite value by its sign, so that the current check trips), NaN 0.
int16_t torqueWord(double perMille);

// One cycle at the joint positions q (degrees): the measured positions in
// hand guiding, the delayed commanded positions otherwise.
void gravityTorqueControl(JNTS *q);

// Ends hand guiding and logs the path that ended it (0 TCP over-speed,
// 1 interference zone, 2 to 4 the ends of the collision reaction, 5 power
// limit).
void kxmcLeaveDrag(int path);

#endif
