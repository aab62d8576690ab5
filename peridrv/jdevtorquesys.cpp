// Torque-system link: command frames for the command connection, and the
// state connection's thread with its frame assembler.

#include "peridrv/jdevtorquesys.h"
#include "peridrv/jdevtorquesys_testhooks.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "peridrv/jdevtcpclient.h"

namespace {

// Builds text command frames and keeps the latest verified state record received over a TCP
// connection. A background thread connects to the configured address, acknowledges each reception
// with one byte and feeds the bytes to an assembler, which carries partial frames across
// receptions and stores a record only when its sum agrees. Separate locks guard the record, the
// state socket, and the starting and stopping of the thread. A stop sets a flag, shuts the socket
// down to wake the receive and joins the thread; the descriptor is closed by a separate call.
enum Stage { kHead1, kHead2, kUnexamined, kLengthLow, kLengthHigh, kPayload, kCheckLow, kCheckHigh };
const uint8_t kHeadByte = 0x5A;
// Two head bytes, the unexamined byte and two length bytes; the payload starts at this offset, so
// 8192 - 5 gives the largest payload, 8187.
const int kHeadSize = 5;

std::mutex g_stateLock;  // the store of a frame against the copy-out
TORQUE_SYS_STATE ts_state;
// Becomes 1 when the connect, a receive or an acknowledgement fails; a requested stop does not set
// it.
std::atomic<uint8_t> s_ts_cmd_com_error{0};
std::atomic<uint8_t> s_frameCounter{0};

std::mutex g_sockLock;  // the state socket's close against its shutdown
int ts_state_socket = -1;
std::mutex g_threadLock;
pthread_t tid_torquesys_state;
bool s_threadStarted = false;
std::atomic<int> s_stop{0};

void CloseStateSocket()
{
    std::lock_guard<std::mutex> lock(g_sockLock);
    if (ts_state_socket >= 0) close(ts_state_socket);
    ts_state_socket = -1;
}

// The record is built before the lock is taken, so readers wait only for one assignment.
void TakeFrame(const uint8_t *frame, int length)
{
    TORQUE_SYS_STATE st;
    memset(&st, 0, sizeof st);
    // A short payload fills the record's first bytes; the rest stays zero.
    memcpy(&st, frame + kHeadSize, length < (int)sizeof st ? (size_t)length : sizeof st);
    std::lock_guard<std::mutex> lock(g_stateLock);
    ts_state = st;
}

// A missing key leaves out as the caller filled it; a long value is cut to size and still
// terminated.
void ReadSetting(const char *key, char *out, size_t size)
{
    char value[256] = "";
    int line = 0;
    if (ConfigFindEntry(TORQUE_SYS_CONFIG, "TorqueSys", key, &line, value) == 0) snprintf(out, size, "%s", value);
}

void *TorqueSysStateProcess(void *)
{
    char ip[31] = "";
    char port[16] = "";
    ReadSetting("TS_IP", ip, sizeof ip);
    ReadSetting("TS_STATE_PORT", port, sizeof port);
    // A stop cannot interrupt these attempts, so the join in StopThread may have to wait for them
    // to finish.
    int fd = tcp_socket_connect(ip, atoi(port));
    if (fd == -1) {
        s_ts_cmd_com_error = 1;
        return nullptr;
    }
    {
        // StopThread sets the flag before it takes this lock. Either it finds the descriptor
        // stored here and shuts it down, or the check below sees the flag; without the shared lock
        // a stop could slip between the two and the receive would block.
        std::lock_guard<std::mutex> lock(g_sockLock);
        ts_state_socket = fd;
        if (s_stop.load()) shutdown(fd, SHUT_RDWR);  // a stop came during the connect
    }
    printf("tcp socket connect success\n");
    TORQUE_FRAME_ASSEMBLER assembler;
    jdevTorqueSysAssemblerReset(&assembler);
    while (!s_stop.load()) {
        uint8_t buffer[TORQUE_SYS_RECV_SIZE];
        memset(buffer, 0, sizeof buffer);
        ssize_t got;
        do {
            got = recv(fd, buffer, sizeof buffer, 0);
        } while (got < 0 && errno == EINTR && !s_stop.load());
        if (s_stop.load()) return nullptr;  // stopped: the socket is the closer's
        if (got < 0) break;
        // Every reception is acknowledged, an empty one too.
        const uint8_t ack = 1;
        if (tcp_socket_send(fd, &ack, 1) != 0) {
            if (s_stop.load()) return nullptr;
            s_ts_cmd_com_error = 1;
            CloseStateSocket();
            return nullptr;
        }
        jdevTorqueSysAssemble(&assembler, buffer, (int)got);
    }
    if (s_stop.load()) return nullptr;
    s_ts_cmd_com_error = 1;
    CloseStateSocket();
    return nullptr;
}

// Stops and joins a thread started before (g_threadLock held).
void StopThread()
{
    if (!s_threadStarted) return;
    // Set before the shutdown, so that the woken thread sees a stop and not a broken link, which
    // would raise the error flag.
    s_stop.store(1);
    {
        std::lock_guard<std::mutex> lock(g_sockLock);
        if (ts_state_socket >= 0) shutdown(ts_state_socket, SHUT_RDWR);  // wakes its receive
    }
    pthread_join(tid_torquesys_state, nullptr);
    s_threadStarted = false;
}

}  // namespace

void jdevTorqueSysAssemblerReset(TORQUE_FRAME_ASSEMBLER *fa)
{
    fa->stage = kHead1;
    fa->count = 0;
    fa->length = 0;
    fa->checkLow = 0;
}

// One call may finish several frames or none. Example: 5A 5A 00 02 00 01 02 has L = 2 and the byte
// sum 0xB9, so the check bytes B9 00 complete a good frame.
int jdevTorqueSysAssemble(TORQUE_FRAME_ASSEMBLER *fa, const uint8_t *bytes, int n)
{
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        switch (fa->stage) {
        case kHead1:
            if (b == kHeadByte) {
                fa->frame[0] = b;
                fa->count = 1;
                fa->stage = kHead2;
            }
            break;
        case kHead2:
            if (b == kHeadByte) {
                fa->frame[fa->count++] = b;
                fa->stage = kUnexamined;
            } else {
                fa->stage = kHead1;
            }
            break;
        case kUnexamined:
            fa->frame[fa->count++] = b;
            fa->stage = kLengthLow;
            break;
        case kLengthLow:
            fa->frame[fa->count++] = b;
            fa->length = b;
            fa->stage = kLengthHigh;
            break;
        case kLengthHigh:
            fa->frame[fa->count++] = b;
            fa->length |= b << 8;
            // A length the buffer cannot hold is no frame: scanning goes on.
            if (fa->length > TORQUE_SYS_PAYLOAD_MAX)
                fa->stage = kHead1;
            else
                fa->stage = fa->length > 0 ? kPayload : kCheckLow;
            break;
        case kPayload:
            fa->frame[fa->count++] = b;
            // With L = 2 the payload is complete at count 7.
            if (fa->count == kHeadSize + fa->length) fa->stage = kCheckLow;
            break;
        case kCheckLow:
            fa->checkLow = b;
            fa->stage = kCheckHigh;
            break;
        case kCheckHigh: {
            unsigned sum = 0;
            for (int k = 0; k < fa->count; ++k) sum += fa->frame[k];
            // The sum is compared modulo 65536. A frame that disagrees is dropped without notice,
            // and the search for a head resumes at the next byte.
            if ((sum & 0xFFFF) == (unsigned)(fa->checkLow | (b << 8))) {
                TakeFrame(fa->frame, fa->length);
                ++taken;
            }
            jdevTorqueSysAssemblerReset(fa);
            break;
        }
        }
    }
    return taken;
}

void jdevTorqueSysCmdMakePkg(TORQUE_SYS_CMD tsc, char *pkg)
{
    // Fetching and advancing in one atomic step gives concurrent callers different numbers; after
    // 255 the counter returns to 0.
    uint8_t counter = s_frameCounter.fetch_add(1);
    // Bounded by the record even when its text lacks the terminator.
    size_t len = strnlen(tsc.cmd_content, sizeof tsc.cmd_content - 1);
    // Counter 3, id 7 and content GO give /f/bIII3III7III2IIIGOIII/b/f, where the 2 is the
    // content's length.
    snprintf(pkg, TORQUE_SYS_CMD_FRAME_MAX + 1, "/f/bIII%dIII%dIII%luIII%.*sIII/b/f", counter, tsc.cmd_id,
             (unsigned long)len, (int)len, tsc.cmd_content);
}

void jdevTorqueSysCmdCounterResetForTest(void) { s_frameCounter.store(0); }

int jdevTorqueSysStateThreadCreate(void)
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    // A running thread is ended first, so creating again acts as a restart. The stop flag may be
    // cleared only after that join, or the old thread could miss it and run on.
    StopThread();
    s_stop.store(0);
    if (SysThreadCreate(&tid_torquesys_state, "torquestate", -1, 0, 0, TorqueSysStateProcess, nullptr) != 0) {
        printf("torquesys state thread create failure\n");
        return 1;
    }
    s_threadStarted = true;
    return 0;
}

int jdevTorqueSysStateThreadCancel(void)
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    // A thread that ended by itself still counts as started: it is joined below and the result is
    // 0.
    if (!s_threadStarted) {
        printf("torque state thread cancel failure\n");
        return 1;
    }
    StopThread();
    return 0;
}

// Call it after the thread has been cancelled, since the thread receives on its own copy of the
// descriptor number. A failing close is only printed.
int jdevCloseTorqueSysStateSocket(void)
{
    std::lock_guard<std::mutex> lock(g_sockLock);
    if (close(ts_state_socket) != 0) printf("state close:%s\n", strerror(errno));
    ts_state_socket = -1;
    return 0;
}

// Copied under the lock, so all fields come from one frame; the record is all zero until a first
// frame is accepted.
void jdevGetTorqueSysState(TORQUE_SYS_STATE *tss)
{
    std::lock_guard<std::mutex> lock(g_stateLock);
    *tss = ts_state;
}

void GetTorqueSysCmdComError(uint8_t *com_error) { *com_error = s_ts_cmd_com_error.load(); }
