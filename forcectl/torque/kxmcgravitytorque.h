#ifndef FORCECTL_TORQUE_KXMCGRAVITYTORQUE_H
#define FORCECTL_TORQUE_KXMCGRAVITYTORQUE_H

// How gravity enters the joint-torque feed-forward: the mounting of the arm
// base, the gravity-teach version switch and the static gravity model.

#include <stdint.h>

#include "jubomath.h"

// Gravity-teach version 0, 1 or 2, with the gains of version 1. 0, or -1
// when refused (a refused version the arm cannot run leaves version 2).
int jmcgravityTeachVersionOnOff(uint8_t status);

// Mounting position 0 floor, 1 wall, 2 ceiling, 3 free tilt. 0, or -1.
int jmcSetRobotInstallPos(uint8_t installPos);

// Tilt angles of the base in degrees, each -360..360; the three plain
// mountings also set the position. 0, or -1.
int jmcSetRobotInstallAngle(double yangle, double zangle);

int jmcGetRobotInstallAngle(double *yangle, double *zangle);

// Gravity joint torques (N*m) at joint positions q (degrees) with the
// payload, by mounting and robot-type code. Always 0.
int kxmcNewGravityTorque(JNTS *q, EX_LOAD *exload, JNTS *gtorque);

// The built-in model: the link set of the robot type under the gravity of
// the tilt angles. Always 0.
int kxmcGravityTorque(JNTS *q, EX_LOAD *exload, JNTS *gtorque);

// Gravity vector of the mounting in the base frame (m/s^2):
// (9.8 sin Y cos Z, -9.8 sin Y sin Z, -9.8 cos Y) for the tilt angles.
void kxmcMountingGravity(double *g);

// The 18 link centres (mm) of the built-in model's link set for a robot
// type, null where it has none.
const double *kxmcGravityLinkCentres(int code);

// Static holding torques of a six-joint arm: paramSDH d1, a2, a3, d4, d5, d6
// (mm), paramM masses (kg), paramC centres (mm, 18), Extload payload mass,
// centre x, y, z (mm, flange frame) and six unread entries, Gravity the
// gravity vector in the base frame (m/s^2), joint_position in degrees.
void kxmcInvGravity(const double *paramSDH, const double *paramM, const double *paramC, const double *Extload,
                    const double *Gravity, const double *joint_position, double *torq);

#endif
