// TCP client helpers: connect with retries and a short completion wait,
// send-all, and receives with time-outs.

#include "peridrv/jdevtcpclient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "basetools/tools_log.h"

namespace {

// Opens TCP connections with a bounded number of attempts and moves bytes over them. A connect
// runs on a non-blocking socket so that its wait can be cut short, and the socket goes back to
// blocking before it is handed out, because the send and receive functions count on blocking
// calls. Nothing is stored between calls here, but a receive time-out stays on the socket until
// the next receive function changes it. The caller owns the returned descriptor.
const int kConnectAttempts = 5;
const int kCompletionWaitMs = 200;
const useconds_t kPauseAfterWaitUs = 200000;
const useconds_t kPauseAfterErrorUs = 400000;

int SetBlocking(int fd, bool blocking)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) < 0 ? -1 : 0;
}

// poll also wakes for a refused connection, so the outcome of a non-blocking connect has to be
// fetched from SO_ERROR. It is moved into errno, where callers look for the cause of a direct
// failure too.
int PendingError(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return -1;
    if (err != 0) {
        errno = err;
        return -1;
    }
    return 0;
}

int SetReceiveTimeout(int fd, long sec, long usec)
{
    struct timeval tv = {sec, usec};
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

int select_version(int *fd)
{
    struct pollfd pfd = {*fd, POLLIN | POLLOUT, 0};
    int ready;
    // An interrupted poll starts again with the full 200 ms, so signals can stretch the wait.
    do {
        ready = poll(&pfd, 1, kCompletionWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        close(*fd);
        *fd = -1;
        errno = ETIMEDOUT;
        return -1;
    }
    // Unlike the time-out above, this failure leaves the descriptor open for the caller to close.
    if ((pfd.revents & (POLLIN | POLLOUT | POLLERR | POLLHUP)) != 0 && PendingError(*fd) != 0) return -1;
    return 0;
}

int tcp_socket_connect(const char *str_ip, int port)
{
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    bool addressOk = str_ip != nullptr && inet_pton(AF_INET, str_ip, &addr.sin_addr) == 1;
    // Five time-outs cost 5 x (200 ms wait + 200 ms pause) and five immediate errors 5 x 400 ms,
    // so either way the function gives up after about 2 s.
    for (int failed = 0; failed < kConnectAttempts;) {
        // Each attempt gets a fresh socket, as the state of a socket is unspecified after a failed
        // connect.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            Write_Log(LOG_INFO, "socket error:%s", strerror(errno));
            return -1;
        }
        if (SetBlocking(fd, false) != 0) {
            close(fd);
            return -1;
        }
        int rc = -1;
        if (addressOk) {
            rc = connect(fd, (struct sockaddr *)&addr, sizeof addr);
        } else {
            errno = EINVAL;  // not a dotted IPv4 address: the attempt fails at once
        }
        if (rc == 0) {
            if (SetBlocking(fd, true) != 0) {
                close(fd);
                return -1;
            }
            Write_Log(LOG_DEBUG, "sock 2");
            return fd;
        }
        if (errno == EINPROGRESS) {
            if (select_version(&fd) == 0) {
                if (SetBlocking(fd, true) != 0) {
                    close(fd);
                    return -1;
                }
                Write_Log(LOG_DEBUG, "sock 1");
                return fd;
            }
            // Saved first, because close may overwrite errno.
            int err = errno;
            if (fd >= 0) close(fd);
            errno = err;
            ++failed;
            printf("timeout_cnt:%d, errno: %s\n", failed, strerror(err));
            usleep(kPauseAfterWaitUs);
            continue;
        }
        int err = errno;
        close(fd);
        ++failed;
        printf("timeout_cnt:%d, errno: %s\n", failed, strerror(err));
        usleep(kPauseAfterErrorUs);
    }
    return -1;
}

int tcp_socket_send(int socket_id, const void *buff, int len)
{
    if (socket_id < 0 || len < 0) return -1;
    const char *p = (const char *)buff;
    int left = len;
    // A partial send leaves the rest for the next call: the peer must never
    // get a cut frame reported as sent.
    while (left > 0) {
        // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which ends the process
        // by default.
        ssize_t n = send(socket_id, p, (size_t)left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            printf("send error\n");
            return -1;
        }
        p += n;
        left -= (int)n;
    }
    return 0;
}

int tcp_socket_recv(int socket_id, void *buff, int len, float timeout)
{
    if (socket_id < 0) return -1;
    if (timeout <= 0) {
        // A zero time-out means wait forever and undoes one left by an earlier call.
        SetReceiveTimeout(socket_id, 0, 0);
        return recv(socket_id, buff, (size_t)len, 0) < 0 ? -1 : 0;
    }
    // 0.25 becomes 250000 microseconds, while 2.7 is cut to 2 s.
    if (timeout < 1.0f)
        SetReceiveTimeout(socket_id, 0, (long)(timeout * 1000000.0));
    else
        SetReceiveTimeout(socket_id, (long)timeout, 0);
    // A time-out, an error and a peer that closed all give -2.
    return recv(socket_id, buff, (size_t)len, 0) <= 0 ? -2 : 0;
}

int timeout_recv(int socket, uint8_t *buf, int len, int nsec)
{
    if (SetReceiveTimeout(socket, nsec, 0) != 0) {
        fprintf(stderr, "setsockopt error: %s\n", strerror(errno));
        return -1;
    }
    // 0 means the peer closed; a time-out gives -1 with errno EAGAIN.
    return (int)recv(socket, buf, (size_t)len, 0);
}
