#ifndef BASETOOLS_MODBUSFLOAT_H
#define BASETOOLS_MODBUSFLOAT_H

// 32-bit floats in two Modbus registers, in the DCBA order of the register
// map: the first register holds the high half of the IEEE bits, the second
// the low half (123456.0, bits 0x47F12000, is the registers 0x47F1, 0x2000).
// Each register goes on the wire high byte first as every register does.
// The order is fixed here rather than taken from the installed Modbus
// library, whose builds disagree on it.

#include <stdint.h>

void ModbusFloatDcbaSet(float value, uint16_t *regs);
float ModbusFloatDcbaGet(const uint16_t *regs);

#endif
