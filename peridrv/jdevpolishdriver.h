#ifndef PERIDRV_JDEVPOLISHDRIVER_H
#define PERIDRV_JDEVPOLISHDRIVER_H

// Polishing head: a block of pending requests and a state block, served
// either by a device script (nine control words out, fourteen state words
// in) or by the built-in Modbus TCP driver thread.

#include <stdint.h>

#include "clientlink_types.h"

#define POLISHING_CONFIG_FILE "/usr/local/etc/controller/ex_device.config"
#define POLISHING_CONFIG_SECTION "POLISHING_DEV"
#define POLISHING_DEFAULT_IP "192.168.58.10"
#define POLISHING_PROTOCOL_DEFAULT 101
#define POLISH_MAX_RECONNECT_TIMES 3
#define POLISH_CTRL_WORDS 9
#define POLISH_STATE_WORDS 14

// Request setters: 0, or -1 when refused.
int jdevPolishingDeviceEnable(uint8_t enable);
int jdevPolishingClearError(void);
int jdevPolishingTorqueSensorReset(void);
int jdevPolishingSetTargetVelocity(int16_t vel);
int jdevPolishingSetTargetTorque(int16_t torque);
int jdevPolishingSetTargetPosition(float pos);
int jdevPolishingSetOperationMode(uint16_t mode);
int jdevPolishingSetTargetTouchForce(int16_t force);
int jdevPolishingSetTargetTouchTime(uint16_t time);
int jdevPolishingSetWorkPieceWeight(uint16_t weight);

// State access.
int jdevPolishingGetDeviceState(POLISHING_STATE *state);
int jdevGetPolishStatusWord(uint16_t *value);
int jdevGetPolishActualVel(int16_t *value);
int jdevGetPolishActualTorque(int16_t *value);
int jdevGetPolishTemperature(int16_t *value);
int jdevGetPolishActualPos(float *value);
int jdevGetPolishErrorCode(uint16_t *value);
int jdevGetPolishOperationMode(uint16_t *value);
int jdevPolishResetWarningState(void);

// Script exchange: fills words 0 to 8 / reads words 0 to 13 only.
int jdevGetPolishCtrlState(uint16_t *words);
int jdevSetPolishRealtimeState(uint16_t *words);

// Built-in driver.
int jdevPolishingSetComParam(const char *ip, uint16_t port, int period, int protocol);
int jdevPolishingGetComParam(char *ip, uint16_t *port, int *period, int *protocol);
int jdevPolishingLoadComDriver(void);
int jdevPolishingUnloadComDriver(void);
int jdevReConnectPolishModbusTCP(void);
void *PolishingComDriverInputThreadFuns(void *arg);
void PolishingComDriverOutputThreadFuns(void);

#endif
