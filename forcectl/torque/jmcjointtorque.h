#ifndef FORCECTL_TORQUE_JMCJOINTTORQUE_H
#define FORCECTL_TORQUE_JMCJOINTTORQUE_H

// Rated torques of the joint drives: the motor size fitted to each joint of
// a robot family, and the conversion of the drive torque words (per mille of
// the joint's rated basis) back into torques.

#include <stdint.h>

struct CYCLE_STATE;  // motionctl/kinematics/jmcadvancemath.h

// Motor sizes, each with a configured rated torque (N*m).
enum KX_MOTOR_SIZE { KX_MOTOR_60, KX_MOTOR_60L, KX_MOTOR_80, KX_MOTOR_130, KX_MOTOR_130L };

// The six motor sizes of the family of a robot-type code.
const uint8_t *kxmcJointMotorSizes(int robotType);

// The configured rated torque of a motor size; 0 for an unknown size.
float kxmcMotorRatedTorque(int size);

// Rated basis of each joint (N*m) for the current robot type. 0.
int kxmcJointDefaultTorque(float *jTorque);

// Commanded and measured drive torques in the unit of the rated basis, from
// the current set-points and feedback of one copy of the motion cycle's
// published record (jmcReadCycleState). 0.
int kxmcOutTorqueMeoAndReal(const CYCLE_STATE *cycle, double *MeoTorque, double *RealTorque);

#endif
