#ifndef FORCECTL_DYNAMICS_JMCGCKX10DYNAMICBLOCK_H
#define FORCECTL_DYNAMICS_JMCGCKX10DYNAMICBLOCK_H

// Inverse dynamics of the arm variant with built-in link data (robot type
// 902), in double precision, by the spatial-operator method. Arguments and
// units as jmckxHBdynamicblock without the link masses, centres and
// inertias. Writes six torques (N*m) into tjoint. Checks nothing.

#include "forcectl/dynamics/jmcspatialdynamics.h"

void jmcGCkx10dynamicblock(const double *paramSDH, const double *joint_angle, const double *joint_velocity,
                           const double *joint_accel, const double *external_load, const double *inparaIj,
                           const double *dirction_g, double *tjoint);

// The geometry shared by this variant and the separate M, C, G output: d1,
// a2, a3 (by magnitude), d4, d5, d6 in mm, no joint offsets. Sets the DH rows
// of arm and leaves its link data.
void gcArmGeometry(const double *paramSDH, SpatialArm *arm);

// The variant's link masses (kg), centres (m, link frames) and inertias
// (kg*m^2 about the centres), link 6 without payload.
extern const double kGcLinkMass[6];
extern const double kGcLinkCentre[6][3];
extern const double kGcLinkInertia[6][6];

#endif
