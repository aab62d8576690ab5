#ifndef PLCSRV_DATASHEET_BYTEORDER_CODEC_H
#define PLCSRV_DATASHEET_BYTEORDER_CODEC_H

// Byte-order codec of the robot command telegram: the telegram carries every
// multi-byte number most significant byte first, memory holds it least
// significant byte first. Reversal is its own inverse, so each operation
// both decodes and encodes. The record operations are generated into
// byteorder_records.h; this module holds the basic types and the one record
// that is not a packed layout.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "datasheet_types.h"

// Writes the width bytes at src to dst in reverse order. The areas are the
// same size and do not overlap; a floating-point field is handled as its
// bit pattern and never loaded as a number, so every pattern survives.
inline void ex_reverse_bytes(void *dst, const void *src, size_t width)
{
    const unsigned char *from = static_cast<const unsigned char *>(src);
    unsigned char *to = static_cast<unsigned char *>(dst);
    for (size_t k = 0; k < width; ++k)
        to[k] = from[width - 1 - k];
}

// Basic types: multi-byte values reversed at their width (DInt; UDInt, DWord,
// Time, Time_Of_Day; UInt, Word; Int, Date; LTime, Date_And_Time; Real and
// LReal by their bit pattern), one-byte values (Char; SInt, USInt, Byte,
// Bool) returned as they are.
int32_t ex_big_little_endian(int32_t v);
uint32_t ex_big_little_endian(uint32_t v);
uint16_t ex_big_little_endian(uint16_t v);
int16_t ex_big_little_endian(int16_t v);
int64_t ex_big_little_endian(int64_t v);
float ex_big_little_endian(float v);
double ex_big_little_endian(double v);
char ex_big_little_endian(char v);
unsigned char ex_big_little_endian(unsigned char v);

// The SwitchLanguage response: the header and two owned language texts. It
// has no wire form; no handler answers the command.
struct LRob_typeServerRspSwitchLanguage {
    LRob_typeServerRspHeader Header;
    std::string LanguageCode[2];
};

// The header converted, the texts copied.
LRob_typeServerRspSwitchLanguage ex_big_little_endian(const LRob_typeServerRspSwitchLanguage *a);

#endif
