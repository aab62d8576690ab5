// Telegram bytes of any contents decoded into every library record the way
// a handler does it (byte copy, then the byte-order operation) and encoded
// again: the bytes must come back, and the received image stays untouched.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/framework/dsexchange.h"

namespace {

template <typename T>
void roundTrip(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> wire(sizeof(T), 0);
    memcpy(wire.data(), data, size < wire.size() ? size : wire.size());
    const std::vector<unsigned char> received = wire;
    std::unique_ptr<T> rec(new T), native(new T), back(new T);
    FUZZ_CHECK(Deserialize(wire.data(), rec.get(), static_cast<KELM_INT32>(sizeof(T))) == 0);
    *native = ex_big_little_endian(rec.get());
    *back = ex_big_little_endian(native.get());
    std::vector<unsigned char> out(sizeof(T));
    FUZZ_CHECK(Serialize(back.get(), out.data(), static_cast<KELM_INT32>(out.size())) == 0);
    FUZZ_CHECK(out == received);
    FUZZ_CHECK(memcmp(rec.get(), received.data(), sizeof(T)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#define ROUND_TRIP(T, CH) roundTrip<T>(data, size);
    DATASHEET_BYTEORDER_RECORDS(ROUND_TRIP)
#undef ROUND_TRIP
    return 0;
}
