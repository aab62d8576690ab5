// Datagrams of the data exchange: the checks, configurations, input frames
// and commands on any bytes, one datagram after another, each followed by
// one output frame. Every answer must be a well-formed frame within the
// reply frame, every output frame within the data bound.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"
#include "fuzz_support.h"

namespace {

int CheckFrame(const uint8_t *frame, int len)
{
    FUZZ_CHECK(len >= 8 && len <= CNDE_MAX_DATA + 8);
    FUZZ_CHECK(frame[0] == 0x5A && frame[1] == 0x5A);
    FUZZ_CHECK(frame[len - 2] == 0xA5 && frame[len - 1] == 0xA5);
    FUZZ_CHECK((frame[4] | frame[5] << 8) == len - 8);
    if (frame[3] == CNDE_MESSAGE) FUZZ_CHECK(len <= CNDE_REPLY_FRAME);
    return len;
}

// The output thread is not started: the fuzzer stays on one thread.
int NoThread(pthread_t *, void *(*)(void *)) { return 11; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzRoot root;
    if (size > 65536) return 0;
    cndeSetSendHook(CheckFrame);
    cndeSetThreadCreateHook(NoThread);
    cndeReset();
    // Datagrams led by a two-byte length.
    size_t at = 0;
    while (at + 2 <= size) {
        size_t len = (size_t)(data[at] | data[at + 1] << 8);
        at += 2;
        if (len > size - at) len = size - at;
        ParseData_CNDE(data + at, (int)len);
        CNDE_Frame_Proc();
        FUZZ_CHECK(cndeOutputByteCount() <= CNDE_MAX_DATA);
        at += len;
    }
    return 0;
}
