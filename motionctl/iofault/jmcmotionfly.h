#ifndef MOTIONCTL_IOFAULT_JMCMOTIONFLY_H
#define MOTIONCTL_IOFAULT_JMCMOTIONFLY_H

// Outputs switched by the motion itself: a DO pulsed along the TCP path, a DO
// switched once per motion, an AO following the TCP speed (each for one
// control-box and one tool output), and the replay of a recorded input during
// drag-path playback. The processing routines run in the motion cycle.

#include <stdint.h>

#include "jubomath.h"
#include "motiondata_types.h"

// Start (status 1) or stop (status 0); 0, or -1 refused (a bad number also
// sets ioError). Every call records curLine.
int jmcFlyDOStartStop(uint8_t status, int doNum, double distance, double dutyCycle, int curLine);
int jmcFlyAxleDOStartStop(uint8_t status, int doNum, double distance, double dutyCycle, int curLine);
int jmcFlyDOOnceStartStop(uint8_t status, int doNum, int startTime, int endTime, int curLine);
int jmcFlyAxleDOOnceStartStop(uint8_t status, int doNum, int startTime, int endTime, int curLine);
int jmcFlyAOStartStop(uint8_t status, int aoNum, int maxTCPSpeed, int maxAOPercent, int zerozoneComp,
                      int curLine);
int jmcFlyAxleAOStartStop(uint8_t status, int aoNum, int maxTCPSpeed, int maxAOPercent, int zerozoneComp,
                          int curLine);

// Motion cycle: the distance is counted from the previous motion's end pose.
int motionFlyDOProcess(TRSF preEndTrsf);
int motionFlyDOOnceProcess(JMC_TIMES finalTrjTime);
int motionFlyAOProcess(void);
// Motion stopped and the queue cleared. 0.
int resetMotionFlyDOPara(void);
int resetMotionFlyAOPara(void);
// Drag-path playback: the recorded input of point num onto the chosen output. 0.
int tpdIOProcess(int blend, int num);

#endif
