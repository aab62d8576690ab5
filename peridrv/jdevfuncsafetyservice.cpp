// Firmware upgrade, log read-out and version query of the safety board.

#include "peridrv/jdevfuncsafetyservice.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "peridrv/jdevfuncsafetycom.h"

// Talks to the two safety boards in single requests and answers over the serial ports that the
// cyclic link also uses. Upgrade and log read-out take g_serviceLock, pause the link threads,
// serve board 1 and then board 2, and release both on success and failure alike. A board whose
// port is closed is skipped, and the first failure ends the run. The version query takes the lock
// but leaves the link running; it fills two global texts from which jdevGetSafetyFirmVersion later
// answers without touching the line.
#define FS_LOG_FILE1 "KX_SAFE_H7_LOG1.log"
#define FS_LOG_FILE2 "KX_SAFE_H7_LOG2.log"
#define FS_LOG_ARCHIVE "KX_SAFE_H7_LOG.tar.gz"

namespace {

// Holds the services and the version query to one at a time.
pthread_mutex_t g_serviceLock = PTHREAD_MUTEX_INITIALIZER;

struct Board {
    int fd;
    uint8_t slave;
    char digit;  // "1" or "2" in the messages
};

// Takes the descriptors as they are at the moment of the call; a closed port gives fd -1, which
// the callers test before use.
void Board1And2(Board boards[2])
{
    boards[0] = {g_fd_uart1, 1, '1'};
    boards[1] = {g_fd_uart2, 2, '2'};
}

void PauseMs(int ms)
{
    // Split because the nanosecond part must stay below one second: 200 ms becomes 0 s and
    // 200000000 ns. nanosleep writes the remaining time back into t, so a sleep cut short by a
    // signal goes on instead of starting over.
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Setting a flag cannot interrupt a step that is already running, so each one is followed by a
// sleep that lets the step finish. The whole call therefore takes twice ms: 200 ms for the upgrade
// and 400 ms for the log.
void HoldLink(int ms)
{
    rtPauseInputFlag = 1;
    PauseMs(ms);
    rtPauseOutputFlag = 1;
    PauseMs(ms);
}

void ReleaseLink(void)
{
    rtPauseInputFlag = 0;
    rtPauseOutputFlag = 0;
}

int TakeServiceLock(const char *what)
{
    // Tries and does not wait, so a second caller is refused at once instead of hanging through a
    // whole upgrade. After a 0 the caller owns the mutex and has to unlock it.
    if (pthread_mutex_trylock(&g_serviceLock) != 0) {
        Write_Log(LOG_INFO, "safety board busy, %s refused", what);
        return -1;
    }
    return 0;
}

ssize_t SendEmpty(int fd, uint8_t slave, uint8_t command)
{
    uint8_t frame[9];
    FuncSafetyEmptyFrame(slave, command, frame);
    return write(fd, frame, sizeof frame);
}

// Receives, skipping complete frames of other commands (late link answers).
int ReceiveSkipping(int fd, uint8_t command, uint8_t *buf, uint16_t size, uint16_t *len, int waitMs)
{
    int r;
    // Each round starts a new wait, so waitMs limits the silence before a byte and not the total
    // time spent here.
    do {
        r = jdevSafetyGetPkgWait(fd, command, buf, size, len, waitMs);
    } while (r == -2);
    return r;
}

int IsAck(const uint8_t *buf, uint16_t len, uint8_t command)
{
    // Nine bytes are 6 of header, no payload, 2 of CRC and the end mark. The length is tested
    // first, so after a failed receive (length 0) the unfilled buffer is not read.
    return len == 9 && buf[0] == FS_FRAME_HEAD && buf[3] == command && buf[8] == FS_FRAME_END;
}

// Opens a system path for writing without following a link, truncating; a
// path that is not a regular file is refused. -1 on failure.
int CreatePlainFile(const char *sysPath)
{
    char host[1100];
    if (SysPath(sysPath, host, sizeof host) != 0) return -1;
    // O_NONBLOCK keeps the open from hanging on a pipe without a reader. Truncation is left until
    // fstat has shown a regular file, and then F_SETFL with 0 restores blocking writes.
    int fd = open(host, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int WriteAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        // A write may take only part of the data, so the rest is offered again. A result of 0
        // counts as failure, otherwise the loop might not end.
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

// Firmware path "/tmp/<name>" opened as a regular file, or nullptr.
FILE *OpenFirmware(const char *path)
{
    char host[1100];
    if (SysPath(path, host, sizeof host) != 0) return nullptr;
    int fd = open(host, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    // On success the stream owns fd and fclose closes it; only when fdopen fails must it be closed
    // here.
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) close(fd);
    return f;
}

int SendBlocks(FILE *f, const Board &b)
{
    // Room for 6 header bytes, up to 200 of data, 2 of CRC and the end mark: 209 bytes.
    uint8_t frame[UPGRADE_BUF_SIZE + 9];
    uint8_t ack[RECV_LOG_BUF_SIZE];
    long total = 0;
    // feof turns true only after a read has hit the end. A file of 450 bytes goes out as blocks of
    // 200, 200 and 50, while one of 400 bytes ends with a third, empty block.
    while (!feof(f)) {
        size_t n = fread(frame + 6, 1, UPGRADE_BUF_SIZE, f);
        if (ferror(f)) {
            Write_Log(LOG_INFO, "read safety board upgrade file failed");
            return -1;
        }
        total += (long)n;
        frame[0] = FS_FRAME_HEAD;
        frame[1] = b.slave;
        frame[2] = 1;
        frame[3] = FS_CMD_BLOCK;
        // Low byte first, like the CRC: 200 goes out as 0xC8, 0x00. The CRC covers header and
        // data, n + 6 bytes.
        frame[4] = (uint8_t)(n & 0xFF);
        frame[5] = (uint8_t)(n >> 8);
        const uint16_t crc = GetCrcCheckValue(frame, (uint32_t)(n + 6));
        frame[n + 6] = (uint8_t)(crc & 0xFF);
        frame[n + 7] = (uint8_t)(crc >> 8);
        frame[n + 8] = FS_FRAME_END;
        ssize_t w = write(b.fd, frame, n + 9);
        if (b.slave == 1)
            printf("----------------read file length  %d ;now write length %d ; total length %ld\n", (int)n, (int)w,
                   total);
        if (w == -1) {
            Write_Log(LOG_INFO, "upgrade safety board %c send File failed", b.digit);
            return -1;
        }
        uint16_t len = 0;
        // The result can be ignored because a failure leaves len at 0, which IsAck rejects. The
        // next block is sent only after this one was acknowledged.
        jdevSafetyGetPkgWait(b.fd, FS_CMD_BLOCK, ack, sizeof ack, &len, FS_SERVICE_WAIT_MS);
        if (!IsAck(ack, len, FS_CMD_BLOCK)) {
            Write_Log(LOG_INFO, "recv upgrade safety board %c send File failed", b.digit);
            return -1;
        }
    }
    printf("-----------------------------update file %c success\n", b.digit);
    return 0;
}

int SendFirmware(FILE *f)
{
    Board boards[2];
    Board1And2(boards);
    for (int i = 0; i < 2; ++i) {
        if (boards[i].fd < 0) continue;
        // Board 1 leaves the stream at its end; with that state still set, SendBlocks would skip
        // its loop and report success without sending anything.
        if (i == 1) {
            rewind(f);
            clearerr(f);
        }
        if (SendBlocks(f, boards[i]) != 0) return -1;
    }
    return 0;
}

// One board's log into its file: until the third empty answer.
int ReadBoardLog(const Board &b, const char *sysPath)
{
    // A file that cannot be created gives -2, trouble on the line or while writing gives -1. What
    // was written before a failure stays in the file.
    int out = CreatePlainFile(sysPath);
    if (out < 0) {
        Write_Log(LOG_INFO, b.slave == 1 ? "open safety board1 write Log file failed"
                                         : "open safety board 2 write Log file failed");
        return -2;
    }
    uint8_t buf[RECV_LOG_BUF_SIZE];
    int endMarks = 0, result = 0;
    // Each pass asks for one more piece. The empty answers are counted in total, not in a row:
    // data in between does not reset endMarks.
    while (endMarks < 3) {
        if (SendEmpty(b.fd, b.slave, FS_CMD_LOG) == -1) {
            Write_Log(LOG_INFO, "send safety board %c get log failed", b.digit);
            result = -1;
            break;
        }
        uint16_t len = 0;
        memset(buf, 0, sizeof buf);
        if (ReceiveSkipping(b.fd, FS_CMD_LOG, buf, sizeof buf, &len, FS_SERVICE_WAIT_MS) == -1) {
            result = -1;
            break;
        }
        // The payload starts at offset 6 and is 9 bytes shorter than the frame, so a full frame of
        // 209 bytes yields 200 bytes of log.
        if (len >= 10) {
            if (WriteAll(out, buf + 6, len - 9u) != 0) {
                result = -1;
                break;
            }
        } else if (len == 9) {
            ++endMarks;
        } else {
            Write_Log(LOG_INFO, "recv safety board %c get log failed", b.digit);
            result = -1;
            break;
        }
    }
    close(out);
    return result;
}

// tar of both logs, without a shell, into the archive opened like the logs.
int PackLogs(void)
{
    int archive = CreatePlainFile("/tmp/" FS_LOG_ARCHIVE);
    if (archive < 0) return -1;
    // Built before the fork: in a process with several threads the child should not allocate
    // memory, since another thread may have held the allocator's lock at that moment.
    const std::string dir = SysPath("/tmp");
    pid_t pid = fork();
    if (pid < 0) {
        close(archive);
        return -1;
    }
    if (pid == 0) {
        // tar writes the archive to its standard output, which is made the already opened file.
        // dup2 also drops close-on-exec from the copy, so it survives the exec. After chdir the
        // logs are packed under their bare names.
        if (chdir(dir.c_str()) != 0 || dup2(archive, 1) < 0) _exit(127);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        execlp("tar", "tar", "-czf", "-", FS_LOG_FILE1, FS_LOG_FILE2, (char *)nullptr);
        // _exit and not exit, so that output still buffered from the parent is not flushed a
        // second time.
        _exit(127);
    }
    close(archive);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

int QueryVersion(const Board &b, char *text)
{
    if (SendEmpty(b.fd, b.slave, FS_CMD_VERSION) == -1) {
        Write_Log(LOG_INFO, "uart%c write get version frame err", b.digit);
        return -1;
    }
    // With a frame of at most 1024 bytes the text has at most 1015, so it and its terminator fit
    // the 1024-byte globals the callers pass.
    uint8_t buf[1024];
    memset(buf, 0, sizeof buf);
    uint16_t len = 0;
    if (jdevSafetyGetPkgWait(b.fd, FS_CMD_VERSION, buf, sizeof buf, &len, FS_SERVICE_WAIT_MS) != 0) {
        Write_Log(LOG_INFO, "get safety board version %c failed", b.digit);
        return -1;
    }
    if (len < 10 || buf[3] != FS_CMD_VERSION) {
        Write_Log(LOG_INFO, "recv safety board %c version failed", b.digit);
        return -1;
    }
    memcpy(text, buf + 6, len - 9u);
    text[len - 9u] = '\0';
    return 0;
}

}  // namespace

namespace {

// An empty request to each open board and its 9-byte acknowledgement; the
// messages take the board's digit. skipOthers: late frames of other commands
// are passed over (the erase).
int AckedRequestToBoth(uint8_t command, int waitMs, int skipOthers, const char *sendFailed,
                       const char *recvFailed, const char *success)
{
    Board boards[2];
    Board1And2(boards);
    for (const Board &b : boards) {
        if (b.fd < 0) continue;
        // The boards are handled strictly in turn: board 2 gets the request only after board 1
        // acknowledged it or was skipped.
        if (SendEmpty(b.fd, b.slave, command) == -1) {
            Write_Log(LOG_INFO, sendFailed, b.digit);
            return -1;
        }
        uint8_t buf[RECV_LOG_BUF_SIZE];
        uint16_t len = 0;
        if (skipOthers)
            ReceiveSkipping(b.fd, command, buf, sizeof buf, &len, waitMs);
        else
            jdevSafetyGetPkgWait(b.fd, command, buf, sizeof buf, &len, waitMs);
        if (!IsAck(buf, len, command)) {
            Write_Log(LOG_INFO, recvFailed, b.digit);
            return -1;
        }
        printf(success, b.digit);
    }
    return 0;
}

}  // namespace

// Takes neither lock nor pause itself, because the upgrade calls it with both already in force. As
// the first request after the pause it may still meet late link answers, hence the skipping.
int jdevSafetyFlashClean(void)
{
    return AckedRequestToBoth(FS_CMD_ERASE, FS_ERASE_WAIT_MS, 1, "upgrade safety board %c clear flash failed",
                              "recv upgrade safety board %c clear flash failed",
                              "-----------------------------clean Flash %c success\n");
}

int jdevSendSafetyUpgradeFile(const char *path)
{
    FILE *f = OpenFirmware(path);
    if (f == nullptr) {
        Write_Log(LOG_INFO, "open safety board1 upgrade file failed");
        return -2;
    }
    const int r = SendFirmware(f);
    fclose(f);
    return r;
}

int jdevSendSafetyUpgradeFileFinish(void)
{
    return AckedRequestToBoth(FS_CMD_FINISH, FS_SERVICE_WAIT_MS, 0, "upgrade safety board %c send finish frame failed",
                              "recv upgrade safety board %c send finish frame failed",
                              "-----------------------------upgrade file %c success\n");
}

int jdevSafetyBoardFirmUpgrade(const char *fileName)
{
    // The name and the file are checked before the boards are erased, so a
    // wrong name leaves both flashes as they are.
    char path[1024];
    // The null test has to come first. "/tmp/" takes 5 characters and the terminator one, so names
    // of up to 1018 characters pass.
    if (fileName == nullptr || fileName[0] == '\0' || strchr(fileName, '/') != nullptr ||
        snprintf(path, sizeof path, "/tmp/%s", fileName) >= (int)sizeof path) {
        Write_Log(LOG_INFO, "open safety board1 upgrade file failed");
        return -2;
    }
    FILE *f = OpenFirmware(path);
    if (f == nullptr) {
        Write_Log(LOG_INFO, "open safety board1 upgrade file failed");
        return -2;
    }
    // The file is already open at this point, so a refusal has to close it. It stays open through
    // the erase, and the same open file is then sent.
    if (TakeServiceLock("firmware upgrade") != 0) {
        fclose(f);
        return -1;
    }
    HoldLink(100);
    // Erase, blocks and finish frame depend on each other; each runs only if the one before
    // returned 0, while the clean-up below runs in every case.
    int result = jdevSafetyFlashClean();
    if (result == 0) result = SendFirmware(f);
    if (result == 0) result = jdevSendSafetyUpgradeFileFinish();
    fclose(f);
    ReleaseLink();
    pthread_mutex_unlock(&g_serviceLock);
    return result;
}

int jdevGetSafetyBoardLog(void)
{
    if (TakeServiceLock("log read-out") != 0) return -1;
    HoldLink(200);
    Board boards[2];
    Board1And2(boards);
    const char *files[2] = {"/tmp/" FS_LOG_FILE1, "/tmp/" FS_LOG_FILE2};
    int result = 0;
    for (int i = 0; i < 2 && result == 0; ++i)
        if (boards[i].fd >= 0) result = ReadBoardLog(boards[i], files[i]);
    if (result == 0 && PackLogs() != 0) {
        Write_Log(LOG_INFO, "down load  safety board log zcvf fail");
        result = -1;
    }
    ReleaseLink();
    pthread_mutex_unlock(&g_serviceLock);
    return result;
}

int jdevGetSafetyFirmVersionInternal(void)
{
    // Waits for a running service to end, where the services themselves are refused when the lock
    // is taken.
    pthread_mutex_lock(&g_serviceLock);
    Board boards[2];
    Board1And2(boards);
    int result = 0;
    if (boards[0].fd >= 0) result = QueryVersion(boards[0], safetyBoardAVersion);
    if (result == 0 && boards[1].fd >= 0) result = QueryVersion(boards[1], safetyBoardBVersion);
    pthread_mutex_unlock(&g_serviceLock);
    return result;
}

int jdevGetSafetyFirmVersion(char *version)
{
    if (safetyBoardAVersion[0] == '\0' && safetyBoardBVersion[0] == '\0') {
        Write_Log(LOG_INFO, "the safety boart version is empty!");
        return -1;
    }
    // Equal texts are given once. Versions 1.2 and 1.3 give "A: 1.2-B:1.3", and if only the first
    // is known the result is "A: 1.2-B:". version must have room for 1024 bytes, as longer text is
    // cut to 1023 characters.
    std::string text = safetyBoardAVersion;
    if (text != safetyBoardBVersion) text = "A: " + text + "-B:" + safetyBoardBVersion;
    snprintf(version, 1024, "%.1023s", text.c_str());
    Write_Log(LOG_INFO, "the safety boart version is %s!", version);
    return 0;
}
