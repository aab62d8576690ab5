#ifndef FORCECTL_TORQUE_JMCJOINTTORQUE_H
#define FORCECTL_TORQUE_JMCJOINTTORQUE_H

// Rated torque of each joint (N*m) from the motor sizes of the robot family. 0.
int kxmcJointDefaultTorque(float *jTorque);

#endif
