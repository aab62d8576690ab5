#ifndef MOTIONCTL_ONLINE_JMCONLINEREWELD_H
#define MOTIONCTL_ONLINE_JMCONLINEREWELD_H

// Start point for welding an interrupted stretch again: the interrupted
// linear or arc motion is re-sampled from its stored plan, the robot's place
// on it found and a back length walked back. Caller's thread, robot at rest.

#include <stdint.h>

#include "motioncontroller_types.h"

// backlength -0.000001..50 mm (below 0.000001 in magnitude: zero). motionType
// 0 other, 1 linear, 2 arc; middlePoint only for an arc (zeroed otherwise).
// 0 found inside the segment; -1 the walk reached the segment's first cycle
// (points valid); -2 backlength out of range (nothing written); -3 no joint
// solution for the start or middle point.
int jmcGetReWeldStartPoint(float backlength, uint8_t *motionType, ROBPOS *startPoint, ROBPOS *middlePoint);

#endif
