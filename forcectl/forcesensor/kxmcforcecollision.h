#ifndef FORCECTL_FORCESENSOR_KXMCFORCECOLLISION_H
#define FORCECTL_FORCESENSOR_KXMCFORCECOLLISION_H

// Collision guard on the compensated sensor wrench: armed by a command, it
// checks the selected axes against a band around a centre once per motion
// cycle and reacts by the controller's collision strategy.

#include <stdint.h>

#include "forcectl_types.h"

// Arms (1) or disarms (0) the guard with its band. -1 bad status (with
// kxCtlIOVALUEError), bad sensor slot or selection; -2 sensor inactive.
int jmcCollisionStartStop(uint8_t status, int sensorNum, const uint8_t *select, FORCESENSOR_DATA collision_Cur,
                          FORCESENSOR_DATA collision_Max, FORCESENSOR_DATA collision_Min, int curLine);
// One cycle of the guard. 0.
int collisionControl(void);

#endif
