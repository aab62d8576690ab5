#ifndef FORCECTL_FORCESENSOR_KXMCJACOBIAN_H
#define FORCECTL_FORCESENSOR_KXMCJACOBIAN_H

// Geometric Jacobian of the six-axis arm: the linear velocity of the flange
// origin (rows 0..2, m per rad) and the angular velocity of the flange (rows
// 3..5, rad per rad), both in base coordinates, one column per joint. Joint
// angles in radians, lengths in metres, no joint-angle offsets added. Pure
// functions: no state, no allocation, no logging; a singular pose is
// returned like any other.

#include "jubomath.h"

// General form from six standard-DH links A_i = Rz(q_i) Tz(d_i) Tx(a_i)
// Rx(alpha_i); J is written row by row. Returns 0.
int Jacobian_com(const double *alpha, const double *a, const double *d, const double *q, double J[6][6]);

// Closed forms of the family geometry alpha = (90, 0, 0, 90, -90, 0) degrees,
// a = (0, a2, a3, 0, 0, 0), d = (d1, 0, 0, d4, d5, d6) with each family's
// nominal lengths built in (d1 does not enter): codes 1..100, 101..200,
// 201..300 and 301..400. kx_J needs bounds 0..5 in both indices and six rows
// of six doubles; all 36 entries are written. Return 0.
int kx3_jacob(const double *joint_pos, dmat kx_J);
int kx5_jacob(const double *joint_pos, dmat kx_J);
int kx10_jacob(const double *joint_pos, dmat kx_J);
int kx16_jacob(const double *joint_pos, dmat kx_J);

#endif
