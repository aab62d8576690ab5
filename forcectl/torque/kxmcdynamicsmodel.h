#ifndef FORCECTL_TORQUE_KXMCDYNAMICSMODEL_H
#define FORCECTL_TORQUE_KXMCDYNAMICSMODEL_H

// The rigid-body feed-forward of the dynamics mode: the link-parameter set
// of every arm family, the three wrappers around the generated dynamics
// blocks, and the filtered measurements kept for payload identification.
// The model selection itself, kxmcDynamicsModelTorque, is declared with the
// other services of the torque cycle (kxmctorqueservices.h).

#include "forcectl_types.h"
#include "jubomath.h"

// Float model (single precision): joint_pos degrees, the payload, the
// model torques (N*m) out and the diagonal of the mass matrix in MM (the
// rest 0). Also filters the measured torques and angles, maps the safety
// board's limit codes and runs the dual-encoder detector. gain is unread. 0.
int kxjmckxdynamicblock(double *joint_pos, EX_LOAD exLoad, double *tau_res, float *paramSDH, float *inparaM,
                        float *inparaC, float *inparaI, float *inparaIj, float *gain, double MM[6][6]);

// Double model of the arms with offset joints. 0.
int kxHBjmckxdynamicblock(double *joint_pos, EX_LOAD exLoad, double *tau_res, double *paramSDH, double *inparaM,
                          double *inparaC, double *inparaI, double *inparaIj);

// Double model with built-in link data. 0.
int kxGCjmckxdynamicblock(double *joint_pos, EX_LOAD exLoad, double *tau_res, double *paramSDH, double *inparaIj);

// Measured joint torques (N*m) and angles (degrees), low-pass filtered by
// the float wrapper each cycle.
extern double torque[6];
extern double joint_angle_load[6];

#endif
