#ifndef MOTIONCTL_IOFAULT_JMCMOTIONSTATE_H
#define MOTIONCTL_IOFAULT_JMCMOTIONSTATE_H

// Motion state queries, the motion-done detector, the wait counters of the
// motion thread and the conversions between speed percent and TCP speed.

#include <stdint.h>

// 1 when the motion queue holds no request, else 0.
int jmcCmdQueueIsFree(void);
// 1 when the planner holds no next motion, else 0.
int jmcNextMotionIsFree(void);
// -1 while a blocking fault is present, else 1 when the queue is full, 0 not.
int jmcCmdQueueIsFull(void);
// 1 when the planner is idle with no next motion, every gripper is done and
// no blocking fault is present, else 0. A request still queued is not seen
// here: a wait for the end of the motions asks jmcCmdQueueIsFree first and
// this after it, since the cycle marks a motion pending before the request
// leaves the queue.
int jmcIdelState(void);
// The same, with the auxiliary UDP link's own loss not counted as a fault
// (jmcGetAllErrorButExAxisLink).
int jmcIdelStateButExAxisLink(void);
// 1 while the planner is in its drag (hand-guiding) state, else 0.
int jmcDragState(void);
// 1 while the planner is paused, else 0.
int jmcPauseState(void);

// Has the last motion arrived; count is the number of rising edges of the
// answer, wrapping to 0 at 0xFFFFFFFF. Either pointer may be null. 0.
int jmcMotionDoneState(uint8_t *motionDone, uint32_t *count);
// Logs the idle state and the command and measured joints. 0.
int jmcMotionDoneAbnormal(void);

// Planner state 1..4; any other state leaves *runMode unchanged. 0.
int jmcGetRobotStatus(int *runMode);
int jmcGetRobotMode(int *mode);
int jmcGetToolNum(int *toolNum);
int jmcGetDefaultTransVel(float *defaultVel);

// Cartesian speed of a move given in percent: 0, or -1 for an argument
// outside (1e-6, 100].
int jmcVelScaleToVelActual(float pointVel, float velScale, float *velActual);
// The inverse: 0; -1 for pointVel outside the range; -2 when the stored
// result is outside [1e-6, 100].
int jmcVelActualToVelScale(float pointVel, float velActual, float *velScale);

// Motion thread: advances every wait counter whose flag is set.
int waitIOCount(void);
// Ends the running waits of the first eleven counters.
int resetWaitIOCount(void);

#endif
