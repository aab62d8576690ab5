#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"

namespace {

constexpr int kRingSlots = 2000;
constexpr int kLineChars = 5120;
constexpr int kMessageChars = 4096;
constexpr int kPathChars = 1024;
constexpr long kDaySeconds = 86400;
// Retry pace of the age deletion when the folder cannot be opened.
constexpr long kAgeRetryMs = 10000;
constexpr int kWriterCpu = 1;

const char kLogDir[] = "/usr/local/etc/controller/rblog/";
const char kConfigFile[] = "/usr/local/etc/controller/ex_device.config";
const char kSection[] = "RBLOG_PARAM";

const char *const kSeverityNames[] = {"NOERR", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

// Settings. Read by callers and both threads, hence atomic.
constexpr uint32_t kDefaultSeverity = LOG_INFO;
constexpr uint8_t kDefaultType = 0;
constexpr uint32_t kDefaultFileSize = 256 * 1024;
constexpr uint8_t kDefaultSaveNum = 5;
constexpr uint8_t kDefaultSaveTime = 30;
std::atomic<uint32_t> _severity{kDefaultSeverity};
std::atomic<uint8_t> g_type{kDefaultType};
std::atomic<uint32_t> g_fileSize{kDefaultFileSize};
std::atomic<uint8_t> g_saveNum{kDefaultSaveNum};
std::atomic<uint8_t> g_saveTime{kDefaultSaveTime};

// Lines of asynchronous mode, and of real-time callers in either mode. tail
// is advanced only by callers (under log_mutex), head only under file_mutex
// (by the writer, and in direct mode by an ordinary caller too); one slot
// always stays free.
struct LOG_RING_BUFFER {
    char buffer[kRingSlots][kLineChars];
    std::atomic<int32_t> head;
    std::atomic<int32_t> tail;
    pthread_mutex_t mutex;
};
LOG_RING_BUFFER async_rb;

// The open file and its byte count are shared by the writer and direct-mode
// callers; file_mutex makes rolling and writing one step for either side.
pthread_mutex_t file_mutex = PTHREAD_MUTEX_INITIALIZER;
FILE *pfile = NULL;
// Never destroyed: the detached writer thread may still roll the file while
// the process runs its exit-time destructors.
std::string &current_file = *new std::string;
std::atomic<int32_t> file_size_sum{0};

std::atomic<bool> Inited{false};
pthread_mutex_t log_mutex;
pthread_once_t log_mutex_once = PTHREAD_ONCE_INIT;

// Lines that real-time callers dropped because the ring was full.
std::atomic<uint32_t> dropped_lines{0};

// Initialisation runs once; lines that the configuration reader logs while
// it runs are dropped instead of starting it again.
pthread_mutex_t init_mutex = PTHREAD_MUTEX_INITIALIZER;
thread_local bool t_initialising = false;

// A failed set-up is retried by Write_Log at most once a second, and its
// messages are printed only by the first failure of an episode (a success
// ends the episode), so that a missing log folder does not flood the output
// nor make every caller retry file operations. Both under init_mutex.
constexpr long long kSetupRetryMs = 1000;
long long last_setup_ms = -1;
bool setup_failing = false;

// Thread control: the module's threads run for the process's life; only the
// test reset stops them.
pthread_mutex_t thread_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t thread_cond = PTHREAD_COND_INITIALIZER;
std::atomic<bool> stop_threads{false};
int threads_running = 0;
bool save_log_started = false;
bool delete_in_time_started = false;
bool start_threads = true;

void initLogMutex()
{
    // Priority inheritance: a real-time caller must not be held up by an
    // ordinary thread that holds the mutex while being preempted.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&log_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Sleeps ms milliseconds unless the threads are told to stop; true on stop.
bool waitOrStop(long ms)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        until.tv_sec += 1;
    }
    pthread_mutex_lock(&thread_mutex);
    while (!stop_threads) {
        if (pthread_cond_timedwait(&thread_cond, &thread_mutex, &until) == ETIMEDOUT) {
            break;
        }
    }
    bool stop = stop_threads;
    pthread_mutex_unlock(&thread_mutex);
    return stop;
}

void threadEnded()
{
    pthread_mutex_lock(&thread_mutex);
    --threads_running;
    pthread_cond_broadcast(&thread_cond);
    pthread_mutex_unlock(&thread_mutex);
}

// The log folder is resolved under the path root once, when the module sets
// up: the writer threads outlive a test's temporary root and must not follow
// a root change into the real system folder. Never destroyed, as current_file.
pthread_mutex_t dir_mutex = PTHREAD_MUTEX_INITIALIZER;
std::string &log_dir = *new std::string;

void fixLogDir()
{
    pthread_mutex_lock(&dir_mutex);
    log_dir = SysPath(kLogDir);
    pthread_mutex_unlock(&dir_mutex);
}

std::string logDir()
{
    pthread_mutex_lock(&dir_mutex);
    std::string dir = log_dir.empty() ? SysPath(kLogDir) : log_dir;
    pthread_mutex_unlock(&dir_mutex);
    return dir;
}

void localNow(struct tm *local, int *millis)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, local);
    *millis = (int)(now.tv_nsec / 1000000L);
}

void init_ring_buffer()
{
    async_rb.head.store(0);
    async_rb.tail.store(0);
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        pthread_mutex_init(&async_rb.mutex, NULL);
        // Every slot written once here: untouched, the ring's 10 MB became
        // resident a page at a time as lines first reached each slot, a
        // process that grew for its first 2000 lines, and the first line in
        // each slot took a page fault in its caller, a real-time one too.
        memset(async_rb.buffer, 0, sizeof async_rb.buffer);
    });
}

int queuedLines()
{
    int n = async_rb.tail.load(std::memory_order_acquire) - async_rb.head.load(std::memory_order_acquire);
    return n < 0 ? n + kRingSlots : n;
}

bool is_ringbuffer_full()
{
    return queuedLines() == kRingSlots - 1;
}

bool is_ringbuffer_empty()
{
    return queuedLines() == 0;
}

// Copies a composed line into the free slot at tail (log_mutex held, ring not
// full).
void ringPut(const char *line, int len)
{
    int32_t tail = async_rb.tail.load(std::memory_order_relaxed);
    memcpy(async_rb.buffer[tail], line, (size_t)len + 1);
    file_size_sum.fetch_add(len);
    async_rb.tail.store((tail + 1) % kRingSlots, std::memory_order_release);
}

// Composes a line of kLineChars at the current time (log_mutex held, so that
// the stamps follow the order in which lines enter the ring and the file).
int stampLine(char *line, uint32_t severity, const char *message)
{
    struct tm local;
    int millis;
    localNow(&local, &millis);
    return LogFormatLine(line, kLineChars, &local, millis, severity, message);
}

// Once the ring has room again, one line tells how many lines real-time
// callers had to drop (log_mutex held). Room for it and the caller's line.
void putDroppedNotice()
{
    uint32_t dropped = dropped_lines.load();
    if (dropped == 0 || queuedLines() >= kRingSlots - 2) {
        return;
    }
    char text[128];
    snprintf(text, sizeof text, "log ring was full: %u lines of real-time threads dropped", dropped);
    char notice[kLineChars];
    int len = stampLine(notice, LOG_WARN, text);
    ringPut(notice, len);
    dropped_lines.fetch_sub(dropped);
}

// Messages of the set-up: silent while a failure episode has already been
// reported (init_mutex held).
void setupPrint(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void setupPrint(FILE *stream, const char *fmt, ...)
{
    if (setup_failing) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stream, fmt, ap);
    va_end(ap);
}

long long monotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000L;
}

int FileDirCreate(const char *dir)
{
    setupPrint(stdout, " dir is %s  \n", dir);
    mode_t previous = umask(0);
    struct stat st;
    int rc = 0;
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        setupPrint(stdout, " dir exists  ");
    } else if (mkdir(dir, 0777) != 0) {
        setupPrint(stdout, "mkdir %s error \n", dir);
        rc = 1;
    }
    umask(previous);
    return rc;
}

// Counts the files whose name contains date_prefix and finds the oldest by
// modification time. The file being written is counted but never chosen, so
// pruning cannot unlink the file that lines still go to.
int check_file(int *file_count, char *oldest_file, const char *date_prefix)
{
    std::string dir = logDir();
    DIR *d = opendir(dir.c_str());
    if (d == NULL) {
        printf("opendir %s error\n", dir.c_str());
        return -1;
    }
    bool found = false;
    time_t oldest = 0;
    struct dirent *entry;
    while ((entry = readdir(d)) != NULL) {
        if (strstr(entry->d_name, date_prefix) == NULL) {
            continue;
        }
        *file_count += 1;
        char path[kPathChars];
        snprintf(path, sizeof path, "%s%s", dir.c_str(), entry->d_name);
        struct stat st;
        if (stat(path, &st) != 0 || current_file == path) {
            continue;
        }
        if (!found || st.st_mtime < oldest) {
            found = true;
            oldest = st.st_mtime;
            snprintf(oldest_file, kPathChars, "%s", path);
        }
    }
    closedir(d);
    return 0;
}

// Opens a new file named after the current time and prunes that day's files
// down to g_saveNum (file_mutex held). reportFirstCount prints the first
// count, as the start-up does.
int openNewFile(bool reportFirstCount)
{
    struct tm local;
    int millis;
    localNow(&local, &millis);
    char stamp[64];
    LogFileStamp(stamp, sizeof stamp, &local, millis);
    std::string path = logDir() + "rblog_" + stamp + ".log";
    pfile = fopen(path.c_str(), "a+");
    if (pfile == NULL) {
        current_file.clear();
        return -1;
    }
    current_file = path;
    file_size_sum.store(0);

    char prefix[64];
    snprintf(prefix, sizeof prefix, "rblog_%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday);
    int file_count = 0;
    char oldest_file[kPathChars] = "";
    check_file(&file_count, oldest_file, prefix);
    if (reportFirstCount) {
        setupPrint(stdout, "file_count = %d,g_saveNum = %d, oldest_file = %s\n", file_count, g_saveNum.load(),
               oldest_file);
    }
    while (file_count > g_saveNum.load() && oldest_file[0] != '\0') {
        if (remove(oldest_file) != 0) {
            // Counting again would find the same file: stop here.
            printf("remove %s error\n", oldest_file);
            break;
        }
        printf("remove %s success\n", oldest_file);
        file_count = 0;
        oldest_file[0] = '\0';
        check_file(&file_count, oldest_file, prefix);
    }
    return 0;
}

// Opens the next file when none is open or the current one is full
// (file_mutex held).
int rblog_rolling()
{
    if (pfile != NULL && (uint32_t)file_size_sum.load() < g_fileSize.load()) {
        return 0;
    }
    if (pfile != NULL) {
        fclose(pfile);
        pfile = NULL;
    }
    return openNewFile(false);
}

// Writes the ring's lines from head up to slot end into the file, oldest
// first (file_mutex held). The number written, or -1 when no file could be
// opened: the lines up to end are then given up so that callers are never
// held up, and *lost tells how many.
int writeRingLines(int32_t end, int *lost)
{
    int written = 0;
    char line[kLineChars];
    for (int32_t head = async_rb.head.load(std::memory_order_relaxed); head != end;
         head = (head + 1) % kRingSlots) {
        snprintf(line, sizeof line, "%s", async_rb.buffer[head]);
        if (rblog_rolling() != 0) {
            *lost = (end - head + kRingSlots) % kRingSlots;
            async_rb.head.store(end, std::memory_order_release);
            return -1;
        }
        fputs(line, pfile);
        async_rb.head.store((head + 1) % kRingSlots, std::memory_order_release);
        ++written;
    }
    return written;
}

// An ordinary caller's line in direct mode. The lines real-time callers
// queued before it are written first, so that the file keeps the order the
// lines were logged in; those queued after it stay for the writer. The line
// is stamped under file_mutex, so ordinary lines keep their order too; a
// real-time caller meanwhile takes log_mutex for the ring without waiting on
// the disk. 1 when written, 0 when no file could be opened.
int writeDirect(uint32_t severity, const char *message)
{
    pthread_mutex_lock(&file_mutex);
    pthread_mutex_lock(&log_mutex);
    char line[kLineChars];
    int len = stampLine(line, severity, message);
    const int32_t queuedBefore = async_rb.tail.load(std::memory_order_acquire);
    pthread_mutex_unlock(&log_mutex);

    int lost = 0;
    int rc = writeRingLines(queuedBefore, &lost) < 0 ? 0 : 1;
    if (rc == 1) {
        file_size_sum.fetch_add(len);
        rc = rblog_rolling() == 0 ? 1 : 0;
    }
    if (rc == 1) {
        fputs(line, pfile);
        fflush(pfile);
    }
    pthread_mutex_unlock(&file_mutex);
    if (lost > 0) {
        printf("rblog: no log file could be opened, %d lines lost\n", lost);
    }
    return rc;
}

void *save_log(void *)
{
    while (!stop_threads) {
        // In direct mode only real-time callers' lines come through the ring.
        // An ordinary line writes those queued before it, so this 10 ms look
        // only bounds how long a line may wait when no ordinary line follows;
        // the order in the file does not depend on it.
        if (g_type.load() != 0 && is_ringbuffer_empty() && dropped_lines.load() == 0) {
            if (waitOrStop(10)) {
                break;
            }
            continue;
        }
        int written = LogWriterCycle();
        if (written < 0 ? waitOrStop(1000) : written == 0 ? waitOrStop(10) : false) {
            break;
        }
    }
    threadEnded();
    return NULL;
}

void *delete_in_time(void *)
{
    while (!stop_threads) {
        long waitMs = LogAgeDeletionPass() == 0 ? kDaySeconds * 1000L : kAgeRetryMs;
        if (waitOrStop(waitMs)) {
            break;
        }
    }
    threadEnded();
    return NULL;
}

bool startThread(bool *started, const char *name, void *(*body)(void *))
{
    if (*started) {
        return true;
    }
    pthread_mutex_lock(&thread_mutex);
    ++threads_running;
    pthread_mutex_unlock(&thread_mutex);
    pthread_t tid;
    if (SysThreadCreate(&tid, name, kWriterCpu, 0, 1, body, NULL) != 0) {
        threadEnded();
        return false;
    }
    *started = true;
    return true;
}

void readSetting(const char *key, uint32_t *value)
{
    char result[128];
    if (ConfigFindEntry(kConfigFile, kSection, key, NULL, result) == 0) {
        *value = (uint32_t)atoi(result);
    }
}

int initLocked()
{
    uint32_t level = _severity.load(), type = g_type.load(), kib = g_fileSize.load() / 1024;
    uint32_t saveNum = g_saveNum.load(), saveTime = g_saveTime.load();
    readSetting("RBLOG_LEVEL", &level);
    readSetting("RBLOG_TYPE", &type);
    readSetting("RBLOG_FILE_SIZE", &kib);
    readSetting("RBLOG_SAVE_NUM", &saveNum);
    readSetting("RBLOG_SAVE_TIME", &saveTime);
    _severity = level;
    g_type = (uint8_t)type;
    g_fileSize = kib * 1024;
    g_saveNum = (uint8_t)saveNum;
    g_saveTime = (uint8_t)saveTime;
    setupPrint(stdout, "g_saveNum =%d\n", g_saveNum.load());

    fixLogDir();
    std::string dir = logDir();
    if (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    if (FileDirCreate(dir.c_str()) != 0) {
        setupPrint(stderr, "dir create failed\n%s\n", strerror(errno));
        return 1;
    }

    pthread_mutex_lock(&file_mutex);
    int opened = pfile != NULL ? 0 : openNewFile(true);
    pthread_mutex_unlock(&file_mutex);
    if (opened != 0) {
        return 1;
    }

    init_ring_buffer();

    if (start_threads) {
        if (!startThread(&save_log_started, "rblog_save", save_log)) {
            setupPrint(stdout, "failed to create save_log");
            return -1;
        }
        if (!startThread(&delete_in_time_started, "rblog_delete", delete_in_time)) {
            setupPrint(stdout, "failed to create delete_in_time");
            return -1;
        }
    }
    Inited = true;
    printf("Rblog init suceess\n");
    return 0;
}

// One set-up attempt (init_mutex held); paced attempts of Write_Log give up
// without trying while the last one is less than a second old.
int setupLocked(bool paced)
{
    if (Inited) {
        return 0;
    }
    long long now = monotonicMs();
    if (paced && last_setup_ms >= 0 && now - last_setup_ms < kSetupRetryMs) {
        return 1;
    }
    last_setup_ms = now;
    t_initialising = true;
    int rc = initLocked();
    t_initialising = false;
    setup_failing = rc != 0;
    return rc;
}

int setup(bool paced)
{
    pthread_once(&log_mutex_once, initLogMutex);
    pthread_mutex_lock(&init_mutex);
    int rc = setupLocked(paced);
    pthread_mutex_unlock(&init_mutex);
    return rc;
}

template <typename T>
T inRange(T value, T low, T high, T replacement)
{
    return value < low || value > high ? replacement : value;
}

}  // namespace

int LogFormatLine(char *line, size_t size, const struct tm *local, int millis, uint32_t severity,
                  const char *message)
{
    char date[16];
    char clock[16];
    strftime(date, sizeof date, "%Y-%m-%d", local);
    strftime(clock, sizeof clock, "%H:%M:%S", local);
    const char *name = severity < sizeof kSeverityNames / sizeof kSeverityNames[0]
                           ? kSeverityNames[severity]
                           : kSeverityNames[LOG_UNKNOWN];
    int n = snprintf(line, size, "%s %s.%d %s %s\n", date, clock, millis, name, message);
    if (n < 0) {
        line[0] = '\0';
        return 0;
    }
    return (size_t)n < size ? n : (int)size - 1;
}

void LogFileStamp(char *stamp, size_t size, const struct tm *local, int millis)
{
    snprintf(stamp, size, "%04d-%02d-%02d-%02d:%02d:%02d.%03d", local->tm_year + 1900,
             local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec, millis);
}

int LogModuleInit(void)
{
    return setup(false);
}

int Write_Log(uint32_t severity, const char *fmt, ...)
{
    if (!Inited.load()) {
        // The set-up reads files and starts threads: never on a real-time
        // thread, whose line is dropped until an ordinary caller has set up.
        if (t_initialising || SysThreadIsRealtime() || setup(true) != 0) {
            return 0;
        }
    }
    if (severity < _severity.load()) {
        return 0;
    }

    char message[kMessageChars];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);

    // A real-time cycle never writes the file itself, in either mode: the
    // write, and the roll to a new file that it may take, wait on the disk.
    // Its line goes through the ring, which the writer empties in both.
    const bool realtime = SysThreadIsRealtime();
    if (!realtime && g_type.load() == 1) {
        return writeDirect(severity, message);
    }
    pthread_mutex_lock(&log_mutex);
    char line[kLineChars];
    int len = stampLine(line, severity, message);
    uint8_t type = g_type.load();
    while ((type == 0 || realtime) && is_ringbuffer_full()) {
        if (realtime) {
            // A real-time cycle never waits for the writer.
            dropped_lines.fetch_add(1);
            pthread_mutex_unlock(&log_mutex);
            return 0;
        }
        // Wait without the mutex, so that real-time callers meanwhile find
        // the ring full and go on instead of queuing behind us.
        pthread_mutex_unlock(&log_mutex);
        usleep(10000);
        pthread_mutex_lock(&log_mutex);
        type = g_type.load();
        if (!realtime && type == 1) {
            // Changed to direct mode: the line goes to the file.
            pthread_mutex_unlock(&log_mutex);
            return writeDirect(severity, message);
        }
    }
    if (type == 0 || realtime) {
        putDroppedNotice();
        ringPut(line, len);
    }
    pthread_mutex_unlock(&log_mutex);
    return 1;
}

int LogWriterCycle(void)
{
    if (dropped_lines.load() > 0) {
        // Report the drop even when no other line comes.
        pthread_once(&log_mutex_once, initLogMutex);
        pthread_mutex_lock(&log_mutex);
        putDroppedNotice();
        pthread_mutex_unlock(&log_mutex);
    }
    int lost = 0;
    pthread_mutex_lock(&file_mutex);
    int written = writeRingLines(async_rb.tail.load(std::memory_order_acquire), &lost);
    if (written >= 0 && pfile != NULL) {
        fflush(pfile);
    }
    pthread_mutex_unlock(&file_mutex);
    if (written < 0) {
        printf("rblog: no log file could be opened, %d lines lost\n", lost);
    }
    return written;
}

int LogAgeDeletionPass(void)
{
    std::string dir = logDir();
    DIR *d = opendir(dir.c_str());
    if (d == NULL) {
        printf("opendir %s error\n", dir.c_str());
        return -1;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long limit = (long long)g_saveTime.load() * kDaySeconds;
    printf("current_time = %ld, save seconds = %lld\n", (long)now.tv_sec, limit);
    struct dirent *entry;
    while ((entry = readdir(d)) != NULL) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        char path[kPathChars];
        snprintf(path, sizeof path, "%s%s", dir.c_str(), entry->d_name);
        struct stat st;
        if (stat(path, &st) != 0) {
            continue;
        }
        if ((long long)(now.tv_sec - st.st_mtime) > limit) {
            printf(remove(path) == 0 ? "remove %s success\n" : "remove %s error\n", path);
        }
    }
    closedir(d);
    return 0;
}

int SetLogLevel(severity_e severity)
{
    _severity = (uint32_t)severity;
    return 0;
}

int GetLogLevel(void)
{
    return (int)_severity.load();
}

int SetLogParam(uint8_t level, uint8_t type, uint32_t file_size, uint8_t save_num,
                uint8_t save_time)
{
    level = inRange<uint8_t>(level, 0, 5, 2);
    type = inRange<uint8_t>(type, 0, 1, 1);
    file_size = inRange<uint32_t>(file_size, 100, 1024, 256);
    save_num = inRange<uint8_t>(save_num, 3, 20, 5);
    save_time = inRange<uint8_t>(save_time, 7, 180, 30);

    _severity = level;
    g_type = type;
    g_fileSize = file_size * 1024;
    g_saveNum = save_num;
    g_saveTime = save_time;

    ConfigWriteEntry(kConfigFile, kSection, "RBLOG_LEVEL", level);
    ConfigWriteEntry(kConfigFile, kSection, "RBLOG_TYPE", type);
    ConfigWriteEntry(kConfigFile, kSection, "RBLOG_FILE_SIZE", (float)file_size);
    ConfigWriteEntry(kConfigFile, kSection, "RBLOG_SAVE_NUM", save_num);
    ConfigWriteEntry(kConfigFile, kSection, "RBLOG_SAVE_TIME", save_time);
    return 0;
}

int GetLogParam(uint8_t *level, uint8_t *type, uint32_t *file_size, uint8_t *save_num,
                uint8_t *save_time)
{
    *level = (uint8_t)_severity.load();
    *type = g_type.load();
    *file_size = g_fileSize.load() / 1024;
    *save_num = g_saveNum.load();
    *save_time = g_saveTime.load();
    return 0;
}

void LogModuleResetForTest(int startThreads)
{
    pthread_once(&log_mutex_once, initLogMutex);
    pthread_mutex_lock(&init_mutex);

    pthread_mutex_lock(&thread_mutex);
    stop_threads = true;
    pthread_cond_broadcast(&thread_cond);
    while (threads_running > 0) {
        pthread_cond_wait(&thread_cond, &thread_mutex);
    }
    stop_threads = false;
    save_log_started = false;
    delete_in_time_started = false;
    start_threads = startThreads != 0;
    pthread_mutex_unlock(&thread_mutex);

    pthread_mutex_lock(&file_mutex);
    pthread_mutex_lock(&log_mutex);
    if (pfile != NULL) {
        fclose(pfile);
        pfile = NULL;
    }
    current_file.clear();
    pthread_mutex_lock(&dir_mutex);
    log_dir.clear();
    pthread_mutex_unlock(&dir_mutex);
    file_size_sum = 0;
    init_ring_buffer();
    dropped_lines = 0;
    last_setup_ms = -1;
    setup_failing = false;
    _severity = kDefaultSeverity;
    g_type = kDefaultType;
    g_fileSize = kDefaultFileSize;
    g_saveNum = kDefaultSaveNum;
    g_saveTime = kDefaultSaveTime;
    Inited = false;
    pthread_mutex_unlock(&log_mutex);
    pthread_mutex_unlock(&file_mutex);

    pthread_mutex_unlock(&init_mutex);
}

int LogQueuedLinesForTest(void)
{
    return queuedLines();
}

void LogRingExtentForTest(const void **start, size_t *bytes)
{
    *start = async_rb.buffer;
    *bytes = sizeof async_rb.buffer;
}
