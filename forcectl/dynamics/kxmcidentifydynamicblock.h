#ifndef FORCECTL_DYNAMICS_KXMCIDENTIFYDYNAMICBLOCK_H
#define FORCECTL_DYNAMICS_KXMCIDENTIFYDYNAMICBLOCK_H

// Identified-parameter models of the arm families: the base-parameter
// regressor at (q, dq, ddq) times the active parameters gtau, six joint
// torques into the 6 x 1 matrix result. q, dq and ddq hold nine values, the
// first three of them virtual mounting joints. All return 0.

#include "jubomath.h"

int computeKx3_selftautest(double *q, double *dq, double *ddq, dmat result);
int computeKx5_selftautest(double *q, double *dq, double *ddq, dmat result);
int computeKx10_selftautest(double *q, double *dq, double *ddq, dmat result);
int computeKx16_selftautest(double *q, double *dq, double *ddq, dmat result);

// Link lengths of a family in metres: d1, a2, a3, d2, d3, d4, d5, d6.
struct KxArmLengths {
    double d1, a2, a3, d2, d3, d4, d5, d6;
};
extern const KxArmLengths kxArmKx3, kxArmKx5, kxArmKx10, kxArmKx16;

enum { kxBaseJoints = 6, kxBaseColumns = 54 };

// The 6 x 54 base regressor of the nine-joint chain with the given lengths:
// rows J1 to J6, nine columns per arm link (seven inertial, viscous and
// Coulomb friction) in the order of gtau.
void kxmcBaseRegressor(const KxArmLengths &arm, const double *q, const double *dq, const double *ddq,
                       double Y[kxBaseJoints][kxBaseColumns]);

#endif
