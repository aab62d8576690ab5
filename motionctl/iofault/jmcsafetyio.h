#ifndef MOTIONCTL_IOFAULT_JMCSAFETYIO_H
#define MOTIONCTL_IOFAULT_JMCSAFETYIO_H

// The tool-box input word, the emergency stop, the program status outputs
// and the output resets at program stop.

#include <stdint.h>

// Bits of the tool-box word; the safety-stop inputs read active (1) while
// the safety-stop circuit is open (safetyStopCloseFlag 0). 0.
int jmcGetSafetyStop0State(uint8_t *state);
int jmcGetSafetyStop1State(uint8_t *state);
int jmcGetToolBoxStateStop(uint8_t *state);
int jmcGetToolBoxState1(uint8_t *state);
int jmcGetToolBoxState2(uint8_t *state);
int jmcGetToolBoxState3(uint8_t *state);
int jmcGetCtlBoxPowerShort(uint8_t *state);
int jmcGetThreePEState(uint8_t *state);
int jmcGetToolBoxState4(uint8_t *state);
int jmcGetToolBoxState5(uint8_t *state);
int jmcGetToolBoxState6(uint8_t *state);
int jmcGetToolBoxTypeState(uint8_t *state);
int jmcGetSafetyStopPause(uint8_t *state);
int jmcGetEmergencyStopStatus(uint8_t *state);

// Motion thread, end of the input phase: the stop button. 0.
int emergencyStopProcess(void);

// DO functions 3 and 4; 0, or -1 with ioError set for a value above 1.
int jmcSprayControl(uint8_t value, int curLine);
int jmcSprayClean(uint8_t value, int curLine);
int jmcResetStartUpDoneDO(void);
int jmcSetStartStopStatusDO(void);
int jmcResetStartStopStatusDO(void);
int jmcSetLuaRunStopStatusDO(void);
int jmcResetLuaRunStopStatusDO(void);

// Which output groups a program stop resets; 0, or -1 above 1.
int jmcSetCtlBoxDOReset(uint8_t flag);
int jmcSetCtlBoxAOReset(uint8_t flag);
int jmcSetAxleDOReset(uint8_t flag);
int jmcSetAxleAOReset(uint8_t flag);
int jmcSetExtDOReset(uint8_t flag);
int jmcSetExtAOReset(uint8_t flag);
int jmcSetSmartToolDOReset(uint8_t flag);
// Clears the output groups whose reset flag is set. 0.
int jmcResetDOSignal(void);

#endif
