#ifndef FORCECTL_FORCESENSOR_KXMCFORCETORQUEDRAG_H
#define FORCECTL_FORCESENSOR_KXMCFORCETORQUEDRAG_H

// Force-and-torque drag: hand guiding driven by the flange force/torque
// sensor. The wrench the operator applies is turned into six joint torques
// through the transposed Jacobian, optionally damped by the joint speeds and
// low-pass filtered; the joint-torque feed-forward takes a share of them off
// its model torques. Parameters live in mcb.forceControl.forceandtorquedrag
// and persist in section "TEST_PARAM" of user.config.

#include "torquecomp_types.h"

// Checks, caps, stores and persists the drag parameters (gains joint 1
// first). status and impedance_sign must be 0 or 1, no gain negative and
// no value NaN: else kxCtlIOVALUEError in mcb.ioError and -1. An inactive
// sensor gives -2 without an error word. Neither stores anything. Otherwise
// LamdaGain is capped at 5 and BGain at 1 (in the caller's arrays as well),
// the 21 keys are written and 0 is returned; a stop goes the same way.
int kxmcForceAndTorqueDragStartStop(int status, int impedance_sign, double *LamdaGain, double *KGain,
                                    double *BGain, double DragMaxTcpVel, double DragMaxTcpOriVel);

// The end-force drag flag and this drag's status. Returns 0.
int kxmcGetForceAndTorqueDragState(int *dragStatus, int *status);

// Filtered joint torques (N*m) of the sensor wrench at the joint positions
// joint_pos (degrees). Applies the dead band to forceOriginEnd in place (a
// force of at most 1 N, a moment of at most 0.05 N*m reads 0) and advances
// the filter by one sample on every call. Returns 0.
int kxmcForceDataToTorque(const double *joint_pos, double *torque);

// One output of the 0.4 Hz second-order low-pass on channel index1 (0..5)
// of the drag's filter history, newest sample at row index (0..5); rows
// before row 0 count as 0. Reads the history only. Returns 0.
int TwoForceAndTorqueDragbuttord(int index1, int index, double *result);

#endif
