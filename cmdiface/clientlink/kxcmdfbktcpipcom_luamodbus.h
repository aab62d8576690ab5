#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKTCPIPCOM_LUAMODBUS_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKTCPIPCOM_LUAMODBUS_H

// The robot programs' own Modbus TCP link: one master connection towards one
// device and one slave connection towards one remote master, with the slave's
// four register tables. Nothing is shared with the controller's own slave.
// Every function takes a slave id it ignores (the create functions take it
// third and use it as the unit id).

#include <stdint.h>

#include <modbus/modbus.h>

// Entries of each of the slave's four tables, all starting at address 0.
constexpr int kLuaModbusTableSize = 1024;

typedef struct MDBS_MASTER {
    modbus_t *ctx;
} MDBS_MASTER;

typedef struct MODBUS_IP {
    char ip[20];
    modbus_t *ctx;
} MODBUS_IP;

// Task manager: start-up and the clean-up after every run and stop.
int jcmModbusMasterInit(void);
int jcmModbusSlaveInit(void);
int jcmModbusMasterClose(uint8_t slave_id);
int jcmModbusSlaveClose(uint8_t slave_id);

// 0 connected (or one already open), -1 failed.
int jcmModbusMasterCreate(const char *ip, uint16_t port, uint8_t slave_id);
// The libmodbus result (count transferred or -1); a failure reconnects and
// retries once.
int jcmModbusMasterWriteBit(uint8_t slave_id, int addr, int value);
int jcmModbusMasterWriteBits(uint8_t slave_id, int addr, int nb, const uint8_t *src);
int jcmModbusMasterWriteRegister(uint8_t slave_id, int addr, uint16_t value);
int jcmModbusMasterWriteRegisters(uint8_t slave_id, int addr, int nb, const uint16_t *src);
int jcmModbusMasterReadBits(uint8_t slave_id, int addr, int nb, uint8_t *dest);
int jcmModbusMasterReadInputBits(uint8_t slave_id, int addr, int nb, uint8_t *dest);
int jcmModbusMasterReadRegisters(uint8_t slave_id, int addr, int nb, uint16_t *dest);
int jcmModbusMasterReadInputRegisters(uint8_t slave_id, int addr, int nb, uint16_t *dest);

// 0 a remote master is connected, -1 failed or stopped, -2 one exists.
int jcmModbusSlaveCreate(const char *ip, uint16_t port, uint8_t slave_id);
// The receive thread's body; arg is the slave context it serves.
void *ModbusSlaveReceiveThread(void *arg);
// Table accessors: 0, or -1 once the remote master disconnected (or the range
// runs past the table: then nothing is touched).
int jcmModbusSlaveWriteBit(uint8_t slave_id, int addr, uint8_t value);
int jcmModbusSlaveWriteBits(uint8_t slave_id, int addr, int nb, const uint8_t *src);
int jcmModbusSlaveWriteInputBits(uint8_t slave_id, int addr, int nb, const uint8_t *src);
int jcmModbusSlaveWriteRegister(uint8_t slave_id, int addr, uint16_t value);
int jcmModbusSlaveWriteRegisters(uint8_t slave_id, int addr, int nb, const uint16_t *src);
int jcmModbusSlaveWriteInputRegisters(uint8_t slave_id, int addr, int nb, const uint16_t *src);
int jcmModbusSlaveReadBits(uint8_t slave_id, int addr, int nb, uint8_t *dest);
int jcmModbusSlaveReadInputBits(uint8_t slave_id, int addr, int nb, uint8_t *dest);
int jcmModbusSlaveReadRegisters(uint8_t slave_id, int addr, int nb, uint16_t *dest);
int jcmModbusSlaveReadInputRegisters(uint8_t slave_id, int addr, int nb, uint16_t *dest);
// True when [addr, addr + nb) lies inside a table.
bool jcmModbusSlaveRangeValid(int addr, int nb);
// 1 once the remote master disconnected or the connection failed.
int jcmModbusSlaveConnectError(void);

// 1 when ip is the text of one of the 255 records, else 0.
int jcmModbusTCPIPCheck(const char *ip, modbus_t *ctx);

#endif
