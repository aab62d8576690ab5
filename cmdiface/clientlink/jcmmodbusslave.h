#ifndef CMDIFACE_CLIENTLINK_JCMMODBUSSLAVE_H
#define CMDIFACE_CLIENTLINK_JCMMODBUSSLAVE_H

// The controller as a Modbus TCP server: register tables shared with robot
// programs, a receive thread serving one client at a time and a state thread
// that refreshes the robot state image while a client is connected.

#include <modbus/modbus.h>
#include <pthread.h>
#include <stdint.h>

#define MODBUS_SLAVE_COILS 600
#define MODBUS_SLAVE_DISCRETE_INPUTS 228
#define MODBUS_SLAVE_HOLDING_REGISTERS 196
#define MODBUS_SLAVE_INPUT_REGISTERS 474

#define MODBUS_SLAVE_POINT_BASE 100     // first coil, input, register of point 0
#define MODBUS_SLAVE_DIGITAL_POINTS 128
#define MODBUS_SLAVE_ANALOG_POINTS 64

#define MODBUS_COILS_CTRL_DI_START 300
#define MODBUS_COILS_CTRL_DI_NUM 18
#define MODBUS_COLIS_CTRL_FUNC_START 500
#define MODBUS_COILS_CTRL_FUNC_NUM 11

typedef struct {
    modbus_t *ctx;
    modbus_mapping_t *mb_mapping;
    int s;
    int connect_error;
    char ip[20];
    uint16_t port;
    uint8_t slaveId;
} MODBUS_SLAVE_PARAM;

extern MODBUS_SLAVE_PARAM modbusSlave;

// Loads the settings, starts the master polling and the slave's threads.
// 0, or -1 on the first step that fails (logged).
int jcmModbusTCPInit(void);

// Stops the threads started by jcmModbusTCPInit, closes the sockets and frees
// the tables, so a process can start the module again.
void jcmModbusTCPRelease(void);

// Core functions of the Lua bindings: 0 done, 4 bad argument, -1 slave not
// available, -2 time-out.
int jcmModbusSlaveWriteDO(uint8_t start, uint8_t count, const uint8_t *status);
int jcmModbusSlaveReadDO(uint8_t start, uint8_t count, uint8_t *out);
int jcmModbusSlaveReadDI(uint8_t start, uint8_t count, uint8_t *out);
int jcmModbusSlaveWriteAO(uint8_t start, uint8_t count, const int *values);
int jcmModbusSlaveReadAO(uint8_t start, uint8_t count, int *out);
int jcmModbusSlaveReadAI(uint8_t start, uint8_t count, int *out);
int jcmModbusSlaveWaitDI(uint8_t index, uint8_t status, int waitMs);
int jcmModbusSlaveWaitAI(uint8_t index, uint8_t waitType, int value, int waitMs);
int jcmModbusSlaveSetParam(const char *ip, uint16_t port, uint8_t slaveId);
int jcmModbusSlaveGetParam(char *ip, uint16_t *port, uint8_t *slaveId);

// number coils from start for the function-input detector: -2 start + number
// above 599, -3 number outside 1-50, -1 slave not available, else 0.
int jcmGetModbusSlaveDIStatus(int start, int number, uint8_t *out);

// Starts fn on CPU 1 (anywhere when the machine refuses); pthread_create's
// answer.
int jcmModbusStartThread(pthread_t *t, void *(*fn)(void *));

// One pass of the state thread: writes the robot state image.
void jcmModbusSlaveUpdateRobotState(void);

// 1 while a client is connected.
uint8_t jcmModbusSlaveHasClient(void);

#endif
