// A datagram from the IO peer of the datagram IO link: the frame checks and
// the copy into the input image.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_support.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcexhalipc.h"

// Judges each datagram twice, once through unPackFromHalFrame and once from the raw bytes here,
// and requires return value and input image to match that second verdict.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld();
    // Distinct non-zero values make a partial write by a rejected frame show up.
    const HAL_TO_CTRL_STRUCT before = {0x1111, 0x2222, {0x3333, 0x4444}, 0x5555};
    hal_to_ctrl_data = before;
    const int result = unPackFromHalFrame(data, size);

    bool valid = size >= EXHAL_FRAME_SIZE && data[0] == 0xA5 && data[1] == 0xA5 && data[4] == 0 && data[5] == 10;
    if (valid) {
        uint8_t body[10];
        memcpy(body, data + 6, sizeof body);
        const uint16_t crc = jmcGetQuickCRC16(body, sizeof body);
        // The CRC covers bytes 6 to 15 only and travels high byte first: 0x1234 needs data[16] =
        // 0x12.
        valid = data[16] == (uint8_t)(crc >> 8) && data[17] == (uint8_t)(crc & 0xFF);
    }
    FUZZ_CHECK(result == (valid ? 0 : -1));
    if (valid) {
        // Payload words are low byte first, unlike the CRC.
        FUZZ_CHECK(hal_to_ctrl_data.exhalSysDin == (uint16_t)(data[6] | (data[7] << 8)));
        FUZZ_CHECK(hal_to_ctrl_data.exhalAxleAin == (uint16_t)(data[14] | (data[15] << 8)));
    } else {
        FUZZ_CHECK(memcmp(&before, &hal_to_ctrl_data, sizeof before) == 0);
    }
    return 0;
}
