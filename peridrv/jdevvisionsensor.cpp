// Vision sensor link.

#include "peridrv/jdevvisionsensor.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "basetools/publicfunc.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"

namespace {

// The driver thread's connection. Only that thread closes it, at its end;
// a close request from another thread shuts it down, which ends the thread's
// receive. The lock orders the trigger's send and that shutdown before the
// thread's close, so that neither meets a closed (and perhaps reused) number.
std::atomic<int> vs_clientSocket{-1};
std::mutex g_vsSocketLock;
// Becomes 1 once the connect has succeeded and 0 when the socket, the connect or a receive fails;
// jdevSetVSConnectionState can overwrite it at any time.
std::atomic<uint8_t> g_vs_con_state{0};
// Threads started and not yet ended.
std::atomic<int> g_vs_threads{0};

// Counts the thread's end on every way out of it.
struct ThreadEnd {
    ~ThreadEnd() { --g_vs_threads; }
};
VS_DATA g_vsData;
pthread_mutex_t g_vsDataLock = PTHREAD_MUTEX_INITIALIZER;
const int kConnectWaitMs = 1000;
const int kReceiveSize = 8192;

// Pieces of a strsplit, freed with the object.
struct Pieces {
    // The pieces and the array holding them are separate heap blocks, so the destructor frees
    // both. A copy of the object would free them twice.
    char **p = nullptr;
    int n = 0;
    ~Pieces()
    {
        for (int i = 0; i < n; ++i) free(p[i]);
        free(p);
    }
    bool Split(const char *text, const char *sep)
    {
        const char *seps[] = {sep};
        return strsplit(&p, &n, text, seps, 1, 1, 0) == 0;
    }
};

// Returns -1 in every case, so a check can log and leave its function in one statement.
int Fail(const char *message)
{
    fprintf(stderr, "%s: %s", message, strerror(errno));
    return -1;
}

// Compares the four characters just before end. With end below 4 the answer is false, so nothing
// in front of text is read.
bool EndsWith4(const char *text, size_t end, const char *marker)
{
    return end >= 4 && strncmp(text + end - 4, marker, 4) == 0;
}

// The close request; the caller holds g_vsSocketLock.
void ShutDownConnectionLocked(void)
{
    // The exchange takes the number out, so a second request or a later trigger finds -1 and does
    // nothing. The descriptor itself stays open until its thread closes it.
    int fd = vs_clientSocket.exchange(-1);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

// The driver thread's end: its own socket closed.
void CloseOwnSocket(int fd)
{
    std::lock_guard<std::mutex> lock(g_vsSocketLock);
    int mine = fd;
    // Clears the shared number only if it is still this thread's; after a close request it is
    // already -1. A failed exchange overwrites mine, which is why the close uses fd.
    vs_clientSocket.compare_exchange_strong(mine, -1);
    close(fd);
}

}  // namespace

// Checks the frame against the descriptor file, which is read again for each frame. Returns 0 or
// -1, and g_vsData changes only after every check and conversion has passed. buff must be
// NUL-terminated, as it is printed whole.
int jdevParseVSData(char *buff, int nlen)
{
    printf("buff is %s\n", buff);
    std::string frame(buff, nlen > 0 ? strnlen(buff, (size_t)nlen) : 0);
    FILE *f = fopen(SysPath(VS_PKG_DES_FILE).c_str(), "r");
    if (f == nullptr) return Fail("can not open vision pkg des");
    char line[255] = {0};
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
    fclose(f);
    size_t len = strlen(line);
    if (strncmp(line, "/f/b", 4) != 0) return Fail("des head is parsed error\n");
    // Exactly two characters, such as CR LF, must follow the tail marker, since fgets keeps the
    // line end. For a line of 30 characters the marker is compared at positions 24 to 27.
    if (len < 2 || !EndsWith4(line, len - 2, "/b/f")) return Fail("des tail is parsed error\n");
    Pieces des;
    if (!des.Split(line, "III")) return Fail("des strsplit error!\n");
    // Five pieces: head, name, content length, content, tail. In
    // "/f/bIIIcamIII11IIIx@r32,y@i32III/b/f" the content "x@r32,y@i32" has the stated 11
    // characters and gives the types r32 and i32.
    if (des.n != 5) return Fail("n des str is error!\n");
    if (atoi(des.p[2]) != (int)strlen(des.p[3])) return Fail("des content size is error!\n");
    if (strlen(des.p[1]) > VS_NAME_MAX) return Fail("des name is too long\n");
    Pieces items;
    if (!items.Split(des.p[3], ",")) return Fail("des param split error!\n");
    if (items.n > VS_VALUES_MAX) return Fail("des param num is error!\n");
    std::string types[VS_VALUES_MAX];
    for (int i = 0; i < items.n; ++i) {
        Pieces part;
        if (!part.Split(items.p[i], "@")) return Fail("des var strsplit error!\n");
        // An item without "@" gets an empty type, which the conversion loop below rejects.
        types[i] = part.n > 1 ? part.p[1] : "";
    }
    std::string head = frame.substr(0, 4);
    // The size test keeps size() - 4 from wrapping round on a frame shorter than four characters.
    std::string tail = frame.size() >= 4 ? frame.substr(frame.size() - 4) : frame;
    printf("data tail is %s", tail.c_str());
    if (head != "/f/b") return Fail("data head is parsed error\n");
    if (tail != "/b/f") return Fail("data tail is parsed error\n");
    Pieces data;
    if (!data.Split(frame.c_str(), "III")) return Fail("data result strsplit error!\n");
    if (data.n != 5) return Fail("n data str is error!\n");
    if (atoi(data.p[2]) != (int)strlen(data.p[3])) return Fail("data content size is error!\n");
    if (strlen(data.p[1]) > VS_NAME_MAX) return Fail("data name is too long\n");
    Pieces values;
    if (!values.Split(data.p[3], ",")) return Fail("data param strsplit error!\n");
    // One value per item: a shorter list would be read past its end.
    if (values.n != items.n) return Fail("data param num is error!\n");
    for (int i = 0; i < values.n; ++i)
        if (strlen(values.p[i]) > VS_VALUE_TEXT_MAX) return Fail("data param is too long\n");
    // The trace indexes three entries, so shorter lists skip it.
    if (items.n >= 3) {
        printf("%s,%s,%s\n", types[0].c_str(), types[1].c_str(), types[2].c_str());
        printf("%s,%s,%s\n", values.p[0], values.p[1], values.p[2]);
    }
    for (int i = 0; i < items.n; ++i) printf("%s\n%s\n", types[i].c_str(), values.p[i]);
    // Filled locally, so an unknown type halfway through the list leaves the shared record
    // untouched.
    VS_DATA out;
    memset(&out, 0, sizeof out);
    snprintf(out.name, sizeof out.name, "%s", data.p[1]);
    out.count = items.n;
    for (int i = 0; i < items.n; ++i) {
        // Conversion stops at the first character that does not fit: "12.5" gives 12.5 as r32 but
        // 12 as i32. Text without a number gives 0 and is not rejected.
        if (types[i] == "r32") out.value[i].r32 = strtof(values.p[i], nullptr);
        else if (types[i] == "i32") out.value[i].i32 = (int32_t)strtol(values.p[i], nullptr, 10);
        else return Fail("strcmp error\n");
    }
    pthread_mutex_lock(&g_vsDataLock);
    // The count of accepted frames has to be carried over before the old record is overwritten,
    // under the same lock.
    out.frames = g_vsData.frames + 1;
    g_vsData = out;
    pthread_mutex_unlock(&g_vsDataLock);
    return 0;
}

// Serves one connection and then ends; it does not reconnect, so a new link needs another
// VisionSensorDriverStart.
void *VisionSensorDriverMainThread(void *)
{
    // Declared first and so destroyed last: the thread still counts as running while its socket is
    // being closed.
    ThreadEnd end;
    char ip[128] = {0}, port[128] = {0};
    int line = 0;
    ConfigFindEntry(VS_CONFIG_FILE, VS_CONFIG_SECTION, "VS_IP", &line, ip);
    ConfigFindEntry(VS_CONFIG_FILE, VS_CONFIG_SECTION, "VS_PORT", &line, port);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        g_vs_con_state = 0;
        Fail("Socket fail\n");
        return nullptr;
    }
    vs_clientSocket = fd;  // the thread's own number: nobody closes it meanwhile
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)atoi(port));
    inet_pton(AF_INET, ip, &addr.sin_addr);
    // Non-blocking for the connect only, so that poll can limit the wait to kConnectWaitMs.
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        struct pollfd p = {fd, POLLOUT, 0};
        int err = 0;
        socklen_t elen = sizeof err;
        if (errno != EINPROGRESS || poll(&p, 1, kConnectWaitMs) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
            g_vs_con_state = 0;
            CloseOwnSocket(fd);
            return nullptr;
        }
    }
    // Blocking again: otherwise a receive with no data would fail at once and end the loop below.
    fcntl(fd, F_SETFL, flags);
    printf("connect with destination host...\n");
    g_vs_con_state = 1;
    // The extra byte stays zero, so the text is terminated even when a receive fills all 8192
    // bytes.
    char *buf = (char *)malloc(kReceiveSize + 1);
    for (;;) {
        memset(buf, 0, kReceiveSize + 1);
        ssize_t n = recv(fd, buf, kReceiveSize, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means that the peer closed or that a close request shut the socket down; both end the
        // thread, as an error does.
        if (n <= 0) {
            Fail("recv");
            g_vs_con_state = 0;
            break;
        }
        char **frames = nullptr;
        int count = 0;
        ParseStickData(buf, (int)n, &frames, &count);
        for (int i = 0; i < count; ++i) {
            // The result is ignored, so a rejected frame neither drops the connection nor holds up
            // the frames after it.
            jdevParseVSData(frames[i], (int)strlen(frames[i]));
            free(frames[i]);
        }
        free(frames);
    }
    free(buf);
    CloseOwnSocket(fd);
    return nullptr;
}

// Returns 0 once the thread exists, without waiting for the connection; jdevGetVSConnectionState
// tells when that is up.
int VisionSensorDriverStart(void)
{
    pthread_t tid;
    ++g_vs_threads;  // before the thread can end
    if (SysThreadCreate(&tid, "visionSensor", -1, 0, 1, VisionSensorDriverMainThread, nullptr) == 0) return 0;
    // No thread ran, so no ThreadEnd will take the count back.
    --g_vs_threads;
    return -1;
}

int VisionSensorDriverRunning(void) { return g_vs_threads > 0 ? 1 : 0; }

// Returns 0 even without a connection or after a failed send; a failed send also ends the
// connection.
int jdevvsCameraTrigger(uint8_t, char *trig_string)
{
    std::lock_guard<std::mutex> lock(g_vsSocketLock);
    int fd = vs_clientSocket;
    if (fd < 0 || trig_string == nullptr) return 0;
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE, which
    // would by default end the process.
    if (send(fd, trig_string, strlen(trig_string), MSG_NOSIGNAL) < 0) {
        Fail("send");
        // The lock is already held here and is not recursive, so calling jdevCloseVSConSocket
        // instead would deadlock.
        ShutDownConnectionLocked();
    }
    return 0;
}

void jdevGetVSConnectionState(uint8_t *con_state) { *con_state = g_vs_con_state; }

// Stores the flag only; the socket and its thread are not affected.
void jdevSetVSConnectionState(uint8_t con_state) { g_vs_con_state = con_state; }

// The shutdown wakes the thread's blocked receive and tells the camera; the
// thread then closes the socket itself.
void jdevCloseVSConSocket(void)
{
    std::lock_guard<std::mutex> lock(g_vsSocketLock);
    ShutDownConnectionLocked();
}

// Copies the record under the lock, so name, count and values come from one frame. Before the
// first accepted frame it is all zero; a changed frames value shows new data.
int jdevGetVSData(VS_DATA *data)
{
    pthread_mutex_lock(&g_vsDataLock);
    *data = g_vsData;
    pthread_mutex_unlock(&g_vsDataLock);
    return 0;
}
