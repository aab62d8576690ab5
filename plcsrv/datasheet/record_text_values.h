#ifndef PLCSRV_DATASHEET_RECORD_TEXT_VALUES_H
#define PLCSRV_DATASHEET_RECORD_TEXT_VALUES_H

// Value texts of the record and payload log texts.

#include <stdint.h>
#include <string.h>

#include <string>

#include "plcsrv/framework/dsexchange.h"

// Any integer, Bool or bit as a signed 32-bit "%d": unsigned 32-bit values
// above 2^31 read negative, 64-bit values keep their low 32 bits.
inline std::string rt_int(long long value)
{
    return str_int_to_char(static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(value))));
}

inline std::string rt_real(double value)
{
    return str_double_to_char(value);
}

// The characters up to the first zero byte, never past the array.
inline std::string rt_chars(const char *text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// The same texts appended to s, with no string of their own.
inline void rt_int(std::string &s, long long value)
{
    str_int_append(s, static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(value))));
}

inline void rt_real(std::string &s, double value)
{
    str_double_append(s, value);
}

inline void rt_chars(std::string &s, const char *text, size_t size)
{
    s.append(text, strnlen(text, size));
}

#endif
