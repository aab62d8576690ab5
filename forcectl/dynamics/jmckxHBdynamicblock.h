#ifndef FORCECTL_DYNAMICS_JMCKXHBDYNAMICBLOCK_H
#define FORCECTL_DYNAMICS_JMCKXHBDYNAMICBLOCK_H

#include "forcectl/dynamics/jmcspatialdynamics.h"

// Inverse dynamics of the arms with offset joints, in double precision, by
// the spatial-operator method. paramSDH: the six DH lengths (mm; the second
// and third are used by magnitude); joint angles in degrees, rates per second
// and per second squared; external_load: payload mass kg, centre mm in
// frame 6, inertia kg*mm^2 about its centre (Ixx, Ixy, Ixz, Iyy, Iyz, Izz);
// inparaM kg, inparaC mm (three per link, link frame), inparaI kg*mm^2 (six
// per link), inparaIj rotor inertias kg*mm^2; dirction_g m/s^2 in the base
// frame. Writes six torques (N*m). Checks nothing.
void jmckxHBdynamicblock(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                         const double *joint_accel, const double *external_load, const double *inparaM,
                         const double *inparaC, const double *inparaI, const double *inparaIj,
                         const double *dirction_g, double *joint_torque);

// The geometry of these arms from the six lengths (mm): d1, a2 and d3 by
// magnitude, d4, d5, d6, with joint offsets of -90, -90 and +90 degrees on
// joints 3 to 5. Sets the DH rows of arm and leaves its link data.
void hbArmGeometry(const double *paramSDH, SpatialArm *arm);

#endif
