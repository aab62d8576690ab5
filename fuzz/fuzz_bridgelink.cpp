// Bytes from the controller's ports through the PLC bridge's two frame
// cutters: the reply frames of the command port and the binary state frames
// of the state port.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcbridge/rcihal/rci_utils.h"

using namespace plcbridge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Reply side: the text up to the first zero, in two reads.
    std::vector<char> pending(SOCKET_RECV_BUF_SIZE, 0);
    std::vector<char> frame(SOCKET_RECV_BUF_SIZE);
    size_t len = strnlen(reinterpret_cast<const char *>(data), size);
    if (len >= SOCKET_RECV_BUF_SIZE) len = SOCKET_RECV_BUF_SIZE - 1;
    size_t half = len / 2;
    for (int pass = 0; pass < 2; ++pass) {
        size_t from = pass == 0 ? 0 : half, to = pass == 0 ? half : len;
        size_t have = strlen(pending.data());
        if (have + (to - from) >= SOCKET_RECV_BUF_SIZE) have = 0;
        memcpy(pending.data() + have, data + from, to - from);
        pending[have + (to - from)] = '\0';
        while (socket_pkg_handle(pending.data(), frame.data(), frame.size()) == 1) {
            char **list = nullptr;
            if (socket_check_frame(frame.data(), &list) != 0) continue;
            for (int i = 0; i < 6; ++i)
                if (list[i] == nullptr) abort();
            string_list_free(&list, 6);
        }
    }

    // State side: the raw bytes, zeros included.
    std::vector<char> buf(STATE_RECV_BUF_SIZE);
    std::vector<char> state(STATE_FRAME_BUF_SIZE);
    int fill = static_cast<int>(size < STATE_RECV_BUF_SIZE ? size : STATE_RECV_BUF_SIZE);
    memcpy(buf.data(), data, static_cast<size_t>(fill));
    int n;
    while ((n = buf_memory_handle(buf.data(), STATE_RECV_BUF_SIZE, &fill, state.data(), STATE_FRAME_BUF_SIZE)) > 0) {
        if (n != STATE_FRAME_LEN || memcmp(state.data() + n - 7, "III/b/f", 7) != 0) abort();
    }
    if (fill < 0 || fill > STATE_RECV_BUF_SIZE) abort();
    return 0;
}
