#ifndef MOTIONCTL_PLANNING_CUBIC_H
#define MOTIONCTL_PLANNING_CUBIC_H

// Cubic interpolator of one scalar coordinate: each added way point opens a
// Hermite segment from the previous point to the new one, sampled at a fixed
// number of steps per segment. All state lives in the CUBIC_STRUCT record;
// nothing is allocated.

#include "planning_types.h"

int cubicInit(CUBIC_STRUCT *ci);
int cubicDrain(CUBIC_STRUCT *ci);
int cubicSetSegmentTime(CUBIC_STRUCT *ci, double time);
double cubicGetSegmentTime(CUBIC_STRUCT *ci);
int cubicSetInterpolationRate(CUBIC_STRUCT *ci, int rate);
int cubicGetInterpolationRate(CUBIC_STRUCT *ci);
double cubicGetInterpolationIncrement(CUBIC_STRUCT *ci);
CUBIC_COEFF cubicGetCubicCoeff(CUBIC_STRUCT *ci);
int cubicAddPoint(CUBIC_STRUCT *ci, double point);
int cubicOffset(CUBIC_STRUCT *ci, double offset);
int cubicFilled(CUBIC_STRUCT *ci);
int cubicNeedNextPoint(CUBIC_STRUCT *ci);
// Samples the current segment and advances by one step; the position, or 0
// when the record is null or not configured. Any output may be null.
double cubicInterpolate(CUBIC_STRUCT *ci, double *x, double *v, double *a, double *j);
// The current segment at interpolation time t, in steps from its start (any
// fraction, and past its end the segment's own continuation); the record is
// left as it was. At a whole step k it gives what the k-th step gave where
// the increment is a whole number (the joint spline's steps are counts). The
// position, or 0 when not configured; its change per step and per step
// squared into v and a when not null.
double cubicSampleAt(const CUBIC_STRUCT *ci, double t, double *v, double *a);

// Hermite segment from x0 with velocity v0 to xn with velocity vn in deltaT.
CUBIC_COEFF cubicCoeff(double x0, double v0, double xn, double vn, double deltaT);
double interpolateCubic(CUBIC_COEFF coeff, double t);
double interpolateVel(CUBIC_COEFF coeff, double t);
double interpolateAccel(CUBIC_COEFF coeff, double t);
double interpolateJerk(CUBIC_COEFF coeff, double t);
double wayPoint(double xMinus1, double x, double xPlus1);
double velPoint(double xMinus1, double xPlus1, double deltaT);

#endif
