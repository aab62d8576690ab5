#ifndef FORCECTL_FORCESENSOR_KXMCCONSTFORCE_H
#define FORCECTL_FORCESENSOR_KXMCCONSTFORCE_H

// Start and stop of constant-force control: the checks, the set-up of the
// loop's controllers and filters, and on a stop the motion thread asked to
// take the planner goal from the pose the arm is commanded to then.

#include <stdint.h>

#include "forcectl_types.h"

// status 1 start, 0 stop. -1 on a bad argument (a bad status also sets
// kxCtlIOVALUEError; limits and radius must be finite numbers), -2 while
// the sensor is inactive. curLine is stored on every return.
int jmcConstForceStartStop(uint8_t status, int sensorNum, const uint8_t *select, FORCESENSOR_DATA constforce,
                           double p_f, double i_f, double d_f, double p_m, double i_m, double d_m, uint8_t adj_sign,
                           uint8_t ILCsign, double maxDis, double maxAng, double r, uint8_t filter_Sign,
                           uint8_t posAdapt_sign, int curLine);

// The planner goal := the pose and joints commanded now, the pose expressed
// in the external-axis and work-piece frames the planner works in. Motion
// thread only: the goal is its own.
void jmcConstForceGoalToCommand(void);

#endif
