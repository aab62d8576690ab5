/*
 * Appends UTC-stamped, printf-style messages to a size-limited log and keeps older logs under
 * numbered names. CLogInitLogger must come first; CLog then formats into the logger's single
 * buffer under its lock, WriteCounted adds the bytes written to currSize, and RollLogFile starts a
 * new file once that count reaches maxSize. RollLogFile takes no lock itself, so a caller sharing
 * the logger must hold it. The stored path is the unmapped one, and BridgePath maps it again for
 * each open and rename.
 */
#include "plcbridge/rcihal/clog.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "plcbridge/rcihal/rci_utils.h"

namespace plcbridge {

// Opens a log name for appending without following a link; anything but a
// plain file of this process's user with a single link is refused, so a
// name planted by someone else is never written or rolled into.
static int OpenLogFile(const char *sysPath)
{
    char host[4200];
    if (BridgePath(sysPath, host, sizeof host) != 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // O_NONBLOCK keeps the open from hanging on a special file before the type check below can
    // refuse it; it is cleared again once the file has passed.
    int fd = open(host, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat st;
    // Checks the open descriptor, not the name, so the file examined is the one written even if
    // the name changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

static void HostName(const char *sysPath, char *out, size_t size)
{
    // An empty name makes the later access, unlink or rename fail, so a path that does not fit is
    // passed over.
    if (BridgePath(sysPath, out, size) != 0) out[0] = '\0';
}

// Reads bufSize, fileCnt and maxSize from the logger, so they must be set or zeroed beforehand;
// zero selects the default.
int CLogInitLogger(CLogger_t *logger, const char *path)
{
    pthread_mutex_init(&logger->lock, nullptr);
    int fd = OpenLogFile(path);
    if (fd < 0) {
        perror("open fail error:");
        return -1;
    }
    if (logger->bufSize <= 0) logger->bufSize = 2048;
    printf("logger->bufSize:%d\n", logger->bufSize);
    logger->buf = static_cast<char *>(malloc(static_cast<size_t>(logger->bufSize)));
    if (logger->buf == nullptr) {
        printf("[%s-%s-%d] malloc fail\r\n", __FILE__, __func__, __LINE__);
        close(fd);
        return -1;
    }
    if (logger->fileCnt <= 0) logger->fileCnt = 15;
    if (logger->maxSize == 0) logger->maxSize = 2097152;
    struct stat st;
    // An existing log is continued, so its present size counts towards the limit; if it is already
    // full, the roll below happens before the first message.
    logger->currSize = fstat(fd, &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;
    logger->fd = fd;
    memset(logger->path, 0, sizeof logger->path);
    strncpy(logger->path, path, sizeof logger->path - 1);
    RollLogFile(logger);
    return 0;
}

static void WriteCounted(CLogger_t *logger, const char *data, size_t len, int *written)
{
    if (logger->fd < 0 || len == 0) return;
    ssize_t n = write(logger->fd, data, len);
    if (n > 0) {
        logger->currSize += static_cast<uint32_t>(n);
        *written += static_cast<int>(n);
    }
}

int CLog(CLogger_t *logger, const char *format, ...)
{
    if (logger == nullptr || logger->buf == nullptr) return 0;
    pthread_mutex_lock(&logger->lock);
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    int size = logger->bufSize;
    int len = snprintf(logger->buf, static_cast<size_t>(size), "#%02d-%02d-%02d %02d:%02d:%02d->",
                       utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (len < 0) len = 0;
    if (len > size - 1) len = size - 1;
    va_list ap;
    va_start(ap, format);
    int more = vsnprintf(logger->buf + len, static_cast<size_t>(size - len), format, ap);
    va_end(ap);
    if (more > 0) len += more;
    // vsnprintf returns the length it needed, not what it stored. With a 2048-byte buffer, the
    // 22-character stamp and a 3000-character message give 3022, cut to 2047.
    if (len > size - 1) len = size - 1;

    int written = 0;
    // Signed 64-bit, because an unsigned difference would wrap when currSize is above maxSize.
    // With maxSize 1000, currSize 990 and a 30-byte message, 10 bytes go to the old file and 20 to
    // the new one.
    int64_t room = static_cast<int64_t>(logger->maxSize) - static_cast<int64_t>(logger->currSize);
    if (room > 0 && room < len) {
        WriteCounted(logger, logger->buf, static_cast<size_t>(room), &written);
        RollLogFile(logger);
        WriteCounted(logger, logger->buf + room, static_cast<size_t>(len - room), &written);
    } else {
        WriteCounted(logger, logger->buf, static_cast<size_t>(len), &written);
    }
    RollLogFile(logger);
    pthread_mutex_unlock(&logger->lock);
    return written;
}

void RollLogFile(CLogger_t *logger)
{
    if (logger->currSize < logger->maxSize) return;
    printf("[%s-%s-%d] currSize:%u, maxSize=%u\r\n", __FILE__, __func__, __LINE__, logger->currSize,
           logger->maxSize);
    struct stat st;
    if (logger->fd >= 0 && fstat(logger->fd, &st) == 0) {
        // The real size decides, so a file shortened from outside is not rolled yet.
        logger->currSize = static_cast<uint32_t>(st.st_size);
        if (logger->currSize < logger->maxSize) return;
    }
    char from[4200], to[4200], host[4200], hostTo[4200];
    // Works from the highest number down, so no log is overwritten before it has moved on. With
    // fileCnt 15, .13 replaces .14 first and .1 becomes .2 last.
    for (int i = logger->fileCnt - 2; i >= 1; --i) {
        snprintf(from, sizeof from, "%s.%d", logger->path, i);
        snprintf(to, sizeof to, "%s.%d", logger->path, i + 1);
        HostName(from, host, sizeof host);
        HostName(to, hostTo, sizeof hostTo);
        if (access(hostTo, F_OK) == 0) {
            printf("[%s-%s-%d] unlink %s\r\n", __FILE__, __func__, __LINE__, to);
            unlink(hostTo);
        }
        rename(host, hostTo);
        printf("[%s-%s-%d] rename %s %s\r\n", __FILE__, __func__, __LINE__, from, to);
    }
    snprintf(to, sizeof to, "%s.1", logger->path);
    HostName(to, hostTo, sizeof hostTo);
    if (access(hostTo, F_OK) == 0) {
        printf("[%s-%s-%d] unlink %s\r\n", __FILE__, __func__, __LINE__, to);
        unlink(hostTo);
    }
    // The descriptor would follow the renamed file, so it is closed and the original name opened
    // afresh. If that open is refused, fd is -1 and WriteCounted drops what follows.
    if (logger->fd >= 0) {
        close(logger->fd);
        logger->fd = -1;
    }
    HostName(logger->path, host, sizeof host);
    rename(host, hostTo);
    printf("[%s-%s-%d] rename %s %s\r\n", __FILE__, __func__, __LINE__, logger->path, to);
    logger->currSize = 0;
    logger->fd = OpenLogFile(logger->path);
}

// No other thread may be using the logger now. The final memset leaves buf null, which makes a
// later CLog return 0.
void CLogUninitLogger(CLogger_t *logger)
{
    if (logger->fd > 0) {
        close(logger->fd);
        logger->fd = -1;
    }
    free(logger->buf);
    pthread_mutex_destroy(&logger->lock);
    memset(logger, 0, sizeof *logger);
}

}  // namespace plcbridge
