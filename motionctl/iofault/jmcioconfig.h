#ifndef MOTIONCTL_IOFAULT_JMCIOCONFIG_H
#define MOTIONCTL_IOFAULT_JMCIOCONFIG_H

// Configurable IO: the function numbers of DI 8..15, DO 8..15 and tool DI 1
// and 2, the active and safety levels, the input filter times, and the state
// of every DI function. Settings are saved in user.config at once; a refused
// setting changes neither memory nor the file.

#include <stdint.h>

// Function assignments, stored without a range check. 0.
int jmcDIConfig(int *config);
int jmcDOConfig(int *config);
int jmcToolDIConfig(int *config);
int jmcToolDOConfig(int *config);

// Levels (0 or 1 each); -1 with paraError set when any entry is above 1.
int jmcDICommonSetLevel(uint8_t *level);
int jmcDIConfigSetLevel(uint8_t *level);
int jmcDOCommonSetLevel(uint8_t *level);
int jmcDOConfigSetLevel(uint8_t *level);
int jmcToolDIConfigSetLevel(uint8_t *level);
int jmcToolDOConfigSetLevel(uint8_t *level);
int jmcDISetSafetyLevel(uint8_t *level);
int jmcDOSetSafetyLevel(uint8_t *level);

// Filter times 0..200 ms; -1 outside (the AI setters: -1 bad number, -2 bad time).
int jmcSetDIFilterTime(int ms);
int jmcSetAxleDIFilterTime(int ms);
int jmcSetToolBoxDIFilterTime(int ms);
int jmcSetExtDIFilterTime(int ms);
int jmcSetAxleExtDIFilterTime(int ms);
int jmcSetAIFilterTime(int no, int time);
int jmcSetAxleAIFilterTime(int no, int time);
int jmcSetExtAIFilterTime(int no, int time);

int jmcSetModbusTCPReduceMode1State(uint8_t state);
int jmcSetModbusTCPReduceMode2State(uint8_t state);
int jmcSetModbusTCPReduceMode3State(uint8_t state);
int jmcSetPowerOffDisable(uint8_t disable);

// Tool DI function configNum (1..13): configured flag and state. 0.
int toolDiConfigHandle(uint8_t configNum, uint8_t *status, uint8_t *configFlag);
int toolDoConfigHandle(uint8_t configNum, uint8_t status);

// State of a DI function: the OR of its inputs, 0 when no input carries it.
int jmcGetArcDoneState(uint8_t *value);
int jmcGetPauseControlState(uint8_t *value);
int jmcGetResumeControlState(uint8_t *value);
int jmcGetStartControlState(uint8_t *value);
int jmcGetStopControlState(uint8_t *value);
int jmcGetPauseResumeControlState(uint8_t *value);
int jmcGetStartStopControlState(uint8_t *value);
int jmcGetFootSwitchState(uint8_t *value);
int jmcGetMoveToOriginState(uint8_t *value);
int jmcGetModeControlState(uint8_t *value);
int jmcGetStartMainProgramState(uint8_t *value);
int jmcGetStartBackToHomeState(uint8_t *value);
int jmcGetWeldStopRecoverState(uint8_t *value);
int jmcGetWeldStopStopState(uint8_t *value);
int jmcGetFSDragStartState(uint8_t *value);
int jmcGetFSDragStopState(uint8_t *value);
int jmcGetFSDragStartStopState(uint8_t *value);
int jmcGetErrorResetState(uint8_t *value);
// The same with the configured flag.
int jmcGetStartConfirmState(uint8_t *configFlag, uint8_t *value);
int jmcGetLaserDetectXState(uint8_t *configFlag, uint8_t *value);
int jmcGetLaserDetectYState(uint8_t *configFlag, uint8_t *value);
int jmcGetEmergencyStopIn1State(uint8_t *configFlag, uint8_t *value);
int jmcGetEmergencyStopIn2State(uint8_t *configFlag, uint8_t *value);
int jmcGetReduceMode3State(uint8_t *configFlag, uint8_t *value);
int jmcGetModeControlLevelState(uint8_t *configFlag, uint8_t *value);
// State of a tool DI function, 0 when no tool DI carries it.
int jmcGetDragToolSwitchState(uint8_t *value);
int jmcGetPointRecordState(uint8_t *value);
int jmcGetToolModeControlState(uint8_t *value);
int jmcGetTPDRecordStartStopState(uint8_t *value);
int jmcGetToolPauseControlState(uint8_t *value);
int jmcGetToolResumeControlState(uint8_t *value);
int jmcGetToolStartControlState(uint8_t *value);
int jmcGetToolStopControlState(uint8_t *value);
int jmcGetToolPauseResumeControlState(uint8_t *value);
int jmcGetToolStartStopControlState(uint8_t *value);
int jmcGetToolFSDragStartState(uint8_t *value);
int jmcGetToolFSDragStopState(uint8_t *value);
int jmcGetToolFSDragStartStopState(uint8_t *value);

#endif
