#ifndef ECATHAL_JHALMODBUS_H
#define ECATHAL_JHALMODBUS_H

// Modbus requests to devices on the cabinet board's serial port, tunnelled
// through the board's request words and auxiliary channels. One request at a
// time: the caller places it, waits for the serial transaction and decodes
// the answer; the decoder does not compare counters, so an answer that has
// not arrived yet shows the previous one. Answers carry at most 12 registers
// or 192 coils.

#include <stdint.h>

// A read request (functions 1 to 4); remembers regNum for the decoder. 0.
int kxHalSetModbusRead(uint8_t fun, uint8_t regNum, uint16_t regAdd, int modbusAdd);
// A write request (5, 6, 15, 16) with its payload; data holds regNum values
// (coils as 0 or not). 0.
int kxHalSetModbusWrite(uint8_t fun, uint8_t regNum, uint16_t regAdd, uint16_t *data, int modbusAdd);
// The current answer: coils or registers of the last read into data, *err 0,
// or the exception code into *err with data untouched. Nothing is written
// while no known answer shows. 0.
int kxHalGetModbusData(uint16_t *data, uint8_t *err);

#endif
