#ifndef FORCECTL_FORCESENSOR_KXMCENDDRAGCYCLE_H
#define FORCECTL_FORCESENSOR_KXMCENDDRAGCYCLE_H

// The real-time half of end-force drag: once per motion cycle the wrench
// at the flange drives the admittance, whose displacement from the drag
// start pose becomes the next commanded joints. Motion thread only.

#include <stdint.h>

#include "jubomath.h"

// Joints (degrees) of the drag start pose; follows mpb.jC while not dragging.
extern double jCRecord[6];
// Extra damping near singular poses and wrist limits (non-adaptive drag).
extern double weakB[6];
// Singular-pose hand-over: 0 none, 1 damped and waiting for the arm to slow
// down, 2 handed over to joint-space drag.
extern uint8_t dragModelflag;
// Shoulder singularity distance of the commanded pose.
extern double shoulderSingularDis;

// One cycle, called by the set-point solver before any interpolation: the
// drag step while end-force drag may run, otherwise the state reset and
// the joint-zone release; then the hand-back from a singular hand-over. 0.
int kxmcForceSensorDragProcess(void);

// The drag step from the start TCP pose curpos (base, mm): *cpoint the
// target pose, or curpos when the step is refused. 0, or the code of the
// set-point check (-1..-6 a joint too fast, -7 singular or unreachable).
int kxmcEndForceDragToCart(TRSF curpos, TRSF *cpoint);

#endif
