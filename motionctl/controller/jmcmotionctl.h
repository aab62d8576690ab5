#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONCTL_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONCTL_H

// Services of the motion controller used by the IO and fault supervision:
// requests carried out by the motion thread, the configurable DO and DI
// functions and the override calculation.

#include <stdint.h>

#include "motiondata_types.h"

// Drives every configurable control-box DO (8..15) assigned DO function num
// in the output buffer; see the function table for the rule-driven ones. 0.
int doConfigHandle(uint8_t num, uint8_t level);
// For DI function num 1..31: configured when any DI 8..15 has it, level the
// OR of those inputs. 0.
int diConfigHandle(uint8_t num, uint8_t *level, uint8_t *configured);

// Stop request (mcb.stopReq := 1), carried out in the next motion cycle;
// counts every request. 0.
int jmcStop(void);
// The number of stop requests so far. The request word stays set while the
// arm is idle, so a wait tells a stop that came while it waited from one
// served before it began by this count, noted at its start.
uint32_t jmcStopCount(void);
// The motion cycle notes the count it read before it served a stop.
void jmcStopNoteTaken(uint32_t asked);
// Whether the motion cycle has served the stops up to count asked.
bool jmcStopTaken(uint32_t asked);
// Waits, while the motion thread runs and at most half a second, until the
// motion cycle has served the stops up to count asked; whether it has.
bool jmcStopTakenWait(uint32_t asked);
// Lowers the stop request, once the stops it withdraws have been served; a
// stop asked since and not yet served stays up for the cycle: a request
// lowered before the cycle saw it would leave its motion running.
void jmcStopLowerServed(void);

// The planner's goal pose and joints := the current command, from a command
// thread: the motion thread, which owns the goal,
// carries it out in its next cycle; streamAxes 1 also takes the present
// external axes as the start of a following streamed motion. 0.
int jmcRequestGoalUpdate(uint8_t streamAxes);

// Global override of the active mode and the local ratio of ovl percent.
int speedScaleCalculate(float *speedScaleGlobal, float *speedScaleLocal, float ovl);

#endif
