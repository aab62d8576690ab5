#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSMASTER_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSMASTER_H

// The controller as Modbus TCP client of up to eight configured devices: a
// polling thread keeps the latest value of every enabled address, programs
// exchange through the same connections.

#include <modbus/modbus.h>
#include <stdint.h>

#define MAXSLAVES 8
#define MODBUS_MASTER_ADDRESS_NUM 128

#define MODBUS_REGISTER_TYPE_DI 0
#define MODBUS_REGISTER_TYPE_DO 1
#define MODBUS_REGISTER_TYPE_AIU16 2
#define MODBUS_REGISTER_TYPE_AI16 3
#define MODBUS_REGISTER_TYPE_AIFLOAT 4
#define MODBUS_REGISTER_TYPE_AOU16 5
#define MODBUS_REGISTER_TYPE_AO16 6
#define MODBUS_REGISTER_TYPE_AOFLOAT 7

typedef struct {
    uint8_t enable;
    uint16_t address;
    uint8_t addType;
    float value;
} MODBUS_MASTER_ADDRESS;

typedef struct {
    modbus_t *ctx;
    uint8_t enable;
    uint16_t period;
    char ip[20];
    uint16_t port;
    uint8_t slaveId;
    uint8_t connected;
    MODBUS_MASTER_ADDRESS masterAdds[MODBUS_MASTER_ADDRESS_NUM];
    uint8_t addressCount;
} MODBUS_MASTER_PARAM;

extern MODBUS_MASTER_PARAM modbusMaster[MAXSLAVES];
extern uint8_t modbusMasterCount;
extern uint8_t modbusMasterConnectedCount;

// Puts every record back to its default, freeing any context.
void jcmModbusMasterReset(void);

// Loader's hook: makes the context of master i from its record (ip, port,
// unit id, the 2.2 s time-outs) and connects it once; 0 connected, -1 not.
int jcmModbusMasterOpen(int i);

// Starts and stops the polling thread; 0 or -1.
int jcmModbusMasterStart(void);
void jcmModbusMasterStop(void);
// One pass of the polling thread over every master; sleeps are cut short
// when the thread is stopped.
void jcmModbusMasterPollPass(void);

// Configuration: 0 done, 4 bad argument, -1 no context, save failed or the
// save thread could not start.
int jcmModbusMasterAdd(uint8_t index, const char *ip, uint16_t port, uint8_t slaveId, uint16_t period);
int jcmModbusMasterDel(uint8_t index);
int jcmModbusMasterGetConfig(uint8_t *count, char (*ip)[20], uint16_t *port, uint8_t *slaveId, uint16_t *period);
int jcmModbusMasterApplyAddress(uint8_t master, uint8_t addressIndex, uint8_t addressType, uint16_t address);
int jcmModbusMasterDelAddress(uint8_t master, uint8_t addressIndex);
int jcmModbusMasterGetAddressConfig(uint8_t *count, uint8_t *addressNum, uint8_t (*addressType)[128],
                                    uint16_t (*address)[128]);

// Exchanges at the address of polled entry addressIndex: 0 done, 4 bad
// argument, -1 not connected or the exchange failed, -2 (waits) not reached.
int jcmModbusMasterWriteDO(uint8_t master, uint8_t addressIndex, uint8_t count, const uint8_t *status);
int jcmModbusMasterWriteAO(uint8_t master, uint8_t addressIndex, uint8_t count, const float *values);
int jcmModbusMasterReadDO(uint8_t master, uint8_t addressIndex, uint8_t count, uint8_t *out);
int jcmModbusMasterReadDI(uint8_t master, uint8_t addressIndex, uint8_t count, uint8_t *out);
int jcmModbusMasterReadAO(uint8_t master, uint8_t addressIndex, uint8_t count, float *out);
int jcmModbusMasterReadAI(uint8_t master, uint8_t addressIndex, uint8_t count, float *out);
int jcmModbusMasterWaitDI(uint8_t master, uint8_t addressIndex, uint8_t status, int waitMs);
int jcmModbusMasterWaitAI(uint8_t master, uint8_t addressIndex, uint8_t waitType, float value, int waitMs);

#endif
