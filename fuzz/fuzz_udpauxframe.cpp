// Datagrams from the UDP auxiliary controller: the supervision and
// application of input frames of any length and content, one datagram after
// another. The first byte picks the servos that take part.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_support.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzRoot root;
    if (size < 1 || size > 65536) return 0;
    jdevUDPDriverReset();
    g_auxServoData.frameHead = UDP_AUX_FRAME_HEAD;
    uint8_t active[AUX_SERVO_NUM];
    for (int k = 0; k < AUX_SERVO_NUM; ++k) active[k] = (data[0] >> k) & 1;
    jdevSetAuxServoActivationStatus(active);
    // The rest in datagrams of up to 200 bytes, each led by its length byte.
    size_t at = 1;
    while (at < size) {
        const size_t len = data[at] < size - at - 1 ? data[at] : size - at - 1;
        UDPClientProcessInputFrame(data + at + 1, (int)len);
        UDP_LINK_STATE s;
        jdevUDPGetLinkState(&s);
        FUZZ_CHECK(s.curPkgNum < UDP_AUX_LOSS_SLOTS);
        FUZZ_CHECK(s.lossedPkgCount <= 21);
        FUZZ_CHECK(g_auxServoData.udpRecvFrameCount <= 255);
        if (s.comState != 0) break;
        at += 1 + len;
    }
    return 0;
}
