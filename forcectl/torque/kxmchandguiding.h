#ifndef FORCECTL_TORQUE_KXMCHANDGUIDING_H
#define FORCECTL_TORQUE_KXMCHANDGUIDING_H

// Holding torques of torque-mode hand guiding: the Cartesian lock on the
// pose error through the transposed Jacobian of each arm family, and the
// joint lock on the joint-angle error. The lock controllers themselves
// (teachcontrol3/5/10/16, kxmcteachcontrolinterfere) are declared with the
// other services of the torque cycle (kxmctorqueservices.h).

#include "forcectl_types.h"
#include "jubomath.h"
#include "torquecomp_types.h"

// A 6 x 6 dmat (bounds 0..5) on fixed storage, zeroed, for the Jacobians
// of the 1 ms cycle (no allocation there).
struct KxMatrix6 {
    double storage[36];
    double *rows[6];
    dmat m;
    KxMatrix6()
    {
        for (int i = 0; i < 36; i++) storage[i] = 0.0;
        for (int r = 0; r < 6; r++) rows[r] = storage + 6 * r;
        m = dmat{0, 5, 0, 5, storage, rows};
    }
};

// The lock torque alone of one family: pose error between cpd.initpos and
// curpos (position mm), one PID per axis x, y, z, a, b, c, mapped by the
// transposed Jacobian at joint_pos (radians), which J receives (6 x 6,
// bounds 0..5). kx5_pretau also hands out the six PID outputs in Force. 0.
int kx3_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau);
int kx5_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau, double *Force);
int kx10_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau);
int kx16_pretau(PID *pid, TRSF curpos, double *joint_pos, dmat J, double *tau);

// Joint lock: tau = input + 100 x PID on the error to the joint reference
// (filt.j_pos0, taken at the first call after a clear). joint_pos degrees. 0.
int kxmcimpedencejoint(PID *pid, double *joint_pos, double *input, double *tau);

#endif
