#ifndef MOTIONCTL_IOFAULT_JMCSUPERVISION_H
#define MOTIONCTL_IOFAULT_JMCSUPERVISION_H

// Supervision checks of the 1 ms motion cycle: the speed of the joint and
// Cartesian command, the measured positions and the current feed-forward,
// the drives and the bus, and the plausibility of the joint command derived
// from a Cartesian set-point. All run on the motion thread only.

#include <stdint.h>

#include "jubomath.h"

// ---- command speed (set-point phase, while enabled) ----
// Per-joint speed in joint motion, TCP speed in Cartesian motion; keeps the
// command velocity and acceleration estimate. 0, or -1 on a trip (stop
// requested, code written, command put back).
int checkForPosCmdSpeedOverError(void);

// ---- feedback and current ----
// Measured joint that jumps to zero faster than 40 times its limit. Always 0.
int checkForPosBackSpeedOverError(void);
// Current feed-forward of a joint above 3000. 0, or -1 on a trip.
int checkForCurremtCmdOverError(void);
// External axis at rest away from its set position: a warning only. Always 0.
int checkForExAxisCmdBackDiffOverError(void);
// Joint at rest away from its command. Always 0.
int checkForPosCmdBackDiffOverError(void);

// ---- drives and bus (fault-check phase); each returns 0 ----
int checkForRobotTypeError(void);
int checkForSoftLimitError(void);
int checkForExAxisSoftLimitError(void);
int checkForServoError(void);
int checkForServoComError(void);
int checkForServoCollisionAlarm(void);
int checkForSlaveComFaults(void);
int checkForExAxisError(void);

// ---- plausibility of the joint command of a Cartesian motion ----
// num is the interpolation cycle of the motion (0 = first); vLast is not read.
int jointCmdSpeedOver_CartMotion(int num, double *vLast, TRSF curTrsf);
int checkForLinArcJointCmdOver(void);
int checkForJointCmdNAN(void);
// One simulated weave point in the work-piece frame: 0 valid, -1 singular,
// unreachable or too fast, -2 outside the joint limits or not a number.
int checkForWeaveSimError(uint64_t numPoint, TRSF weaveSimCurTrsf);

#endif
