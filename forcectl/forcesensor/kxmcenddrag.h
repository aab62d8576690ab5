#ifndef FORCECTL_FORCESENSOR_KXMCENDDRAG_H
#define FORCECTL_FORCESENSOR_KXMCENDDRAG_H

// Building blocks of end-force drag (hand guiding through the flange
// sensor): the settings and their persistence, the per-drag state, the
// per-axis admittance step, the check of a candidate set-point for joint
// speed and singular poses, and the environment-stiffness estimator of
// adaptive damping.
//
// Units: forces N, torques N m; displacements mm and degrees; admittance
// velocities m/s (x, y, z) and rad/s (rx, ry, rz).

#include <stdint.h>

#include "forcectl/forcesensor/kxmcforcefilter.h"
#include "jubomath.h"

// Per-drag state, used by the motion thread only.
extern BUTTERWORTHFILTER EndForceDragfilter[6];  // on the per-cycle displacement increment
extern double cur_pos[6];                        // displacement from the drag start, mm / degrees
extern double cur_vel[6];                        // admittance velocity, m/s / rad/s
extern double lastF[6];                          // filtered wrench of the previous cycle
extern double Bmember[6];                        // damping held after a force jump
extern double Bnum[6];                           // hold counter of Bmember
// Environment estimator state and covariance; kept for the life of the
// process.
extern double xn_pre[3];
extern double p_pre[3][3];

// Start-up: the six filters initialised with the 2.8 Hz design and the
// force-and-joint-impedance drag switched off. 0.
int kxmcInitEndForceDragParam(void);

// Setter of the end-force drag settings. Refused (-1, kxCtlIOVALUEError,
// nothing stored, nothing written) unless status >= 0, every B and M > 0,
// every K and F finite, Vmax and Fmax finite and Fmax >= 0. The inertias
// are clamped to [5, 30] (x, y, z) and [0.1, 10] (rx, ry, rz) in the
// caller's M too; the 29 keys of section FORCE_SENSOR are written. 0.
int kxmcEndForceDragstartstop(int status, int adaptive_sign, int interfere_drag_sign,
                              int singularityConstraintsFlag, double *M, double *B, double *K,
                              double *F, double Fmax, double Vmax);

// Clears the per-drag state and the base-frame latch. 0.
int kxmcEndForceDragParamReset(void);

// One step of the mass-damper-spring of axis i, the damping taken at the
// new velocity: writes cur_vel[i] and delt_pos[i] (m or rad) from realF[i],
// leaves cur_pos alone. The speed is
// limited to 0.2 m/s or 0.349 rad/s, less on heavily damped axes. 0.
int kxmcAdmittanceControl(int i, double *m, double *b, double *k, double *realF, double delta_t,
                          double *cur_pos, double *cur_vel, double *delt_pos);

// Candidate TCP pose (base, mm): 0 acceptable, -(j+1) when joint j would
// move at Vmax or faster, -7 without an inverse solution or near a singular
// pose of the commanded arm.
int kxmcIsOverJntvel(TRSF afterpos);
// The same check; when the pose is acceptable (0) solved holds the joints
// (degrees) that the inverse kinematics gave for it.
int kxmcCheckDragTarget(const TRSF &afterpos, float solved[6]);

// Shoulder singularity distance of a flange pose (m^2): the squared distance
// of the wrist centre from the first joint's axis less the family's squared
// radius; below 0 the wrist centre is inside the singular cylinder.
double kxmcShoulderSingularDistance(const TRSF *t06);

// Extended Kalman step of the environment model: Q[3] process and R[2]
// measurement variances, y[2] the measured velocity and force; x_eval[3]
// the new estimate (x_eval[1] the stiffness). 0.
int kxmcKalmanEnvironmenModelEvaluate(double *Q, double *R, double *y, double *x_eval);

// The estimator's noise source: seeds it, and draws one sample uniform in
// [-1, 1].
void kxmcEndDragNoiseSeed(uint32_t seed);
double kxmcEndDragNoiseNext(void);

// Dexterity measures of a 6x6 Jacobian (rows 0..2 linear, 3..5 angular):
// the freedom of rotation with the origin held and of translation with the
// orientation held.
double kxmcInputJJOutROT(double J[6][6]);
double kxmcInputJJOutTrans(double J[6][6]);
// Determinant along the first row. 0.
int det3(double m[3][3], double *determinant);

#endif
