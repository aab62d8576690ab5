// Labelled datagram sockets over AF_UNIX.

#include "rtipc.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "basetools/sysroot.h"

namespace {

// Label and bound state per descriptor; few sockets exist at a time.
struct Slot {
    // While false, the other fields are stale and findSlot skips them.
    bool used;
    int fd;
    // Set only after a successful bind. It marks the socket that owns the label's file, so closing
    // a sender that merely connected with the same label leaves the receiver's file in place.
    bool bound;
    char label[RTIPC_LABEL_MAX];
};

const int kSlots = 16;
Slot slots[kSlots];
pthread_mutex_t slotLock = PTHREAD_MUTEX_INITIALIZER;

// Call with slotLock held. Once the lock is released the entry may be reused, so callers then only
// compare the pointer with null.
Slot *findSlot(int fd)
{
    for (Slot &s : slots)
        if (s.used && s.fd == fd) return &s;
    return nullptr;
}

// The socket file of a label; false when the path does not fit.
bool labelAddress(const char *label, sockaddr_un *addr)
{
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    const std::string path = SysPath((std::string("/run/rtipc/") + label).c_str());
    // Equality is refused too, since the terminating zero needs a byte: with a 108-byte sun_path,
    // 107 characters fit and 108 do not.
    if (path.size() >= sizeof addr->sun_path) return false;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The labelled address of fd, or -1 with errno set.
int addressOf(int fd, int port, sockaddr_un *addr)
{
    if (port != -1) {
        errno = EINVAL;
        return -1;
    }
    pthread_mutex_lock(&slotLock);
    Slot *s = findSlot(fd);
    char label[RTIPC_LABEL_MAX] = "";
    // Copied under the lock, so the path can be built after unlocking while another thread closes
    // or relabels the socket.
    if (s != nullptr) memcpy(label, s->label, sizeof label);
    pthread_mutex_unlock(&slotLock);
    if (label[0] == '\0') {
        // An unknown descriptor gives EBADF, a known one without a label EDESTADDRREQ.
        errno = s == nullptr ? EBADF : EDESTADDRREQ;
        return -1;
    }
    if (!labelAddress(label, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

}  // namespace

int rtipcBufpSocket(void)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    pthread_mutex_lock(&slotLock);
    Slot *free = nullptr;
    for (Slot &s : slots)
        if (!s.used && free == nullptr) free = &s;
    if (free != nullptr) {
        free->used = true;
        free->fd = fd;
        free->bound = false;
        free->label[0] = '\0';
    }
    pthread_mutex_unlock(&slotLock);
    // A socket without a slot could never carry a label, so the 17th open at once is refused.
    if (free == nullptr) {
        close(fd);
        // Set after close, which may itself change errno.
        errno = EMFILE;
        return -1;
    }
    return fd;
}

int rtipcSetBufferSize(int fd, size_t bytes)
{
    // The option takes an int, so larger sizes are clamped to its maximum rather than turning
    // negative.
    const int size = bytes > (size_t)0x7FFFFFFF ? 0x7FFFFFFF : (int)bytes;
    return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

int rtipcSetLabel(int fd, const char *label)
{
    const size_t n = label == nullptr ? 0 : strlen(label);
    // A label names one file in the folder: no separators, no dot names.
    if (n == 0 || n >= RTIPC_LABEL_MAX || strchr(label, '/') != nullptr || label[0] == '.') {
        errno = EINVAL;
        return -1;
    }
    pthread_mutex_lock(&slotLock);
    Slot *s = findSlot(fd);
    // At most 31 characters pass the check above, so with the terminator the copy fits the 32-byte
    // field.
    if (s != nullptr) memcpy(s->label, label, n + 1);
    pthread_mutex_unlock(&slotLock);
    if (s == nullptr) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int rtipcBind(int fd, int port)
{
    sockaddr_un addr;
    if (addressOf(fd, port, &addr) != 0) return -1;
    // The results are ignored because the folders usually exist already; if one cannot be made,
    // bind fails and reports it.
    mkdir(SysPath("/run").c_str(), 0755);
    mkdir(SysPath("/run/rtipc").c_str(), 0755);
    unlink(addr.sun_path);  // left by a process that ended without closing
    if (bind(fd, (const sockaddr *)&addr, sizeof addr) != 0) return -1;
    pthread_mutex_lock(&slotLock);
    Slot *s = findSlot(fd);
    if (s != nullptr) s->bound = true;
    pthread_mutex_unlock(&slotLock);
    return 0;
}

int rtipcConnect(int fd, int port)
{
    sockaddr_un addr;
    if (addressOf(fd, port, &addr) != 0) return -1;
    return connect(fd, (const sockaddr *)&addr, sizeof addr);
}

ssize_t rtipcRecv(int fd, void *buf, size_t len) { return recv(fd, buf, len, 0); }

ssize_t rtipcSend(int fd, const void *buf, size_t len) { return send(fd, buf, len, 0); }

int rtipcClose(int fd)
{
    pthread_mutex_lock(&slotLock);
    Slot *s = findSlot(fd);
    // Zeroed, so for an unknown descriptor bound stays false, nothing is unlinked and close alone
    // decides the result.
    Slot copy = {};
    if (s != nullptr) {
        copy = *s;
        // Freed before the descriptor is closed: afterwards another thread's new socket may get
        // the same number, and findSlot could return this old entry for it.
        s->used = false;
    }
    pthread_mutex_unlock(&slotLock);
    sockaddr_un addr;
    if (copy.bound && labelAddress(copy.label, &addr)) unlink(addr.sun_path);
    return close(fd);
}
