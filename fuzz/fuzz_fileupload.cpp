// Bytes an SDK client sends on the upload port (20010): the transfer frame
// of a point table (first input byte even) or of a user file (odd) is taken
// apart, written to a temporary file and renamed over the target only when
// complete. After every input the folder holds the target alone, with its
// old content or a frame's data, and never a temporary file.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cmdiface/taskmodules/jtcpointtable.h"
#include "fuzz_support.h"

namespace {

const char kFolder[] = "/upload";
const char kTarget[] = "/upload/target.db";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRoot &root = FuzzWorld();
    if (size < 1 || size > 65536) return 0;
    std::filesystem::create_directories(root.path(kFolder));
    root.writeFile(kTarget, "old", 3);

    FILE_TRANSFER_REQUEST req;
    memset(&req, 0, sizeof req);
    snprintf(req.path, sizeof req.path, "%s", kTarget);
    req.head = (data[0] & 1) ? FRAME_HEAD_FILE : FRAME_HEAD_POINTTABLE;
    req.maxFrame = 70000;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    const int big = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    const ssize_t sent = write(fds[0], data + 1, size - 1);
    shutdown(fds[0], SHUT_WR);
    const int result = sent == (ssize_t)(size - 1) ? jtcFileTransferReceive(fds[1], &req) : -1;
    close(fds[0]);
    close(fds[1]);

    int entries = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(root.path(kFolder), ec)) {
        FUZZ_CHECK(e.path().filename() == "target.db");
        entries++;
    }
    FUZZ_CHECK(entries == 1);
    FILE *f = fopen(root.path(kTarget).c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    std::string content;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    fclose(f);
    if (result < 0) FUZZ_CHECK(content == "old");
    // A stored frame's data stands in the input right after its head.
    if (result >= 0) {
        const size_t head = (size_t)req.head;
        FUZZ_CHECK(size - 1 >= head + content.size() + 4);
        FUZZ_CHECK(memcmp(data + 1 + head, content.data(), content.size()) == 0);
    }
    return 0;
}
