// Byte-order codec of the basic types and of the SwitchLanguage response.

#include "plcsrv/datasheet/byteorder_codec.h"

#include <string.h>

#include "plcsrv/datasheet/byteorder_records.h"

namespace {

template <typename T>
T reversed(T v)
{
    T r;
    ex_reverse_bytes(&r, &v, sizeof r);
    return r;
}

// Floating-point values are reversed as integers of their width and copied
// back, so no reversed pattern is ever computed with.
template <typename Float, typename Bits>
Float reversedPattern(Float v)
{
    static_assert(sizeof(Float) == sizeof(Bits), "pattern width");
    Bits bits;
    memcpy(&bits, &v, sizeof bits);
    bits = reversed(bits);
    memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

int32_t ex_big_little_endian(int32_t v) { return reversed(v); }
uint32_t ex_big_little_endian(uint32_t v) { return reversed(v); }
uint16_t ex_big_little_endian(uint16_t v) { return reversed(v); }
int16_t ex_big_little_endian(int16_t v) { return reversed(v); }
int64_t ex_big_little_endian(int64_t v) { return reversed(v); }
float ex_big_little_endian(float v) { return reversedPattern<float, uint32_t>(v); }
double ex_big_little_endian(double v) { return reversedPattern<double, uint64_t>(v); }
char ex_big_little_endian(char v) { return v; }
unsigned char ex_big_little_endian(unsigned char v) { return v; }

LRob_typeServerRspSwitchLanguage ex_big_little_endian(const LRob_typeServerRspSwitchLanguage *a)
{
    LRob_typeServerRspSwitchLanguage r;
    r.Header = ex_big_little_endian(&a->Header);
    r.LanguageCode[0] = a->LanguageCode[0];
    r.LanguageCode[1] = a->LanguageCode[1];
    return r;
}
