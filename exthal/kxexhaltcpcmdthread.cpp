// TCP command and file servers, the UDP command port with its connection
// monitor and loss warning, the forwarding of received text to the task
// side and the reply router.

#include "exthal/kxexhaltcpcmdthread.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "basetools/publicfunc.h"
#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhalThread.h"
#include "exthal/msg_queue_app.h"

// No socket until a server makes one.
#define SOCKINFO_NONE {-1, -1, {}, 0}
SOCKINFO g_TP_CmdSocketInfo = SOCKINFO_NONE, g_Web_CmdSocketInfo = SOCKINFO_NONE;
SOCKINFO g_Node_CmdSocketInfo = SOCKINFO_NONE, g_TP_RTDESocketInfo = SOCKINFO_NONE;
SOCKINFO g_UDP_CmdSocketInfo = {-1, 0, {}, 0};
SOCKINFO g_TP_FileSocketInfo = SOCKINFO_NONE, g_Web_FileSocketInfo = SOCKINFO_NONE;
SOCKINFO g_Node_FileSocketInfo = SOCKINFO_NONE;
char host_ip[255];

time_t last_recv_time = 0;
int udp_is_rcved = 0;

namespace {

const int kRcvSize = 2048;

int KernelTid() { return (int)syscall(SYS_gettid); }

// One TCP server: its record, its settings and messages, and the lock that
// orders every change of its descriptors against the releaser and the
// reply router, so that no thread acts on a descriptor another has closed.
struct TcpPort {
    SOCKINFO *info;
    int defaultPort;
    const char *portKey;      // settings key, or null for a fixed port on any address
    long channel;
    bool keepAlive;
    useconds_t acceptWaitUs;
    pthread_mutex_t *closeMutex;  // g_Thread member, or null
    bool rtde;                // the 30004 server's own messages
    bool joinsFrames;         // a command port: its stream is cut into frames by a FRAME_JOINER
    const char *initFailLog;
    const char *idLog;
    const char *connPrint;
    const char *connLog;
    const char *rcvLog;
    const char *errLog;
    const char *closeLog;
    std::mutex life;
    std::atomic<int> stop{0};
    // The client now served (command ports): advanced under life with the
    // descriptor, so a reply sent under the port's lock meets the client
    // its line came from.
    std::atomic<int> connection{0};
};

TcpPort g_ports[] = {
    {&g_TP_CmdSocketInfo, PORT_TP_RCVCMD, nullptr, 1, true, 1000, &g_Thread.mutex_tp_cmdrcv, false, true,
     "g_TP_CmdSocketInfo InitSocket failed", "RcvCmdThread_TP is %d",
     "received a Command connection from %s,%d\n", "RcvCmdThread_TP rcv a conn from %s,%d", nullptr,
     "TP rcv cmd error:%s", "TP conn socket close success", {}, {}, {}},
    {&g_Web_CmdSocketInfo, PORT_WEB_RCVCMD, "HOST_CONNECT_PORT", 2, true, 1000, &g_Thread.mutex_web_cmdrcv,
     false, true, "g_Web_CmdSocketInfo InitSocket failed", "RcvCmdThread_Web is %d",
     "received a Command connection from %s,%d\n", "RcvCmdThread_Web rcv a conn from %s,%d",
     "RcvCmdThread_Web rcv cmd is %s", "web rcv cmd error:%s", "web conn socket close success", {}, {}, {}},
    {&g_Node_CmdSocketInfo, PORT_NODEJS_RCVCMD, "HOST_CONNECT_PORT", 3, true, 1000,
     &g_Thread.mutex_node_rcvcmd, false, true, "g_Node_CmdSocketInfo InitSocket failed", "RcvCmdThread_Node is %d",
     "received a Command connection from %s,%d\n", "RcvCmdThread_Node rcv a conn from %s,%d",
     "RcvCmdThread_Node rcv cmd is %s", "node rcv cmd error:%s", "node conn socket close success", {}, {}, {}},
    {&g_TP_RTDESocketInfo, PORT_TP_RTDE, "HOST_CONNECT_PORT", 7, false, 10, &g_Thread.mutex_tp_cnde, true, false,
     nullptr, nullptr, "received a Command connection from %s,%d\n", nullptr, nullptr, nullptr, nullptr, {},
     {}},
    {&g_TP_FileSocketInfo, PORT_TP_RCVFILE, nullptr, 4, true, 1000, nullptr, false, false,
     "g_TP_FileSocketInfo InitSocket failed", "RcvFileThread_TP id is %d",
     "received a file connection from %s,%d\n", "RcvFileThread_TP rcv a conn from %s,%d", nullptr,
     "RcvFileThread_TP rcv error:%s", "RcvFileThread_TP socket close success", {}, {}, {}},
    {&g_Web_FileSocketInfo, PORT_WEB_RCVFILE, "HOST_FILE_PORT", 5, false, 1000, nullptr, false, false,
     "g_Web_FileSocketInfo InitSocket failed", "RcvFileThread_Web id is %d",
     "received a file connection from %s,%d\n", "RcvFileThread_Web rcv a conn from %s,%d", nullptr,
     "RcvFileThread_Web rcv error:%s", "RcvFileThread_Web socket close success", {}, {}, {}},
    {&g_Node_FileSocketInfo, PORT_NODEJS_RCVFILE, "HOST_FILE_PORT", 6, false, 1000, nullptr, false, false,
     "g_Node_FileSocketInfo InitSocket failed", "RcvFileThread_Node id is %d",
     "received a file connection from %s,%d\n", "RcvFileThread_Node rcv a conn from %s,%d", nullptr,
     "RcvFileThread_Node rcv error:%s", "RcvFileThread_Node socket close success", {}, {}, {}},
};

TcpPort *PortOf(const SOCKINFO *info)
{
    for (TcpPort &p : g_ports)
        if (p.info == info) return &p;
    return nullptr;
}

// Locks the port's close mutex (where it has one), then its own lock.
class PortLock {
public:
    explicit PortLock(TcpPort &p) : port_(p)
    {
        if (port_.closeMutex != nullptr) pthread_mutex_lock(port_.closeMutex);
        port_.life.lock();
    }
    ~PortLock()
    {
        port_.life.unlock();
        if (port_.closeMutex != nullptr) pthread_mutex_unlock(port_.closeMutex);
    }
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

private:
    TcpPort &port_;
};

// Closes the connection that this server accepted. The reply router may have
// shut it down and cleared the record already; the descriptor itself is
// closed only here, by its owner.
void CloseConnection(TcpPort &p, int fd)
{
    PortLock lock(p);
    close(fd);
    if (SharedLoad(p.info->connsocket) == fd) SharedStore(p.info->connsocket, -1);
    SharedStore(p.info->bconnect, 0);
}

const char kHead[] = "/f/b";
const char kTail[] = "/b/f";
// A frame's own end: its content is followed by the separator.
const char kClosingTail[] = "III/b/f";

bool EndsWith(const char *s, size_t n, const char *end)
{
    const size_t e = strlen(end);
    return n >= e && memcmp(s + n - e, end, e) == 0;
}

// Whether the n bytes at s could be the start of a frame: its head, or as
// much of the head as there is.
bool CouldBeginFrame(const char *s, size_t n) { return n > 0 && memcmp(s, kHead, n < 4 ? n : 4) == 0; }

// Where the bytes at s (no zero byte among them) that a read ends with stop
// going on: the offset of the frame start to hold back for the next read,
// or n when all goes on now. A frame start is the text's start or follows a
// frame end; the last one counts. A tail that holds a frame's own end is a
// frame with something behind it that begins no frame, which a whole read
// refuses as one text: it goes on at once.
size_t HoldStart(const char *s, size_t n)
{
    if (EndsWith(s, n, kTail)) return n;
    size_t best = CouldBeginFrame(s, n) ? 0 : n;
    for (const char *at = (const char *)memmem(s, n, kTail, 4); at != nullptr;
         at = (const char *)memmem(at + 1, n - (size_t)(at + 1 - s), kTail, 4)) {
        const size_t after = (size_t)(at - s) + 4;
        if (after < n && CouldBeginFrame(s + after, n - after)) best = after;
    }
    if (best == n) return n;
    if (memmem(s + best, n - best, kClosingTail, strlen(kClosingTail)) != nullptr) return n;
    return best;
}

// Hands on the len bytes at joiner->text + at as one text.
void EmitText(FRAME_JOINER *joiner, size_t at, size_t len, ExhalTextSink sink, void *context)
{
    if (len == 0) return;
    char *end = joiner->text + at + len;
    const char kept = *end;
    *end = '\0';
    sink(joiner->text + at, context);
    *end = kept;
}

// Cuts the n bytes at the front of joiner->text (the held ones and those of
// one read, at most EXHAL_FRAME_LIMIT each) and keeps what the next read
// may complete.
void CutText(FRAME_JOINER *joiner, size_t n, uint64_t nowMs, ExhalTextSink sink, void *context)
{
    char *text = joiner->text;
    size_t pos = 0;
    // A zero byte ends the text before it, as a read's text ends at its
    // first zero byte. The zeros that follow are padding and go nowhere; the
    // first byte after them begins a new text, in this read or a later one.
    for (const char *zero = (const char *)memchr(text, 0, n); zero != nullptr;
         zero = (const char *)memchr(text + pos, 0, n - pos)) {
        EmitText(joiner, pos, (size_t)(zero - text) - pos, sink, context);
        pos = (size_t)(zero - text);
        while (pos < n && text[pos] == '\0') ++pos;
    }
    const size_t rest = n - pos;
    const size_t hold = HoldStart(text + pos, rest);
    EmitText(joiner, pos, hold, sink, context);
    size_t tail = rest - hold;
    if (tail > EXHAL_FRAME_LIMIT) {
        // Longer than any frame the task side takes: it goes on as it is.
        EmitText(joiner, pos + hold, tail, sink, context);
        tail = 0;
    }
    // The held bytes end with this read's last: the client's silence, which
    // the hold counts, begins now.
    if (tail > 0) joiner->heldSinceMs = nowMs;
    memmove(text, text + pos + hold, tail);
    joiner->length = tail;
}

uint64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

void ForwardText(const char *text, void *context)
{
    const TcpPort *p = static_cast<const TcpPort *>(context);
    send_cmd_to_task(text, exhalConnectionType(p->channel, p->connection.load()));
}

std::atomic<void (*)(long)> g_connectionHook{nullptr};

void TellConnection(long channel)
{
    void (*hook)(long) = g_connectionHook.load();
    if (hook != nullptr) hook(channel);
}

void ServeTcpPort(TcpPort &p)
{
    SOCKINFO *info = p.info;
    {
        std::lock_guard<std::mutex> lock(p.life);
        exhalFillSocketRecord(info, p.defaultPort, p.portKey);
    }
    if (p.stop.load() || InitSocket(info) != 0) {
        if (p.initFailLog != nullptr && !p.stop.load()) Write_Log(LOG_ERR, "%s", p.initFailLog);
        std::lock_guard<std::mutex> lock(p.life);
        if (SharedLoad(info->listensocket) >= 0) close(SharedLoad(info->listensocket));
        SharedStore(info->listensocket, -1);
        return;
    }
    if (p.idLog != nullptr) Write_Log(LOG_INFO, p.idLog, KernelTid());

    char buffer[kRcvSize + 1];
    FRAME_JOINER joiner;
    while (!p.stop.load()) {
        struct sockaddr_in peer;
        socklen_t len = sizeof peer;
        int fd = accept(SharedLoad(info->listensocket), (struct sockaddr *)&peer, &len);
        if (fd < 1) {
            if (fd == 0) close(fd);
            if (p.stop.load()) break;
            usleep(p.acceptWaitUs);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(p.life);
            SharedStore(info->connsocket, fd);
            info->servaddr = peer;
            if (p.joinsFrames) p.connection.store(p.connection.load() % EXHAL_CONNECTION_LAST + 1);
        }
        SharedStore(info->bconnect, 1);
        if (p.stop.load()) {
            CloseConnection(p, fd);
            break;
        }
        if (p.joinsFrames) TellConnection(p.channel);
        printf(p.connPrint, inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
        if (p.connLog != nullptr) Write_Log(LOG_INFO, p.connLog, inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
        if (p.keepAlive) exhalSetKeepAlive(fd);

        exhalJoinerReset(&joiner);
        while (!p.stop.load()) {
            if (p.joinsFrames && exhalJoinerAwait(&joiner, fd, MonotonicMs(), ForwardText, &p) == 0) continue;
            memset(buffer, 0, sizeof buffer);
            ssize_t got = recv(fd, buffer, kRcvSize, 0);
            if (got > 0) {
                if (p.rcvLog != nullptr) Write_Log(LOG_INFO, p.rcvLog, buffer);
                if (p.joinsFrames)
                    exhalJoinerTake(&joiner, buffer, (size_t)got, MonotonicMs(), ForwardText, &p);
                else
                    send_cmd_to_task(buffer, p.channel);
                usleep(1000);
                continue;
            }
            const char *why = got == 0 ? "connection closed" : strerror(errno);
            if (p.rtde) {
                perror("rtde command  error!\n");
                Write_Log(LOG_WARN, "error is %s", why);
            } else {
                Write_Log(LOG_WARN, p.errLog, why);
            }
            break;
        }
        // The sender of a frame start has gone; its answer would reach the next client.
        if (exhalJoinerHeld(&joiner) > 0)
            Write_Log(LOG_WARN, "channel %ld: %zu bytes of a frame left unfinished by the client, dropped", p.channel,
                      exhalJoinerHeld(&joiner));
        exhalJoinerReset(&joiner);
        CloseConnection(p, fd);
        if (p.joinsFrames) TellConnection(p.channel);
        if (!p.rtde && p.closeLog != nullptr) Write_Log(LOG_WARN, "%s", p.closeLog);
        usleep(1000);
    }
    std::lock_guard<std::mutex> lock(p.life);
    if (SharedLoad(info->listensocket) >= 0) close(SharedLoad(info->listensocket));
    SharedStore(info->listensocket, -1);
}

// ---- UDP command port ----

std::atomic<int> g_udpStop{0};
time_t RealtimeSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}
time_t (*g_udpClock)(void) = RealtimeSeconds;
int g_udpRetries = 0;

int UdpState() { return SharedLoad(g_UDP_CmdSocketInfo.connsocket); }
void SetUdpState(int s) { SharedStore(g_UDP_CmdSocketInfo.connsocket, s); }

// Closes the UDP socket and makes a new one; the caller holds mutex_udp_20007.
void RecreateUdpSocket()
{
    if (g_UDP_CmdSocketInfo.listensocket >= 0) close(g_UDP_CmdSocketInfo.listensocket);
    g_UDP_CmdSocketInfo.listensocket = -1;
    init_udp_socket(&g_UDP_CmdSocketInfo);
}

// Stop-aware sleep of the monitor, in slices.
void UdpSleepSeconds(int seconds)
{
    for (int slice = 0; slice < seconds * 100 && !g_udpStop.load(); ++slice) usleep(10000);
}

// Loss warning and the received flag seen at its previous update.
std::atomic<int> g_lossWarning{0};
std::atomic<int> g_prevRcved{0};

}  // namespace

void exhalJoinerReset(FRAME_JOINER *joiner)
{
    joiner->length = 0;
    joiner->heldSinceMs = 0;
}

void exhalJoinerTake(FRAME_JOINER *joiner, const char *data, size_t length, uint64_t nowMs, ExhalTextSink sink,
                     void *context)
{
    while (length > 0) {
        const size_t piece = length < EXHAL_FRAME_LIMIT ? length : EXHAL_FRAME_LIMIT;
        memcpy(joiner->text + joiner->length, data, piece);
        CutText(joiner, joiner->length + piece, nowMs, sink, context);
        data += piece;
        length -= piece;
    }
}

int exhalJoinerExpire(FRAME_JOINER *joiner, uint64_t nowMs, ExhalTextSink sink, void *context)
{
    if (exhalJoinerHeld(joiner) == 0) return -1;
    const uint64_t held = nowMs - joiner->heldSinceMs;
    if (held < EXHAL_FRAME_HOLD_MS) return (int)(EXHAL_FRAME_HOLD_MS - held);
    EmitText(joiner, 0, joiner->length, sink, context);
    joiner->length = 0;
    return 0;
}

size_t exhalJoinerHeld(const FRAME_JOINER *joiner) { return joiner->length; }

int exhalJoinerAwait(FRAME_JOINER *joiner, int fd, uint64_t nowMs, ExhalTextSink sink, void *context)
{
    // The clock was read before this look at the socket: had the server been
    // held after it, what the client sent meanwhile is found waiting.
    struct pollfd wait = {fd, POLLIN, 0};
    const int waiting = poll(&wait, 1, 0);
    if (waiting != 0) return waiting > 0 ? 1 : 0;
    // A held frame start waits for its rest only so long.
    const int left = exhalJoinerExpire(joiner, nowMs, sink, context);
    if (left <= 0) return 1;
    return poll(&wait, 1, left) > 0 ? 1 : 0;
}

void exhalSetConnectionHook(void (*hook)(long channel)) { g_connectionHook.store(hook); }

long exhalConnectionType(long channel, int connection) { return channel + connection * EXHAL_CONNECTION_UNIT; }

long exhalTypeChannel(long type) { return type % EXHAL_CONNECTION_UNIT; }

int exhalTypeConnection(long type) { return (int)(type / EXHAL_CONNECTION_UNIT); }

void exhalSetKeepAlive(int fd)
{
    int on = 1, idle = 10, intvl = 5, cnt = 3;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &cnt, sizeof cnt);
}

bool exhalBindLoopback(void)
{
    const char *loopback = getenv(EXHAL_LOOPBACK_ENV);
    return loopback != nullptr && loopback[0] != '\0' && strcmp(loopback, "0") != 0;
}

in_addr_t exhalBindAddress(in_addr_t wanted) { return exhalBindLoopback() ? htonl(INADDR_LOOPBACK) : wanted; }

void exhalFillSocketRecord(SOCKINFO *info, int defaultPort, const char *portKey)
{
    // Other threads may look at the descriptors meanwhile: word stores.
    SharedStore(info->listensocket, -1);
    SharedStore(info->connsocket, -1);
    SharedStore(info->bconnect, 0);
    memset(&info->servaddr, 0, sizeof info->servaddr);
    info->servaddr.sin_family = AF_INET;
    int port = defaultPort;
    in_addr_t addr = htonl(INADDR_ANY);
    if (portKey != nullptr) {
        char value[256] = {0};
        if (ConfigFindEntry(EXHAL_PORT_CONFIG, EXHAL_PORT_SECTION, portKey, nullptr, value) == 0) port = atoi(value);
        memset(value, 0, sizeof value);
        if (ConfigFindEntry(EXHAL_PORT_CONFIG, EXHAL_PORT_SECTION, "HOST_IP", nullptr, value) == 0) {
            snprintf(host_ip, sizeof host_ip, "%s", value);
            addr = inet_addr(host_ip);
        }
    }
    info->servaddr.sin_port = htons((uint16_t)port);
    info->servaddr.sin_addr.s_addr = exhalBindAddress(addr);
}

int InitSocket(SOCKINFO *info)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    SharedStore(info->listensocket, fd);
    if (fd < 0) {
        printf("Socket created failed\n");
        return -1;
    }
    // Connections of the previous run may still hold the port in TIME_WAIT; a
    // second listener on the port still fails at its bind or listen.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port is named: a start that finds one taken says which.
    const int port = ntohs(info->servaddr.sin_port);
    if (bind(fd, (struct sockaddr *)&info->servaddr, sizeof info->servaddr) < 0) {
        printf("bind error :%s (port %d)\n", strerror(errno), port);
        printf("Bind failed\n");
        return -1;
    }
    if (listen(fd, 1) < 0) {
        printf("listen error (port %d)\n", port);
        return -1;
    }
    return 0;
}

void CloseSocket(void)
{
    // A server still running is woken and joined first, so that no close here
    // meets its accept or receive on the same descriptor.
    RcvCmdThreadRelease_TP();
    RcvFileThreadRelease_TP();
    RcvCmdThreadRelease_Web();
    RcvFileThreadRelease_Web();
    for (TcpPort &p : g_ports) {
        if (p.info != &g_TP_CmdSocketInfo && p.info != &g_TP_FileSocketInfo && p.info != &g_Web_CmdSocketInfo &&
            p.info != &g_Web_FileSocketInfo)
            continue;
        PortLock lock(p);
        // A server that has ended already closed its own sockets.
        if (SharedLoad(p.info->listensocket) >= 0) close(SharedLoad(p.info->listensocket));
        SharedStore(p.info->listensocket, -1);
        if (SharedLoad(p.info->connsocket) > 0) close(SharedLoad(p.info->connsocket));
        SharedStore(p.info->connsocket, -1);
        SharedStore(p.info->bconnect, 0);
    }
}

void send_cmd_to_task(const char *buffer, long channel)
{
    char **pieces = nullptr;
    int count = 0;
    ParseStickData(buffer, (int)strlen(buffer), &pieces, &count);
    for (int i = 0; i < count; ++i) {
        if (msg_send(pieces[i], (int)strlen(pieces[i]), to_task_msg_id, channel) == 0) {
            Write_Log(LOG_DEBUG, "TP rcv cmd is %s", buffer);
        } else {
            Write_Log(LOG_ERR, "msg to task send failed, %s", "send_cmd_to_task");
            printf("msg to task send failed\n");
        }
        free(pieces[i]);
    }
    free(pieces);
}

void *RcvCmdThread_TP(void *)
{
    ServeTcpPort(*PortOf(&g_TP_CmdSocketInfo));
    return nullptr;
}
void *RcvCmdThread_Web(void *)
{
    ServeTcpPort(*PortOf(&g_Web_CmdSocketInfo));
    return nullptr;
}
void *RcvCmdThread_Node(void *)
{
    ServeTcpPort(*PortOf(&g_Node_CmdSocketInfo));
    return nullptr;
}
void *RcvRTDECmdProc(void *)
{
    ServeTcpPort(*PortOf(&g_TP_RTDESocketInfo));
    return nullptr;
}
void *RcvFileThread_TP(void *)
{
    ServeTcpPort(*PortOf(&g_TP_FileSocketInfo));
    return nullptr;
}
void *RcvFileThread_Web(void *)
{
    ServeTcpPort(*PortOf(&g_Web_FileSocketInfo));
    return nullptr;
}
void *RcvFileThread_Node(void *)
{
    ServeTcpPort(*PortOf(&g_Node_FileSocketInfo));
    return nullptr;
}

void exhalServersArm(void)
{
    for (TcpPort &p : g_ports) p.stop.store(0);
    g_udpStop.store(0);
}

void exhalTcpServerRequestStop(SOCKINFO *info)
{
    TcpPort *p = PortOf(info);
    if (p == nullptr) return;
    p->stop.store(1);
    std::lock_guard<std::mutex> lock(p->life);
    if (SharedLoad(info->listensocket) >= 0) shutdown(SharedLoad(info->listensocket), SHUT_RDWR);
    if (SharedLoad(info->connsocket) > 0) shutdown(SharedLoad(info->connsocket), SHUT_RDWR);
}

int exhalStopRequested(SOCKINFO *info)
{
    TcpPort *p = PortOf(info);
    return p != nullptr && p->stop.load();
}

// ---- UDP ----

int init_udp_socket(SOCKINFO *info)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        perror("socket creation failed");
        info->listensocket = -1;
        return -1;
    }
    int on = 1, rcvbuf = 1048576;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(PORT_UDP_ROBOT_RCVCMD);
    addr.sin_addr.s_addr = exhalBindAddress(htonl(INADDR_ANY));
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) < 0) {
        fprintf(stderr, "bind failed (UDP port %d): %s\n", PORT_UDP_ROBOT_RCVCMD, strerror(errno));
        close(fd);
        info->listensocket = -1;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    info->listensocket = fd;
    return fd;
}

void *RcvCmdThread_UDP(void *)
{
    SOCKINFO &u = g_UDP_CmdSocketInfo;
    Write_Log(LOG_INFO, "RcvCmdThread_UDP  is %d", KernelTid());
    // Reset and creation in one step under the socket's mutex: a socket the
    // monitor made meanwhile would share the port's datagrams with this one.
    pthread_mutex_lock(&g_Thread.mutex_udp_20007);
    if (u.listensocket >= 0) close(u.listensocket);
    u.listensocket = -1;
    SetUdpState(0);
    memset(&u.servaddr, 0, sizeof u.servaddr);
    u.servaddr.sin_family = AF_INET;
    u.servaddr.sin_port = htons(PORT_UDP_ROBOT_RCVCMD);
    u.servaddr.sin_addr.s_addr = htonl(INADDR_ANY);
    int made = init_udp_socket(&u);
    pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
    if (made < 0) {
        Write_Log(LOG_ERR, "g_UDP_CmdSocketInfo InitSocket failed");
        return nullptr;
    }
    SetUdpState(1);

    char buffer[kRcvSize + 1];
    while (!g_udpStop.load()) {
        if (UdpState() == 0) {
            usleep(1000);
            continue;
        }
        pthread_mutex_lock(&g_Thread.mutex_udp_20007);
        if (fcntl(u.listensocket, F_GETFD) < 0) {
            int err = errno;
            printf("UDP sock -1: %s\n", strerror(err));
            if (err == EBADF) {
                printf("UDP sock EBADF\n");
                RecreateUdpSocket();
            }
            pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
            usleep(1000);
            continue;
        }
        // The set is built and the datagram read under the socket's mutex,
        // so that a re-creation by the monitor cannot slip in between.
        fd_set readSet;
        FD_ZERO(&readSet);
        FD_SET(u.listensocket, &readSet);
        struct timeval timeout = {0, 10000};
        int ready = select(u.listensocket + 1, &readSet, nullptr, nullptr, &timeout);
        bool forward = false;
        if (ready > 0) {
            memset(buffer, 0, sizeof buffer);
            struct sockaddr_in peer;
            socklen_t len = sizeof peer;
            ssize_t got = recvfrom(u.listensocket, buffer, kRcvSize, 0, (struct sockaddr *)&peer, &len);
            if (got > 0) {
                u.servaddr = peer;
                SharedStore(last_recv_time, g_udpClock());
                if (UdpState() == 0) SetUdpState(1);
                SharedStore(udp_is_rcved, 1);
                printf("UDP CMD Received %zd bytes: %.*s\n", got, (int)got, buffer);
                if (exhalUdpIsProbe(buffer)) {
                    static const char probeAnswer[10] = {'6', 'B', '6', 'B', 0, 0, 0, 0, 0, 0};
                    sendto(u.listensocket, probeAnswer, sizeof probeAnswer, 0, (struct sockaddr *)&peer, len);
                } else {
                    forward = true;
                }
            } else if (got < 0) {
                printf("udp rcv data error:%s\n", strerror(errno));
            } else {
                printf("Empty data\n");
            }
        } else if (ready < 0 && errno != EINTR) {
            int err = errno;
            perror("select error");
            if (err == EBADF) {
                close(u.listensocket);
                u.listensocket = -1;
            } else {
                // Any other failure of the wait: a fresh socket, and go on.
                Write_Log(LOG_ERR, "UDP select error:%s", strerror(err));
                RecreateUdpSocket();
            }
        }
        pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
        if (forward) send_cmd_to_task(buffer, UDP20007_MSG_TYPE);
        usleep(1000);
    }
    pthread_mutex_lock(&g_Thread.mutex_udp_20007);
    if (u.listensocket >= 0) close(u.listensocket);
    u.listensocket = -1;
    pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
    return nullptr;
}

int exhalUdpIsProbe(const char *datagram) { return strcmp(datagram, "5A5A") == 0; }

void exhalUdpMonitorReset(void) { g_udpRetries = 0; }

void exhalSetUdpClock(time_t (*clock)(void)) { g_udpClock = clock != nullptr ? clock : RealtimeSeconds; }

int udp_connection_monitor_pass(void)
{
    SOCKINFO &u = g_UDP_CmdSocketInfo;
    time_t now = g_udpClock();
    int extraSleep = 0;
    if (UdpState() == 1) {
        if (now - SharedLoad(last_recv_time) > 30) {
            SetUdpState(0);
            SharedStore(udp_is_rcved, 0);
            g_udpRetries = 0;
        }
    } else if (g_udpRetries < 5) {
        pthread_mutex_lock(&g_Thread.mutex_udp_20007);
        if (fcntl(u.listensocket, F_GETFD) < 0) {
            printf("UDP reconnect: close sock and init\n");
            RecreateUdpSocket();
        }
        bool usable = u.listensocket != -1;
        pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
        if (usable) {
            SetUdpState(1);
            g_udpRetries = 0;
        } else {
            ++g_udpRetries;
            extraSleep = 1 << g_udpRetries;
        }
    } else {
        printf("Max retries reached. Entering recovery mode\n");
        extraSleep = 30;
        g_udpRetries = 0;
    }
    return extraSleep + 1;
}

void *udp_connection_monitor(void *)
{
    Write_Log(LOG_INFO, "udp_connection_monitor  is %d", KernelTid());
    exhalUdpMonitorReset();
    while (!g_udpStop.load()) {
        int seconds = udp_connection_monitor_pass();
        UdpSleepSeconds(seconds);
    }
    return nullptr;
}

void exhalUdpRequestStop(void) { g_udpStop.store(1); }

void exhalUdpCloseSocket(void)
{
    pthread_mutex_lock(&g_Thread.mutex_udp_20007);
    if (g_UDP_CmdSocketInfo.listensocket >= 0) close(g_UDP_CmdSocketInfo.listensocket);
    g_UDP_CmdSocketInfo.listensocket = -1;
    SetUdpState(0);
    pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
}

void updateUDPCmdstate(uint16_t *warning)
{
    int state = UdpState();
    int rcved = SharedLoad(udp_is_rcved);
    int prev = g_prevRcved.load();
    if (state == 0 && prev == 1 && rcved == 0)
        g_lossWarning.store(1);
    else if (state == 1 && prev == 1 && rcved == 1)
        g_lossWarning.store(0);
    if (warning != nullptr) *warning = (uint16_t)g_lossWarning.load();
    g_prevRcved.store(rcved);
}

void clearUDPCmdLossWarning(void) { g_lossWarning.store(0); }

// ---- reply router ----

namespace {

// Sends a reply on a command connection; a failed send shuts the connection
// down (its server closes it and accepts anew). Returns 0 when sent, 1 when
// the reply is of another connection than the one now served.
int ReplyOnCommandPort(TcpPort &p, const char *text, int connection, int *connected)
{
    PortLock lock(p);
    int fd = SharedLoad(p.info->connsocket);
    *connected = SharedLoad(p.info->bconnect) != 0 && fd > 0;
    if (!*connected) return -1;
    if (connection != 0 && connection != p.connection.load()) {
        // Its client has gone; the one now connected never sent that line.
        Write_Log(LOG_INFO, "channel %ld: answer to a line of an earlier client dropped: %s", p.channel, text);
        return 1;
    }
    if (send(fd, text, strlen(text), MSG_NOSIGNAL) >= 0) return 0;
    int err = errno;
    shutdown(fd, SHUT_RDWR);
    SharedStore(p.info->connsocket, -1);
    SharedStore(p.info->bconnect, 0);
    errno = err;
    return -1;
}

// Sends a reply on a file connection; the connection stays either way.
int ReplyOnFilePort(TcpPort &p, const char *text)
{
    std::lock_guard<std::mutex> lock(p.life);
    int fd = SharedLoad(p.info->connsocket);
    if (fd <= 0) {
        errno = ENOTCONN;
        return -1;
    }
    return send(fd, text, strlen(text), MSG_NOSIGNAL) >= 0 ? 0 : -1;
}

void SetSendTimeout(TcpPort &p)
{
    struct timeval tv = {0, 5000};
    std::lock_guard<std::mutex> lock(p.life);
    int fd = SharedLoad(p.info->connsocket);
    if (fd > 0) setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void LockedLog(uint32_t level, const char *fmt, const char *text)
{
    pthread_mutex_lock(&g_Thread.mutex_write_log);
    Write_Log(level, fmt, text);
    pthread_mutex_unlock(&g_Thread.mutex_write_log);
}

void RouteReply(long type, const char *text)
{
    const int connection = exhalTypeConnection(type);
    type = exhalTypeChannel(type);
    TcpPort &tp = *PortOf(&g_TP_CmdSocketInfo);
    TcpPort &web = *PortOf(&g_Web_CmdSocketInfo);
    TcpPort &node = *PortOf(&g_Node_CmdSocketInfo);
    // The time-out bounds how long one stalled client holds back the replies
    // of every other channel; the file connections get it as well.
    for (TcpPort &p : g_ports)
        if (p.info != &g_TP_RTDESocketInfo) SetSendTimeout(p);
    int connected = 0, sent = 0;
    switch (type) {
    case TASK_MSG_TYPE_8080:
        sent = ReplyOnCommandPort(tp, text, connection, &connected);
        if (sent == 0) {
            printf("socket 8080 rpy send buf = %s\n", text);
            LockedLog(LOG_DEBUG, "TP rpy cmd is %s", text);
        } else if (sent < 0 && connected) {
            Write_Log(LOG_WARN, "TP rpy cmd error:%s", strerror(errno));
            Write_Log(LOG_WARN, "TP cmd socket close success");
        }
        break;
    case TASK_MSG_TYPE_8060:
        sent = ReplyOnCommandPort(web, text, connection, &connected);
        if (sent == 0) {
            printf("socket 8060 rpy send buf = %s\n", text);
            LockedLog(LOG_INFO, "Web rpy cmd is %s", text);
        } else if (sent < 0) {
            Write_Log(LOG_WARN, "Web rpy cmd error:%s", connected ? strerror(errno) : "not connected");
            if (connected) Write_Log(LOG_WARN, "Web cmd socket close success");
        }
        break;
    case TASK_MSG_TYPE_8065:
        sent = ReplyOnCommandPort(node, text, connection, &connected);
        if (sent == 0) {
            LockedLog(LOG_INFO, "node rpy cmd is %s", text);
        } else if (sent < 0) {
            Write_Log(LOG_WARN, "node rpy cmd error:%s", connected ? strerror(errno) : "not connected");
            if (connected) Write_Log(LOG_WARN, "node cmd socket close success");
        }
        break;
    case TASK_MSG_TYPE_file_8082:
    case TASK_MSG_TYPE_file_8062:
    case TASK_MSG_TYPE_file_8067: {
        static const struct {
            SOCKINFO *info;
            const char *print, *ok, *err;
        } files[] = {
            {&g_TP_FileSocketInfo, "socket 8082 rpy send buf = %s\n", "8082 rpy cmd is %s", "8082 rpy cmd error:%s"},
            {&g_Web_FileSocketInfo, "socket 8062 rpy send buf = %s\n", "8062 rpy cmd is %s", "8062 rpy cmd error:%s"},
            {&g_Node_FileSocketInfo, "socket 8067 rpy send buf = %s\n", "8067 rpy cmd is %s", "8067 rpy cmd error:%s"},
        };
        const auto &f = files[type - TASK_MSG_TYPE_file_8082];
        if (ReplyOnFilePort(*PortOf(f.info), text) == 0) {
            printf(f.print, text);
            LockedLog(LOG_INFO, f.ok, text);
        } else {
            Write_Log(LOG_WARN, f.err, strerror(errno));
        }
        break;
    }
    case INTER_MSG_TYPE:
        if (msg_send(text, (int)strlen(text), to_inter_msg_id, INTER_MSG_TYPE) == 0)
            printf("to interpreter rpy send buf = %s\n", text);
        break;
    case UDP20007_MSG_TYPE: {
        if (UdpState() < 1) {
            printf("UDPCmdThread disconnected!\n");
            break;
        }
        pthread_mutex_lock(&g_Thread.mutex_udp_20007);
        struct sockaddr_in peer = g_UDP_CmdSocketInfo.servaddr;
        ssize_t sent = sendto(g_UDP_CmdSocketInfo.listensocket, text, strlen(text), 0, (struct sockaddr *)&peer,
                              sizeof peer);
        int err = errno;
        pthread_mutex_unlock(&g_Thread.mutex_udp_20007);
        if (sent >= 0) {
            printf("socket UDP 20007 rpy send buf = %s\n", text);
            LockedLog(LOG_DEBUG, "UDP rpy cmd is %s", text);
        } else {
            Write_Log(LOG_WARN, "UDP rpy cmd error:%s", strerror(err));
            SetUdpState(-1);
        }
        break;
    }
    default:
        break;  // no client of this channel takes replies
    }
}

}  // namespace

void *RpyCmdThread(void *)
{
    // Cancelled by its releaser, and only while it waits on the queue.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    Write_Log(LOG_INFO, "RpyCmdThread is %d", KernelTid());
    char text[kRcvSize + 1];
    for (;;) {
        memset(text, 0, sizeof text);
        int type = msg_recv(text, kRcvSize, 1, from_task_msg_id, TASK_MSG_TYPE_RVC_ALL);
        if (type >= 0) {
            text[kRcvSize - 1] = '\0';
            RouteReply(type, text);
        }
        usleep(1000);
    }
    return nullptr;
}
