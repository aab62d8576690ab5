#ifndef MOTIONCTL_IOFAULT_JMCWELDIO_H
#define MOTIONCTL_IOFAULT_JMCWELDIO_H

// Weld-machine signals on extended IO: which extended DO or DI carries each
// signal (kept in user.config), the reads of the assigned inputs, the arc
// tracing AI channel and the weld machine's voltage and current set-points.

#include <stdint.h>

// Extended DO numbers 0..127; 0, or -1 with ioError set. Air control also
// returns -2 while the extended IO is reached only by the missing UDP driver.
int jmcSetAirControlExtDoNum(uint8_t doNum);
int jmcSetArcStartExtDoNum(uint8_t doNum);
int jmcSetWireReverseFeedExtDoNum(uint8_t doNum);
int jmcSetWireForwardFeedExtDoNum(uint8_t doNum);
int jmcSetWireSearchStartExtDoNum(uint8_t doNum);
int jmcSetWeldMachineCtlModeExtDoNum(uint8_t doNum);
// Extended DI numbers -1 (not assigned) ..127; 0, or -1 with ioError set.
int jmcSetArcDoneExtDiNum(int diNum);
int jmcSetWeldReadyExtDiNum(int diNum);
int jmcSetInterruptRecoverExtDiNum(int diNum);
int jmcSetInterruptExitExtDiNum(int diNum);
int jmcSetWireSearchDoneExtDiNum(int diNum);

// States of the assigned inputs; an input not assigned or not readable reads
// 0, the welder-ready input 1. 0.
int jmcGetExtArcDoneState(uint8_t *value);
int jmcGetInterruptRecoverState(uint8_t *value);
int jmcGetInterruptExitState(uint8_t *value);
int jmcGetWeldReadyState(uint8_t *value);
// Drives the control-mode DO. 0.
int jmcSetExtWeldMachineCtlModeState(uint8_t value);

// AI 0..3 for arc tracing; 0 or -1.
int jmcArcWeldTraceExtAIChannel(uint8_t channel);
// Set-points 0..500 sent in the next UDP frame; 0 or -1.
int jmcSetAuxVoltage(float value, int curLine);
int jmcSetAuxCurrent(float value, int curLine);

#endif
