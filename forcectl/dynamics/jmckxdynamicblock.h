#ifndef FORCECTL_DYNAMICS_JMCKXDYNAMICBLOCK_H
#define FORCECTL_DYNAMICS_JMCKXDYNAMICBLOCK_H

// Single-precision inverse dynamics of the six-axis arm from its DH lengths
// and link data: joint torques, gravity torques, mass matrix and Coriolis
// matrix, TorqJoint = MassMatrix * qdd + CoriolMatrix * qd + TorqGravity.
//   paramDH: d1, a2, a3, d4, d5, d6 (mm; a2 and a3 by magnitude);
//   joint_post degrees, joint_velocity degrees/s, joint_accel degrees/s^2;
//   extload: payload mass kg, centre x, y, z mm in frame 6, inertia kg*mm^2
//   about its centre (xx, xy, xz, yy, yz, zz);
//   inparaM kg, inparaC mm (three per link, link frame), inparaI kg*mm^2
//   (six per link, about the centre), inparaIj drive inertias kg*mm^2;
//   gravity m/s^2 in the base frame.
// Outputs: TorqJoint and TorqGravity N*m; MassMatrix and CoriolMatrix 6x6
// column-major (element (i, j) at i + 6j), acting on rates in radians.
// Checks nothing: link 6 plus payload must have a mass.
void jmckxdynamicblock(const float *paramDH, const float *joint_post, const float *joint_velocity,
                       const float *joint_accel, const float *extload, const float *inparaM, const float *inparaC,
                       const float *inparaI, const float *inparaIj, const float *gravity, float *TorqJoint,
                       float *TorqGravity, float *MassMatrix, float *CoriolMatrix);

#endif
