#ifndef PLATFORM_ECRT_ECRTSIMMODBUS_H
#define PLATFORM_ECRT_ECRTSIMMODBUS_H

// Modbus slaves on the serial port of the simulated cabinet board. A new
// request in the board's request words (slave address in bits 28-31 of H,
// function in 16-23, counter in 24-27, address in 0-15; count, value or
// payload as the tunnel lays them out) is answered after a settable number
// of cycles: the function in reply H bits 16-23, read data in the auxiliary
// status words and actual positions; an exception (function | 0x80, code 2
// in bits 8-11) for an address beyond the slave's table; nothing for a slave
// address that is not held or while silent. The answer stands until the
// next request.

#include <stdint.h>

#define ECRTSIM_MODBUS_TABLE 256  // coils and registers per slave

// Attaches the port with no slaves (answers after 5 cycles); ecrtSimReset detaches it.
void ecrtSimModbusAttach(void);
void ecrtSimModbusSetDelay(int cycles);
// A slave with its coils and registers all 0.
void ecrtSimModbusAddSlave(int address);
void ecrtSimModbusSetRegister(int address, int reg, uint16_t value);
uint16_t ecrtSimModbusRegister(int address, int reg);
void ecrtSimModbusSetCoil(int address, int coil, int value);
int ecrtSimModbusCoil(int address, int coil);
void ecrtSimModbusSetSilent(int silent);
// An auxiliary servo drive at address: all 65536 holding registers, writes
// kept; a write that sets the start flag 0x150B to 1 takes the target of
// 0x150E/0x150F (high word first), which the position follows by ECRTSIM_SERVO_STEP
// counts per cycle; 0x130A holds state (bit 0 enabled by 0x1903, bit 1
// moving), position, speed (running speed of 0x1510 while moving), torque.
#define ECRTSIM_SERVO_STEP 1000
void ecrtSimModbusAddServo(int address);
int32_t ecrtSimModbusServoPosition(int address);
// Moves started so far.
int ecrtSimModbusServoStarts(int address);
// The next n requests are answered with exception 2 (function | 0x80).
void ecrtSimModbusFailRequests(int n);
// Requests answered so far.
int ecrtSimModbusAnswers(void);

#endif
