#ifndef MOTIONCTL_PLANNING_JMCADVANCEMATH_H
#define MOTIONCTL_PLANNING_JMCADVANCEMATH_H

// Planning services used by the motion data model, the kinematics and the
// motion cycle.

#include <stdint.h>

#include "jubomath.h"
#include "motioncontroller_types.h"

// Re-initialises the cubic interpolators mpb.cubic and mpb.nextCubic of the
// first mpb.sysJntsNo joints; 0.
int splineInit(void);

// Sets the number of recorded-trajectory playback requests queued or running; 0.
int jmcSetTPDCmdNum(int n);

// Angle (degrees) and unit axis, in the start frame, of the one rotation
// that turns the start orientation into the end orientation; 0.
int calRotAxisSita(TRSF startTrsf, TRSF endTrsf, double *sita, VECT *rotaxis);

// ---- Motion-synchronous IO ----
// Output commands and input waits that take effect when the motion queued
// before them is under way. Builders: 0 queued; -1 channel out of range (or
// a cabinet output 8 to 15 that carries a DO function); -2 bad value; -3
// queue full. Channels are 0-based.

int jmcSoftPLCDout(int no, uint8_t value, int curLine);
int jmcSoftPLCAxleDout(int no, uint8_t value, int curLine);
int jmcSoftPLCAout(int no, float value, int curLine);
int jmcSoftPLCAxleAout(int no, float value, int curLine);
// Waits: ms is the time-out in motion cycles; the outcome lands in
// mcb.sPLCInFlag (-1 while pending).
int jmcSoftPLCDin(int no, uint8_t value, int ms, int curLine);
int jmcSoftPLCAxleDin(int no, uint8_t value, int ms, int curLine);
// sign 0 waits until the input is above value, 1 until it is below.
int jmcSoftPLCAin(int no, int sign, uint16_t value, int ms, int curLine);
int jmcSoftPLCAxleAin(int no, int sign, uint16_t value, int ms, int curLine);
int jmcSoftPLCIOQueueIsFull(void);
int jmcGetSoftPLCInFlag(void);
// Every motion cycle, from the output phase: takes at most one command whose
// motion has started and watches a running input wait; 0.
int softPLCIOProcess(HOW_OUTPUT_BUF *outputBuf, HOW_INPUT_BUF *inputBuf);

#endif
