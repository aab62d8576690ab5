/*
 * Splits the bits of a float over two registers and joins them again; memcpy moves the bits
 * without converting the value.
 */
#include "basetools/modbusfloat.h"

#include <string.h>

void ModbusFloatDcbaSet(float value, uint16_t *regs)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    regs[0] = (uint16_t)(bits >> 16);
    regs[1] = (uint16_t)(bits & 0xFFFF);
}

float ModbusFloatDcbaGet(const uint16_t *regs)
{
    const uint32_t bits = ((uint32_t)regs[0] << 16) | regs[1];
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
