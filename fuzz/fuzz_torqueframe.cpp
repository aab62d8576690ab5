// The torque system's state stream of any content, cut into receptions: each
// chunk is led by its length byte and fed to one assembler in turn.

#include <stddef.h>
#include <stdint.h>

#include "fuzz_support.h"
#include "peridrv/jdevtorquesys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TORQUE_FRAME_ASSEMBLER fa;
    jdevTorqueSysAssemblerReset(&fa);
    size_t at = 0;
    while (at < size) {
        size_t len = data[at] < size - at - 1 ? data[at] : size - at - 1;
        int frames = jdevTorqueSysAssemble(&fa, data + at + 1, (int)len);
        FUZZ_CHECK(frames >= 0 && (size_t)frames <= len);  // a frame ends on a byte of its own
        FUZZ_CHECK(fa.count >= 0 && fa.count <= TORQUE_SYS_FRAME_MAX);
        at += 1 + len;
    }
    return 0;
}
