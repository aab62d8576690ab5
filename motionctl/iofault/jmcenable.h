#ifndef MOTIONCTL_IOFAULT_JMCENABLE_H
#define MOTIONCTL_IOFAULT_JMCENABLE_H

// Drive enable control: the power state machine of the six joint drives,
// single-joint enabling, and the tracking of encoder zeroing and encoder-type
// changes. The cyclic functions run first in the set-point phase of the
// motion thread; commands only write request words.

#include <stdint.h>

int enableControl(void);
int encoderZeroControl(void);
int encoderTypeControl(void);

// *enableDone := mcb.enabled. 0.
int jmcGetEnableDone(int *enableDone);
// Fault reset bit of the joint control words on and off. 0.
int jmcSetServoErrReset(void);
int jmcServoErrResetFinished(void);

// Encoder zeroing of all joints, or of joint jNum (-1 outside 1..sysJntsNo).
int jmcSetRobotZero(int zero);
int jmcSetRobotSingleZero(int jNum);
// Requests an encoder-type change (type 1 set, 0 clear) and tracks it. 0.
int jmcSetEncoderType(int type);
// 1: a drive leaving operation enabled stops the arm. 0, or -1 above 1.
int jmcSetStatusWordStopMode(uint8_t stopMode);
// Test hook: joint 1 reads as not enabled. 0.
int jmcTestStatusWordChange(void);

#endif
