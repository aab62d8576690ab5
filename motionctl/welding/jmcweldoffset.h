#ifndef MOTIONCTL_WELDING_JMCWELDOFFSET_H
#define MOTIONCTL_WELDING_JMCWELDOFFSET_H

// Services around welding motions: the angular-speed scaling of linear
// moves, the through-arc correction replay, the multi-layer weld offset and a
// Cartesian offset applied as a transform.

#include <stdint.h>

#include "jubomath.h"
#include "motioncontroller_types.h"

// Orientation speed and acceleration of linear moves at speedRatio percent
// (0..300) of the defaults (status 1), or off (0). 0, or -1 with nothing
// changed.
int jmcSetAngularSpeedStartEnd(uint8_t status, int speedRatio, int curLine);
// Replay of the recorded through-arc correction on (1) or off (0, the goal
// re-based on the command). 0, or -1.
int jmcArcWeldTraceStartEnd(uint8_t status, int curLine);
// Multi-layer offset in the base frame from three taught positions: dx along
// pointo->pointx, dz along pointo->pointz, db about their normal. 0.
int jmcOffsetTrsfToBase(TRSF pointo, TRSF pointx, TRSF pointz, double dx, double dz, double db, int curLine,
                        TOOL *offset);
// resultPoint = offset x cmdPoint as transforms (config not written). 0.
int jmcCmdPointOffsetTransform(ROBCARTPOS *resultPoint, ROBCARTPOS cmdPoint, ROBCARTPOS offset);

#endif
