// The CNC access library over loopback TCP: one request line and one reply
// line per call. A handle is an index into a table of open connections.
#include "focas.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kMaxHandles = 32;
int g_fd[kMaxHandles + 1];  // 0: free; handle n uses g_fd[n]
pthread_mutex_t g_tableLock = PTHREAD_MUTEX_INITIALIZER;
int16_t g_startupResult = 0;

int FdOf(uint16_t handle)
{
    if (handle == 0 || handle > kMaxHandles) return -1;
    pthread_mutex_lock(&g_tableLock);
    int fd = g_fd[handle] > 0 ? g_fd[handle] : -1;
    pthread_mutex_unlock(&g_tableLock);
    return fd;
}

// Sends one line and reads the reply line into reply; false when the link fails.
bool Call(int fd, const char *line, char *reply, size_t cap)
{
    size_t len = strlen(line), off = 0;
    while (off < len) {
        ssize_t n = send(fd, line + off, len - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += (size_t)n;
    }
    size_t got = 0;
    while (got + 1 < cap) {
        ssize_t n = recv(fd, reply + got, 1, 0);
        if (n <= 0) return false;
        if (reply[got] == '\n') break;
        ++got;
    }
    reply[got] = '\0';
    return true;
}

int16_t Request(uint16_t handle, const char *line, char *reply, size_t cap)
{
    int fd = FdOf(handle);
    if (fd < 0) return FOCAS_EW_HANDLE;
    if (!Call(fd, line, reply, cap)) return FOCAS_EW_SOCKET;
    return (int16_t)strtol(reply, nullptr, 10);
}

// Skips the result at the start of a reply; returns the rest.
const char *Payload(const char *reply)
{
    const char *p = strchr(reply, ' ');
    return p != nullptr ? p + 1 : reply + strlen(reply);
}

}  // namespace

extern "C" {

void focas_sim_set_startup_result(int16_t result) { g_startupResult = result; }

void focas_sim_close_all_handles(void)
{
    pthread_mutex_lock(&g_tableLock);
    for (int h = 1; h <= kMaxHandles; ++h) {
        if (g_fd[h] > 0) close(g_fd[h]);
        g_fd[h] = 0;
    }
    pthread_mutex_unlock(&g_tableLock);
}

int16_t cnc_startupprocess(long, const char *) { return g_startupResult; }

int16_t cnc_exitprocess(void) { return 0; }

int16_t cnc_allclibhndl3(const char *ip, uint16_t port, long timeout, uint16_t *handle)
{
    if (ip == nullptr || handle == nullptr) return FOCAS_EW_HANDLE;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, ip, &addr.sin_addr) != 1) return FOCAS_EW_SOCKET;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return FOCAS_EW_SOCKET;
    // The time-out (seconds) bounds the connect.
    int fl = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    int rc = connect(fd, (sockaddr *)&addr, sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = poll(&p, 1, (int)(timeout > 0 ? timeout * 1000 : 1000)) == 1 ? 0 : -1;
        int err = 0;
        socklen_t el = sizeof err;
        if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0)) rc = -1;
    }
    fcntl(fd, F_SETFL, fl);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char reply[64];
    if (rc != 0 || !Call(fd, "HELLO\n", reply, sizeof reply) || strtol(reply, nullptr, 10) != 0) {
        close(fd);
        return FOCAS_EW_SOCKET;
    }
    pthread_mutex_lock(&g_tableLock);
    for (int h = 1; h <= kMaxHandles; ++h) {
        if (g_fd[h] == 0) {
            g_fd[h] = fd;
            pthread_mutex_unlock(&g_tableLock);
            *handle = (uint16_t)h;
            return 0;
        }
    }
    pthread_mutex_unlock(&g_tableLock);
    close(fd);
    return FOCAS_EW_HANDLE;
}

int16_t cnc_freelibhndl(uint16_t handle)
{
    if (handle == 0 || handle > kMaxHandles) return FOCAS_EW_HANDLE;
    pthread_mutex_lock(&g_tableLock);
    int fd = g_fd[handle];
    g_fd[handle] = 0;
    pthread_mutex_unlock(&g_tableLock);
    if (fd <= 0) return FOCAS_EW_HANDLE;
    char reply[64];
    int16_t r = Call(fd, "FREE\n", reply, sizeof reply) ? (int16_t)strtol(reply, nullptr, 10)
                                                         : FOCAS_EW_SOCKET;
    close(fd);
    return r;
}

int16_t pmc_rdpmcrng(uint16_t handle, int16_t adr_type, int16_t data_type, uint16_t start,
                     uint16_t end, uint16_t length, IODBPMC *buf)
{
    if (buf == nullptr || length < 8 || length > sizeof(IODBPMC)) return FOCAS_EW_LENGTH;
    int n = length - 8;
    char line[96], reply[256];
    snprintf(line, sizeof line, "RD %d %d %u %u %d\n", adr_type, data_type, start, end, n);
    int16_t r = Request(handle, line, reply, sizeof reply);
    if (r != 0) return r;
    buf->type_a = adr_type;
    buf->type_d = data_type;
    buf->datano_s = (int16_t)start;
    buf->datano_e = (int16_t)end;
    const char *p = Payload(reply);
    for (int i = 0; i < n; ++i) {
        char *next = nullptr;
        long v = strtol(p, &next, 16);
        if (next == p) break;
        buf->cdata[i] = (uint8_t)v;
        p = next;
    }
    return 0;
}

int16_t pmc_wrpmcrng(uint16_t handle, uint16_t length, IODBPMC *buf)
{
    if (buf == nullptr || length < 8 || length > sizeof(IODBPMC)) return FOCAS_EW_LENGTH;
    int n = length - 8;
    char line[256], reply[64];
    int off = snprintf(line, sizeof line, "WR %d %d %u %u %d", buf->type_a, buf->type_d,
                       (uint16_t)buf->datano_s, (uint16_t)buf->datano_e, n);
    for (int i = 0; i < n; ++i) off += snprintf(line + off, sizeof line - off, " %x", buf->cdata[i]);
    snprintf(line + off, sizeof line - off, "\n");
    return Request(handle, line, reply, sizeof reply);
}

int16_t cnc_statinfo(uint16_t handle, ODBST *buf)
{
    if (buf == nullptr) return FOCAS_EW_LENGTH;
    char reply[256];
    int16_t r = Request(handle, "ST\n", reply, sizeof reply);
    if (r != 0) return r;
    int v[9] = {0};
    sscanf(Payload(reply), "%d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
           &v[6], &v[7], &v[8]);
    int16_t *f = &buf->hdck;
    for (int i = 0; i < 9; ++i) f[i] = (int16_t)v[i];
    return 0;
}

int16_t cnc_sysinfo(uint16_t handle, ODBSYS *buf)
{
    if (buf == nullptr) return FOCAS_EW_LENGTH;
    char reply[256];
    int16_t r = Request(handle, "SY\n", reply, sizeof reply);
    if (r != 0) return r;
    int a = 0, m = 0, c0 = ' ', c1 = ' ';
    sscanf(Payload(reply), "%d %d %d %d", &a, &m, &c0, &c1);
    memset(buf, ' ', sizeof *buf);
    buf->addinfo = (int16_t)a;
    buf->max_axis = (int16_t)m;
    buf->cnc_type[0] = (char)c0;
    buf->cnc_type[1] = (char)c1;
    return 0;
}

}  // extern "C"
