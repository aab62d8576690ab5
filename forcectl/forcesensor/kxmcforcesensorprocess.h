#ifndef FORCECTL_FORCESENSOR_KXMCFORCESENSORPROCESS_H
#define FORCECTL_FORCESENSOR_KXMCFORCESENSORPROCESS_H

// Cyclic processing of the tool-flange force/torque sensor: the six raw
// words become the filtered sensor-frame wrench mpb.forceOrigin and the
// compensated wrench mpb.forceRCS in the chosen reference frame, once per
// motion cycle in its input phase.

#include <stdint.h>

#include "forcectl_types.h"
#include "jubomath.h"

// 1 while t06Last holds the flange pose the base frame is taken from.
extern uint8_t DragToCartFlag;
extern TRSF t06Last;

// One cycle on the six sensor words fx, fy, fz, mx, my, mz (the low 16
// bits of each are the signed count). 0.
int forceSensorDataProcess(int32_t *forcedata);
// Zero, payload and offset removed from mpb.forceOrigin, then expressed in
// the frame of forceSensorRcs; also refreshes forceOriginEnd. 0.
int trsfToRCS_force(FORCESENSOR_DATA *result);
// The wrench of the sensor payload's weight in the flange frame. 0.
int forceSensorDataGravityCompensation(FORCESENSOR_DATA *result);
// The sensor frame on the flange, taken whole while the interpreter may
// rewrite it.
FORCESENSOR_COORD forceSensorCoordLoad(void);

#endif
