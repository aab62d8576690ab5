#ifndef FORCECTL_TORQUE_KXMCTORQUESERVICES_H
#define FORCECTL_TORQUE_KXMCTORQUESERVICES_H

// Models, controllers and supervision that the joint-torque cycle calls and
// that live beside it: the gravity-test teach models with the payload
// torque, the rigid-body dynamics model, the hand-guiding lock controllers,
// the collision reaction of hand guiding, the power estimate of joint-torque
// mode, the friction sampler, and the PID set-up of the force code.

#include "forcectl_types.h"
#include "jubomath.h"
#include "torquecomp_types.h"

// Gravity-test teach models of the families (tilt angles q2, q3, degrees). 0.
int kxmcteachcontrol3_gravitytest(double q2, double q3, Gain gain, TRSF curpos, double *joint_pos, double *tau,
                                  int robot_model);
int kxmcteachcontrol5_gravitytest(double q2, double q3, Gain gain, TRSF curpos, double *joint_pos, double *tau,
                                  int robot_model);
int kxmcteachcontrol10_gravitytest(double q2, double q3, Gain gain, TRSF curpos, double *joint_pos, double *tau,
                                   int robot_model);
int kxmcteachcontrol16_gravitytest(double q2, double q3, Gain gain, TRSF curpos, double *joint_pos, double *tau,
                                   int robot_model);

// Payload torque of the teach model. 0.
int kxmcendload(double q1, double q2, double *joint_pos, EX_LOAD exLoad, double *tau_load, int robot_model);

// The rigid-body model of the robot family at q with the payload: model
// torques (N*m), the mass matrix and, for the families that bound the
// guiding acceleration, that bound (rad/s^2). 1 when the family has a bound.
int kxmcDynamicsModelTorque(const double *q, EX_LOAD exLoad, double *jointTorque, double MM[6][6], double *acc);

// Cartesian drag-lock controllers of the families: tau = input plus the
// lock torque. 0.
int teachcontrol3(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau);
int teachcontrol5(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau);
int teachcontrol10(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau);
int teachcontrol16(PID *pid, TRSF curpos, double *joint_pos, double *input, double *tau);

// The lock controller of the interference zone the arm is in. 0.
int kxmcteachcontrolinterfere(PID *pid, Interfere interfere, TRSF curpos, double *joint_pos, double *input,
                              double *tau);

// The collision reaction of hand guiding on the cycle's model torques.
void kxmcCollisionDragReaction(const JNTS *q, double *gtorque);

// Mechanical power of the arm (W). 0.
int jmcPowerReal(double *torque, double *power);

// Power-averaging state of the power limit, cleared when the limit trips.
extern int powerCount;
extern float powerIntegral[100];

// kxmcSingleJointFrictionSaveData
#include "forcectl/torque/kxmcfrictionidentify.h"

// PIDInit
#include "forcectl/forcesensor/kxmcconstforcestate.h"

#endif
