#ifndef FORCECTL_TORQUE_KXMCFRICTIONIDENTIFY_H
#define FORCECTL_TORQUE_KXMCFRICTIONIDENTIFY_H

// Online friction identification of one joint: while it is on, the torque
// cycle files the friction torque (measured motor torque minus model torque)
// averaged over each constant speed step into a slow table (below 18 degrees
// per second) and a fast table (18 to 126 degrees per second); the result
// request fits the friction curve to each table and checks it against the
// built-in curve of the joint.

#include <stdint.h>

#include "jubomath.h"

// Identification of joint joint_num (1..6) on (flag 1) or off (0). 0; -1
// for another joint number (nothing changed).
int kxmcSingleJointFrictionOnlineOnOff(uint8_t joint_num, uint16_t flag);

// One step of the online friction sampling on the cycle's model torques
// (joint side, N*m).
void kxmcSingleJointFrictionSaveData(const JNTS *torqueGravity);

// Fits both tables (identification off): ten identified coefficients (slow
// fc fs qs yita sita, then fast; motor side, rad/s), the reference and
// reference minus identified; status 0 when they agree, else 1. While
// identification is on: all zero, status 0, and the next run starts at the
// first rows. 0.
int kxmcGetJointFrictionStatus(uint16_t *status, float *realFriction, float *MeoFriction, float *ErrFriction);

// The identified curve at jointVel (degrees per cycle): the slow set below
// 0.018, the fast set from there.
float frictionCalculate(const float *param, float jointVel);

#endif
