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

#endif
