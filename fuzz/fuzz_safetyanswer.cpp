// Bytes from a safety-board controller: the receive routine of the link and
// the services, and the input step that takes the boards' answers. The first
// byte picks the command the receive expects, the rest is the line.

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "peridrv/jdevfuncsafetycom.h"

namespace {

// A pipe holding the bytes, ended, so every read returns at once.
int LineWith(const uint8_t *data, size_t size)
{
    int fds[2];
    if (pipe(fds) != 0) abort();
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    size_t off = 0;
    while (off < size) {
        ssize_t n = write(fds[1], data + off, size - off);
        if (n <= 0) abort();
        off += (size_t)n;
    }
    close(fds[1]);
    return fds[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536) return 0;
    static const uint8_t kCommands[] = {FS_CMD_RT, FS_CMD_CONFIG, FS_CMD_VERSION, FS_CMD_LOG, FS_CMD_ERASE};
    const uint8_t command = kCommands[data[0] % sizeof kCommands];
    const uint16_t bufSize = (command == FS_CMD_RT || command == FS_CMD_CONFIG) ? 12 : RECV_LOG_BUF_SIZE;

    int fd = LineWith(data + 1, size - 1);
    uint8_t buffer[RECV_LOG_BUF_SIZE];
    for (;;) {
        uint16_t len = 0xFFFF;
        const int r = jdevSafetyGetPkgWait(fd, command, buffer, bufSize, &len, 0);
        if (r == -1) {
            FUZZ_CHECK(len == 0);
            break;
        }
        FUZZ_CHECK(r == 0 || r == -2);
        FUZZ_CHECK(len <= bufSize && len == buffer[4] * 256 + buffer[5] + 9);
        FUZZ_CHECK(buffer[0] == FS_FRAME_HEAD && (buffer[1] == 1 || buffer[1] == 2) && buffer[2] == 1);
        FUZZ_CHECK((r == 0) == (buffer[3] == command));
    }
    close(fd);

    // The input step: an accepted answer sets the code, anything else
    // leaves it or counts a failure.
    fd = LineWith(data + 1, size - 1);
    g_fd_uart1 = fd;
    g_fd_uart2 = -1;
    g_fs_alarm_code = 1;
    rErrCnt1 = 0;
    for (int step = 0; step < 4; ++step) FuncSafetyFrameInputUpdate();
    FUZZ_CHECK(rErrCnt1 >= 0 && rErrCnt1 <= FS_MAX_FAILURES);
    g_fd_uart1 = -1;
    close(fd);
    return 0;
}
