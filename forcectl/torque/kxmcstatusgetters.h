#ifndef FORCECTL_TORQUE_KXMCSTATUSGETTERS_H
#define FORCECTL_TORQUE_KXMCSTATUSGETTERS_H

// Read-only views of the motion blocks and the drive image for the feedback
// channels: interference flags and display poses for the controller state
// packet, joint status for the error-data recorder, raw currents for the
// Modbus slave. They run in the caller's thread without a lock.

#include <stdint.h>

struct CYCLE_STATE;  // motionctl/kinematics/jmcadvancemath.h

// Six joint-zone flags, the cube flag and eight safety-plane flags. 0.
int kxmcGetInterfereStatus(uint8_t *entryInterfere, uint8_t *entry_cube_interference, uint8_t *entry_safety_planes);

// Twelve display poses of the commanded joints the motion cycle last
// published, seven doubles each (quaternion c, x, y, z, then position in
// metres, base frame): the joint frames and the ring frames (the joint angle
// undone). 0.
int kxmcGetDesJointsPos(double *descarj1, double *descarj2, double *descarj3, double *descarj4, double *descarj5,
                        double *descarj6, double *desring1, double *desring2, double *desring3, double *desring4,
                        double *desring5, double *desring6);

// Commanded and actual joint velocity (deg/s) and acceleration (deg/s^2),
// model and measured motor-side torques and the tool force, six each. 0.
int kxmcGetJointStatus(double *targetVel, double *realVel, double *targetAcc, double *realAcc, double *targetTorque,
                       double *realTorque, double *tcpRealForce);

// The drives' raw current feedback words of one copy of the motion cycle's
// published record (jmcReadCycleState). 0.
int kxmcGetJointCurrent(const CYCLE_STATE *cycle, double *currentFeedback);

#endif
