#ifndef BASETOOLS_CRC16_H
#define BASETOOLS_CRC16_H

// The reflected CRC-16 of the IO board, CNC, auxiliary UDP and safety-board
// frames, computed one table look-up a byte. Each frame module keeps its own
// entry point and byte order on top of these.

#include <stddef.h>
#include <stdint.h>

// The Modbus RTU byte tables (reflected polynomial 0xA001) under the names of
// the two-register method: entry i of aucCRCHi is the low byte, of aucCRCLo
// the high byte, of the CRC register after shifting the byte i through.
extern const unsigned char (&aucCRCHi)[256];
extern const unsigned char (&aucCRCLo)[256];

// CRC-16/MODBUS: polynomial 0xA001 reflected, start 0xFFFF, no final XOR.
// "123456789" gives 0x4B37.
uint16_t crc16Modbus(const uint8_t *data, size_t length);

// CRC-16/KERMIT: polynomial 0x8408 reflected, start 0, no final XOR.
// "123456789" gives 0x2189.
uint16_t crc16Kermit(const uint8_t *data, size_t length);

// CRC-16/MODBUS with its two bytes exchanged, so that the byte sent first
// stands in the high half ("123456789" gives 0x374B). A length of 0 or less
// gives 0xFFFF.
uint16_t GetQuickCRC16(const uint8_t *data, int length);

#endif
