#ifndef MOTIONCTL_IOFAULT_JMCSAFETYPLANE_H
#define MOTIONCTL_IOFAULT_JMCSAFETYPLANE_H

// Eight safety planes that bound the TCP, the tool-direction limit handed to
// the safety board, and the judge of both in the motion thread's output phase.

#include <stdint.h>

#include "jubomath.h"

// Plane planeNum (0..7) from the positions of three poses on it and a fourth
// on the allowed side; 0, or -1 for a bad number or collinear points.
int jmcSolveSafetyPlane(uint8_t planeNum, TRSF *point);
// 0, or -1 unless planeNum < 8 and status < 2.
int jmcSafetyPlaneOnOff(uint8_t planeNum, uint8_t status);
// Safe distance 0..100; 0 or -1.
int jmcSetSafetyPlanePara(uint8_t planeNum, double distance);
// Tool axis reference (rx, ry, rz) and allowed angle 5..181 degrees; 0 or -1.
int jmcSetToolDirectionPara(uint8_t enableFlag, VECT zVector, double intersectionAngle);

// Motion thread, output phase: stops the arm while a plane is violated or the
// safety board reports its plane error, and maps the board's codes. 0.
int atSafetyPlaneJudge(void);

#endif
