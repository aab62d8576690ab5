#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSTCP_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSTCP_H

// Stand-alone Modbus TCP masters 0 to 3 that robot programs and device
// scripts open by number; neither polled nor saved.

#include <modbus/modbus.h>
#include <stdint.h>

#define MDBSMASTERNUM 4

typedef struct {
    modbus_t *ctx;
    uint8_t enableFlag;  // 1 once created and connected, until closed
} MDBSTCP_MASTER;

// 0, -3 index above 3, -4 already created, -1 no context, -2 connect failed.
int jcmModbusTCPMasterCreate(const char *ip, uint16_t port, uint8_t slaveId, uint8_t index);
// Closes master id if it is open; 0.
int jcmModbusTCPMasterClose(int id);

// Exchanges: the number of items or registers transferred (1 for the single
// writes), -1 when the connection does not exist or failed after one
// reconnect, -3 when the index is above 3.
int jcmModbusTCPMasterWriteBit(int index, uint16_t addr, uint8_t status);
int jcmModbusTCPMasterWriteBits(int index, uint16_t addr, int nb, const uint8_t *bits);
int jcmModbusTCPMasterWriteRegister(int index, uint16_t addr, uint16_t value);
int jcmModbusTCPMasterWriteRegisters(int index, uint16_t addr, int nb, const uint16_t *values);
int jcmModbusTCPMasterReadBits(int index, uint16_t addr, int nb, uint8_t *out);
int jcmModbusTCPMasterReadInputBits(int index, uint16_t addr, int nb, uint8_t *out);
int jcmModbusTCPMasterReadRegisters(int index, uint16_t addr, int nb, uint16_t *out);
int jcmModbusTCPMasterReadInputRegisters(int index, uint16_t addr, int nb, uint16_t *out);

// Current values of the Modbus TCP slave and of the masters for the state
// record; 0.
int jcmModbusSlaveGetCurValue(uint8_t *connState, uint16_t *DI, uint16_t *DO, int *AI, int *AO, int *ctrlDIState,
                              uint16_t *ctrlRobotState);
int jcmModbusMasterGetCurValue(uint8_t *connectedState, float (*value)[128]);

#endif
