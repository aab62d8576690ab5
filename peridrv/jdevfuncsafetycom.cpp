// Cyclic link to the two controllers of the functional-safety board.

#include "peridrv/jdevfuncsafetycom.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "basetools/crc16.h"
#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "peridrv/jdevfuncsafetydata.h"
#include "peridrv/jdevfuncsafetyservice.h"
#include "peridrv/serial.h"

// Keeps a 4 ms exchange with two boards, one per serial line, and merges their answers into one
// alarm code. An output thread sends the shared real-time frame, or a configuration or reset frame
// in its place while the pending count is above zero; an input thread reads and checks the
// answers. Setters in other threads only change the shared frames, flags and counters, and the
// output step sends a byte-wise copy. Creating the link opens the ports and starts both threads;
// destroying it joins them before another start is possible.
#define USER_CONFIG_FILE "/usr/local/etc/controller/user.config"
#define FS_CYCLE_NS 4000000L

FUNC_SAFETY_RT_FRAME g_fs_rt_frame;
FUNC_SAFETY_FRAME g_fs_frame;
std::atomic<uint16_t> g_fs_alarm_code{0};
// A count, not a flag: the number of output steps that still send a configuration or reset frame
// instead of the real-time one.
std::atomic<uint8_t> g_is_fs_frame{0};
std::atomic<uint8_t> g_is_reset_alarm_code{0};
int g_fd_uart1 = -1, g_fd_uart2 = -1;
std::atomic<uint8_t> rtPauseOutputFlag{0}, rtPauseInputFlag{0};
pthread_t g_outtid, g_intid;
std::atomic<int> monitorPkgCountFlag{0}, sendPkgCount{0}, recvPkgCount{0};
int wErrCnt1, wErrCnt2, wErrCnt3, wErrCnt4, wErrCnt5, wErrCnt6, rErrCnt1, rErrCnt2;
char safetyBoardAVersion[1024], safetyBoardBVersion[1024];

namespace {

// Stop request of both threads, whether they run, and the end of the output
// thread's version query (the input thread would take its answers).
std::atomic<int> g_stopLink{0};
std::atomic<int> g_versionDone{0};
// A plain int without a lock, so create and destroy must not run at the same time.
int g_linkRunning = 0;

// A failed exchange of one kind: 145 after more than FS_MAX_FAILURES in a
// row, the counter then starts again. Returns 1 when 145 was raised.
int CountFailure(int *counter)
{
    if (++*counter > FS_MAX_FAILURES) {
        g_fs_alarm_code = FS_ALARM_LINK_FAILURE;
        *counter = 0;
        return 1;
    }
    return 0;
}

void CountWrite(ssize_t written, int *counter, const char *message)
{
    if (written == -1) {
        CountFailure(counter);
        printf("%s\n", message);
    } else {
        *counter = 0;
    }
}

// The check word covers the six head bytes and the payload, so the head must be complete before
// this call. It goes out low byte first: with payload 0 it fills bytes 6 and 7, and the end mark
// is byte 8.
void FinishFrame(uint8_t *frame, uint16_t payload)
{
    const uint16_t crc = GetCrcCheckValue(frame, 6u + payload);
    frame[6 + payload] = (uint8_t)(crc & 0xFF);
    frame[7 + payload] = (uint8_t)(crc >> 8);
    frame[8 + payload] = FS_FRAME_END;
}

void SetHead(uint8_t *frame, uint8_t slave, uint8_t command, uint16_t payload)
{
    frame[0] = FS_FRAME_HEAD;
    frame[1] = slave;
    frame[2] = 1;
    frame[3] = command;
    frame[4] = (uint8_t)(payload & 0xFF);  // the controller sends the length low byte first
    frame[5] = (uint8_t)(payload >> 8);
}

// Sends a copy of a shared frame with its head and check word: the setters
// store into the frame from other threads meanwhile, byte by byte.
template <typename Frame>
ssize_t SendFrameCopy(int fd, const Frame &shared, uint8_t slave, uint8_t command)
{
    Frame copy;
    SharedLoadBytes(&copy, &shared, sizeof copy);
    uint8_t *frame = reinterpret_cast<uint8_t *>(&copy);
    // Nine bytes are framing (six of head, two of check word, one end mark), so the payload is the
    // structure size less 9. Only the local copy gets them; the shared frame stays untouched.
    SetHead(frame, slave, command, sizeof copy - 9);
    FinishFrame(frame, sizeof copy - 9);
    return write(fd, frame, sizeof copy);
}

void SendConfigOrReset(int fd, uint8_t slave, int *resetCounter, int *configCounter, const char *resetMsg,
                       const char *configMsg)
{
    // A requested reset takes the place of the configuration frame in this step. The flag is read
    // here once per board and cleared by the caller only after both boards were served.
    if (g_is_reset_alarm_code) {
        uint8_t frame[9];
        FuncSafetyEmptyFrame(slave, FS_CMD_RESET, frame);
        ssize_t n = write(fd, frame, sizeof frame);
        CountWrite(n, resetCounter, resetMsg);
        if (slave == 2) printf("frame iRet = %d, %u\n", (int)n, frame[0]);
    } else {
        ssize_t n = SendFrameCopy(fd, g_fs_frame, slave, FS_CMD_CONFIG);
        CountWrite(n, configCounter, configMsg);
        if (slave == 1) printf("frame iRet = %d, %u\n", (int)n, (unsigned)FS_FRAME_HEAD);
    }
}

void SendRealtime(int fd, uint8_t slave, int *counter, const char *message)
{
    ssize_t n = SendFrameCopy(fd, g_fs_rt_frame, slave, FS_CMD_RT);
    CountWrite(n, counter, message);
    // Counts per board and for real-time frames only: a step that writes to both ports adds 2.
    if (n != -1 && monitorPkgCountFlag) ++sendPkgCount;
}

// One board's answer in an input step. Returns 1 when it was accepted (its
// code into *code). A check word that does not match counts as a missing
// answer, so that a corrupted alarm code is never taken and a line that
// keeps corrupting raises the link failure.
int ReceiveAnswer(int fd, uint8_t slave, int *counter, int *raised, uint16_t *code)
{
    uint8_t buf[12];
    memset(buf, 0, sizeof buf);
    uint16_t len = 0;
    jdevSafetyGetPkgWait(fd, FS_CMD_RT, buf, sizeof buf, &len, FS_CYCLE_WAIT_MS);
    // An accepted length is 6 head + 2 code + 2 check + 1 end = 11 bytes. The result of the read
    // is not needed, because a timeout or a bad head leaves len at 0 and fails here.
    const bool crcOk = len == 11 && GetCrcCheckValue(buf, 8) == (uint16_t)(buf[8] | (buf[9] << 8));
    if (!crcOk) {
        if (CountFailure(counter)) *raised = 1;
        return 0;
    }
    *counter = 0;
    // The failure counter is already cleared at this point: an intact frame with the wrong slave
    // or command shows that the line works, but its code is not taken.
    if (buf[0] != FS_FRAME_HEAD || buf[1] != slave || buf[3] != FS_CMD_RT || buf[10] != FS_FRAME_END) return 0;
    *code = (uint16_t)(buf[6] | (buf[7] << 8));
    if (monitorPkgCountFlag) ++recvPkgCount;
    return 1;
}

// Reads what is waiting on the port without blocking.
void DiscardPending(int fd)
{
    // Takes at most 1024 bytes in one read. It drops the rest of a rejected frame, so that the
    // next read does not start in the middle of it.
    uint8_t scratch[1024];
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        ssize_t ignored = read(fd, scratch, sizeof scratch);
        (void)ignored;
    }
}

// Waits up to waitMs for a byte; then one read of up to `wanted` bytes.
ssize_t ReadSome(int fd, uint8_t *dst, size_t wanted, int waitMs)
{
    // Returns -1 on a timeout or a poll error. An interrupted poll starts again with the full
    // waitMs.
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return -1;
    ssize_t n;
    do {
        n = read(fd, dst, wanted);
    } while (n < 0 && errno == EINTR);
    return n;
}

void Pause(int ms)
{
    // nanosleep writes the remaining time back into t, so an interrupted pause continues instead
    // of starting over. 1500 ms becomes 1 s and 500000000 ns.
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

// CRC_CONST_CODE is the polynomial of CRC-16/KERMIT.
uint16_t GetCrcCheckValue(const uint8_t *data, uint32_t length) { return crc16Kermit(data, length); }

void FuncSafetyEmptyFrame(uint8_t slave, uint8_t command, uint8_t frame[9])
{
    SetHead(frame, slave, command, 0);
    FinishFrame(frame, 0);
}

// Collects one frame from as many partial reads as it takes; waitMs limits the wait for each read,
// not for the whole frame. Returns 0 for a frame of the wanted command, -2 for a complete frame of
// another one (length is set in both cases), and -1 with length 0 otherwise. The check word is
// left to the caller.
int jdevSafetyGetPkgWait(int fd, uint8_t command, uint8_t *buffer, uint16_t bufSize, uint16_t *length,
                         int waitMs)
{
    uint32_t received = 0, wanted = 6, n = 0;
    int headerChecked = 0;
    *length = 0;
    if (fd < 0 || bufSize < 9) return -1;
    for (;;) {
        ssize_t got = ReadSome(fd, buffer + received, wanted, waitMs);
        if (got <= 0) return -1;
        received += (uint32_t)got;
        if (!headerChecked && received >= 6) {
            // Bytes 01 2C give 1 * 256 + 44 = 300, a frame of 309 bytes. Frames sent from here
            // carry the same length as 2C 01.
            n = (uint32_t)buffer[4] * 256u + buffer[5];  // boards send the length high byte first
            const int bad = buffer[0] != FS_FRAME_HEAD || (buffer[1] != 1 && buffer[1] != 2) || buffer[2] != 1 ||
                            ((command == FS_CMD_RT || command == FS_CMD_CONFIG) && n != 2) || n + 9 > bufSize;
            if (bad) {
                DiscardPending(fd);
                return -1;
            }
            headerChecked = 1;
        }
        if (headerChecked && received == n + 9) {
            *length = (uint16_t)received;
            return buffer[3] == command ? 0 : -2;
        }
        // Until the head is checked, no more than 9 bytes in total are requested, the size of the
        // shortest frame, so bytes of a following frame are never consumed. Afterwards exactly the
        // missing rest is requested.
        wanted = headerChecked ? n + 9 - received : 9 - received;
    }
}

int jdevSafetyGetPkg(int fd, uint8_t command, uint8_t *buffer, uint16_t *length)
{
    // The buffer has no size parameter, so the caller must provide at least this many bytes for
    // the command.
    const uint16_t size = (command == FS_CMD_RT || command == FS_CMD_CONFIG) ? 12 : RECV_LOG_BUF_SIZE;
    return jdevSafetyGetPkgWait(fd, command, buffer, size, length, FS_SERVICE_WAIT_MS);
}

int UartDevInit(void)
{
    // A second start (after a destroy) opens the lines afresh.
    if (g_fd_uart1 >= 0) close(g_fd_uart1);
    if (g_fd_uart2 >= 0) close(g_fd_uart2);
    g_fd_uart1 = open_port(UART1_DEV_ADDR);
    g_fd_uart2 = open_port(UART2_DEV_ADDR);
    if (g_fd_uart1 < 0 || g_fd_uart2 < 0) {
        g_fs_alarm_code = FS_ALARM_LINK_FAILURE;
        printf("open %s err!\n", g_fd_uart1 < 0 ? UART1_DEV_ADDR : UART2_DEV_ADDR);
        return -1;
    }
    const int r1 = set_opt(g_fd_uart1, UART_BAUD_RATE, 8, 'N', 1);
    const int r2 = set_opt(g_fd_uart2, UART_BAUD_RATE, 8, 'N', 1);
    if (r1 != 0 || r2 != 0) {
        g_fs_alarm_code = FS_ALARM_LINK_FAILURE;
        printf("%s\n", r1 != 0 ? "uart1 set port err!" : "uart2 set port err!");
        return -1;
    }
    // The bus cycle and the command threads store their fields meanwhile.
    static const FUNC_SAFETY_RT_FRAME clearRt = {};
    static const FUNC_SAFETY_FRAME clearConfig = {};
    SharedStoreBytes(&g_fs_rt_frame, &clearRt, sizeof g_fs_rt_frame);
    SharedStoreBytes(&g_fs_frame, &clearConfig, sizeof g_fs_frame);
    return 0;
}

void FuncSafetyFrameOutputUpdate(void)
{
    if (g_is_fs_frame != 0) {
        if (g_fd_uart1 >= 0)
            SendConfigOrReset(g_fd_uart1, 1, &wErrCnt1, &wErrCnt2, "uart1 write reset frame err",
                              "uart1 write frame err");
        if (g_fd_uart2 >= 0)
            SendConfigOrReset(g_fd_uart2, 2, &wErrCnt3, &wErrCnt4, "uart2 write reset frame err",
                              "uart2 write frame err");
        g_is_reset_alarm_code = 0;
        // Takes one off the count without going below zero and without losing a concurrent change:
        // if another thread raises 2 to 3 in between, the exchange fails, pending is reloaded as 3
        // and 2 is stored.
        uint8_t pending = g_is_fs_frame.load();
        while (pending != 0 && !g_is_fs_frame.compare_exchange_weak(pending, (uint8_t)(pending - 1))) {
        }
        return;
    }
    if (g_fd_uart1 >= 0) SendRealtime(g_fd_uart1, 1, &wErrCnt5, "uart1 write rt frame err");
    if (g_fd_uart2 >= 0) SendRealtime(g_fd_uart2, 2, &wErrCnt6, "uart2 write rt frame err");
}

void FuncSafetyFrameInputUpdate(void)
{
    // Both boards' answers make one code: the first alarm (board 1 first),
    // else 0; a link failure raised in this step wins; no answer keeps it.
    int raised = 0, accepted = 0;
    uint16_t code = 0, c1 = 0, c2 = 0;
    if (g_fd_uart1 >= 0 && ReceiveAnswer(g_fd_uart1, 1, &rErrCnt1, &raised, &c1)) {
        accepted = 1;
        code = c1;
    }
    if (g_fd_uart2 >= 0 && ReceiveAnswer(g_fd_uart2, 2, &rErrCnt2, &raised, &c2)) {
        // Board 1 with 0 and board 2 with 7 give 7; with 5 and 7 the result stays 5.
        if (!accepted || code == 0) code = c2;
        accepted = 1;
    }
    if (raised)
        g_fs_alarm_code = FS_ALARM_LINK_FAILURE;
    else if (accepted)
        g_fs_alarm_code = code;
}

void *FuncSafetyFrameOutputThread(void *)
{
    // Runs to its end before the first cycle, so a stop request is noticed only after it.
    jdevGetSafetyFirmVersionInternal();
    g_versionDone = 1;
    struct timespec next;
    SysCycleStart(&next);
    while (!g_stopLink) {
        if (rtPauseOutputFlag)
            printf("now output wait log \n");
        else
            FuncSafetyFrameOutputUpdate();
        SysCycleSleep(&next, FS_CYCLE_NS);
    }
    return nullptr;
}

void *FuncSafetyFrameInputThread(void *)
{
    struct timespec next;
    SysCycleStart(&next);
    while (!g_stopLink) {
        if (rtPauseInputFlag)
            printf("now input wait log \n");
        else if (g_versionDone)
            FuncSafetyFrameInputUpdate();
        SysCycleSleep(&next, FS_CYCLE_NS);
    }
    return nullptr;
}

int jdevFuncSafetyCommThreadCreate(void)
{
    char value[256] = "";
    int line = 0;
    int mode = 0;
    if (ConfigFindEntry(USER_CONFIG_FILE, "SAFETY_PARAM", "SAFETYSTOP_ENABLE", &line, value) == 0) {
        mode = atoi(value);
        printf("safe mode:%d\n", mode);
    }
    // Any mode but 2, including a missing entry, starts nothing and still returns 0, as does a
    // second call while the link runs.
    if (mode != 2 || g_linkRunning) return 0;
    // A failed open does not prevent the start: the link failure code is already set, and the
    // steps skip a port whose descriptor is negative.
    UartDevInit();
    g_stopLink = 0;
    g_versionDone = 0;
    if (SysThreadCreate(&g_outtid, "fsoutput", 3, 62, 0, FuncSafetyFrameOutputThread, nullptr) != 0) return -1;
    Pause(5);
    if (SysThreadCreate(&g_intid, "fsinput", 3, 61, 0, FuncSafetyFrameInputThread, nullptr) != 0) {
        // Without its input side the link is not kept: the output thread is stopped and joined,
        // and g_linkRunning stays 0, so a later call can try again.
        g_stopLink = 1;
        pthread_join(g_outtid, nullptr);
        return -1;
    }
    g_linkRunning = 1;
    return 0;
}

int jdevFuncSafetyCommThreadDestroy(void)
{
    // The ports stay open after the threads end; the next start closes and reopens them.
    if (!g_linkRunning) return 0;
    g_stopLink = 1;
    int result = 0;
    if (pthread_join(g_intid, nullptr) != 0) result = -1;
    if (pthread_join(g_outtid, nullptr) != 0) result = -1;
    g_linkRunning = 0;
    return result;
}

int jdevGetRobotSafetyAlarmCode(uint16_t *alarm_code)
{
    *alarm_code = g_fs_alarm_code;
    return 0;
}

int jdevResetRobotSafetyAlarmCode(void)
{
    // Clears the local code at once, but the next accepted answer overwrites it, so an alarm that
    // a board still reports comes back.
    g_fs_alarm_code = 0;
    // Set before the pending frame is added, so that the output step which handles that frame
    // already finds the reset request.
    g_is_reset_alarm_code = 1;
    FuncSafetyAddPendingFrame();
    return 0;
}

int jdevSetSafetyComMonitorStart(void)
{
    monitorPkgCountFlag = 1;
    return 0;
}

int jdevSetSafetyComMonitorStop(void)
{
    monitorPkgCountFlag = 0;
    return 0;
}

int jdevSetSafetyComMonitorClear(void)
{
    sendPkgCount = 0;
    recvPkgCount = 0;
    return 0;
}

int jdevGetSafetyComPkgCount(int *sendCount, int *recvCount)
{
    *sendCount = sendPkgCount;
    *recvCount = recvPkgCount;
    return 0;
}
