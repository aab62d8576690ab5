// Replies of a laser seam sensor of any content: the first byte picks the
// protocol, the rest is one reply in the zero-filled 30-byte buffer.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "peridrv/jdevlaserprotocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    int protocol = LASER_PROTOCOL_101 + data[0] % 6;  // 106: unknown
    uint8_t reply[LASER_REPLY_SIZE] = {0};
    size_t len = size - 1 < sizeof reply ? size - 1 : sizeof reply;
    memcpy(reply, data + 1, len);
    LASER_TARCK_SENSOR_BLOCK before;
    memcpy(&before, &ltsb, sizeof before);
    int8_t status = jdevParseDataPacket(protocol, reply, (uint8_t)len);
    if (status == -1 && memcmp(&before, &ltsb, sizeof before) != 0) abort();  // rejected replies change nothing
    return 0;
}
