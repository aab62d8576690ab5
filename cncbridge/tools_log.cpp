/*
 * Appends timestamped lines to a log file named after the date, under an optional root taken from
 * the environment. The first Write_Log lists the directory, removes the oldest file if there are
 * too many and opens the current one. Later calls append to it, after shifting a file past its
 * size limit to numbered copies. The stream, ready flag and file table are shared globals;
 * Write_Log holds the lock around them, and the helpers it calls take no lock themselves.
 */
#include "tools_log.h"
#include "tools_log_testhooks.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

char g_LogFileName[BRIDGE_LOG_MAX_FILES][BRIDGE_LOG_NAME_LEN];
// Counts every entry found in the directory, so it can be larger than the number of rows in the
// table.
uint16_t g_LogFileNum;

namespace {

// Indexed by severity_e, so the order must follow that enum.
const char *const errlevel[] = {"NOERR", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
severity_e _severity = LOG_DEBUG;
FILE *pfile = nullptr;
// Set only when LogModuleInit succeeds; after a failure the next message tries again.
bool g_logReady = false;
// One lock covers the first-use initialisation, the size check, the
// rotation and the write.
pthread_mutex_t g_logLock = PTHREAD_MUTEX_INITIALIZER;

// Opens a log file for appending, only as a regular file and never through
// a link: a link planted in the directory is left alone.
FILE *OpenLogFile(const char *hostPath)
{
    int fd = open(hostPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, "a");
    // fdopen takes over the descriptor only when it succeeds.
    if (f == nullptr) close(fd);
    return f;
}

void TodayName(char *out, size_t cap)
{
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char date[16];
    strftime(date, sizeof date, "%Y-%m-%d", &tmv);
    char sys[BRIDGE_LOG_NAME_LEN];
    // No separator is put between directory and name, so BRIDGE_LOG_DIR must end in a slash.
    snprintf(sys, sizeof sys, "%s_focas_%s.log", BRIDGE_LOG_DIR, date);
    BridgeHostPath(sys, out, cap);
}

bool Exists(const char *p)
{
    struct stat st;
    // lstat looks at a link itself, so a dangling one also counts as present.
    return lstat(p, &st) == 0;
}

}  // namespace

// An unset or empty root, or "/", leaves the path as it is. Trailing slashes are dropped: root
// "/tmp/r/" and path "/usr/x" give "/tmp/r/usr/x".
void BridgeHostPath(const char *sysPath, char *out, size_t cap)
{
    const char *root = getenv("ROBOT_ROOT");
    if (root == nullptr || root[0] == '\0' || strcmp(root, "/") == 0) root = "";
    size_t rl = strlen(root);
    while (rl > 0 && root[rl - 1] == '/') --rl;
    snprintf(out, cap, "%.*s%s", (int)rl, root, sysPath);
}

void BridgeLogTimeText(int hour, int min, int sec, unsigned ms, char *out, size_t cap)
{
    char hms[16];
    snprintf(hms, sizeof hms, "%02d:%02d:%02d", hour, min, sec);
    snprintf(out, cap, "%s.%hu", hms, (unsigned short)ms);
}

int FileDirCreate(const char *dir)
{
    DIR *d = opendir(dir);
    if (d != nullptr) {
        closedir(d);
        return 0;
    }
    // Made under the process's own mask: never a world-writable directory
    // that a root process appends into.
    if (mkdir(dir, 0755) != 0) {
        perror("mkdir error rblog\n");
        return 1;
    }
    return 0;
}

// A directory that cannot be opened counts as empty and still returns 0; only a null argument
// gives 1.
int ReadFileName(const char *dir, int, uint16_t *num, char name[][BRIDGE_LOG_NAME_LEN])
{
    if (dir == nullptr || num == nullptr || name == nullptr) return 1;
    std::vector<std::string> names;
    DIR *d = opendir(dir);
    if (d != nullptr) {
        while (dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    // Names that differ only in a year-month-day date sort oldest first, and LogFileCheck relies
    // on that when it removes row 0.
    std::sort(names.begin(), names.end());
    *num = (uint16_t)names.size();
    for (size_t i = 0; i < names.size() && i < BRIDGE_LOG_MAX_FILES; ++i)
        snprintf(name[i], BRIDGE_LOG_NAME_LEN, "%s", names[i].c_str());
    return 0;
}

// Removes at most one file per call: with a limit of 40, 41 files become 40 and 45 become 44. A
// failed removal returns 1, which makes the initialisation fail too.
int LogFileCheck(const char *dir, char name[][BRIDGE_LOG_NAME_LEN], int file_max_num, long)
{
    if (g_LogFileNum <= file_max_num) return 0;
    char path[2 * BRIDGE_LOG_NAME_LEN + 2];
    snprintf(path, sizeof path, "%s%s", dir, name[0]);
    if (remove(path) != 0) return 1;
    --g_LogFileNum;
    // Moves the rows up so that row 0 is again the oldest name; the last row would otherwise
    // repeat the one above it.
    for (int i = 0; i + 1 < BRIDGE_LOG_MAX_FILES; ++i) memcpy(name[i], name[i + 1], BRIDGE_LOG_NAME_LEN);
    name[BRIDGE_LOG_MAX_FILES - 1][0] = '\0';
    return 0;
}

int LogModuleInit(void)
{
    char dir[BRIDGE_LOG_NAME_LEN];
    BridgeHostPath(BRIDGE_LOG_DIR, dir, sizeof dir);
    if (FileDirCreate(dir) != 0) {
        perror("dir create failed\n");
        return 1;
    }
    if (ReadFileName(dir, 0, &g_LogFileNum, g_LogFileName) != 0) {
        perror("read file name failed\n");
        return 1;
    }
    // Runs before the current file is opened, so a file created just below is not in the count.
    if (LogFileCheck(dir, g_LogFileName, BRIDGE_LOG_MAX_FILES, 0) != 0) return 1;
    char name[BRIDGE_LOG_NAME_LEN];
    TodayName(name, sizeof name);
    if (pfile != nullptr) fclose(pfile);
    pfile = OpenLogFile(name);
    return pfile != nullptr ? 0 : 1;
}

// Shifts the copies from the highest number down, so none is overwritten before it has moved. With
// max_rotate 3, name.2 is removed, name.1 becomes name.2, name.0 becomes name.1 and name becomes
// name.0.
bool elog_file_rotate(const char *name, int max_rotate)
{
    // An open stream would follow the renamed file, so it is closed first and the name opened anew
    // at the end.
    if (pfile != nullptr) {
        fclose(pfile);
        pfile = nullptr;
    }
    bool ok = true;
    char target[BRIDGE_LOG_NAME_LEN + 8], source[BRIDGE_LOG_NAME_LEN + 8];
    for (int n = max_rotate - 1; n >= 0; --n) {
        snprintf(target, sizeof target, "%s.%d", name, n);
        if (n == 0) snprintf(source, sizeof source, "%s", name);
        else snprintf(source, sizeof source, "%s.%d", name, n - 1);
        if (Exists(target)) remove(target);
        if (Exists(source) && rename(source, target) != 0) {
            // Going on would remove the copy that could not be moved, as it is the next target.
            ok = false;
            break;
        }
    }
    pfile = OpenLogFile(name);
    return ok;
}

// Returns 1 when a line was written and 0 when it was dropped. Initialisation comes before the
// level check, so even a filtered message can create the log file.
int Write_Log(severity_e severity, const char *fmt, ...)
{
    pthread_mutex_lock(&g_logLock);
    if (!g_logReady) g_logReady = LogModuleInit() == 0;
    if (!g_logReady || severity < _severity) {
        pthread_mutex_unlock(&g_logLock);
        return 0;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    localtime_r(&tv.tv_sec, &tmv);
    char date[16], hms[32];
    strftime(date, sizeof date, "%Y-%m-%d", &tmv);
    BridgeLogTimeText(tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (unsigned)(tv.tv_usec / 1000), hms,
                      sizeof hms);
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    char name[BRIDGE_LOG_NAME_LEN];
    TodayName(name, sizeof name);
    int written = 0;
    if (pfile != nullptr) {
        bool ok = true;
        // A newly opened append stream need not stand at its end; after the seek ftell gives the
        // file size.
        fseek(pfile, 0, SEEK_END);
        if (ftell(pfile) > BRIDGE_LOG_ROTATE_BYTES) ok = elog_file_rotate(name, BRIDGE_LOG_ROTATE_DEPTH);
        if (ok && pfile != nullptr) {
            // The cast turns a negative severity into a large number, so it also falls back to
            // entry 0.
            unsigned lvl = (unsigned)severity <= LOG_FATAL ? (unsigned)severity : 0;
            char line[5120];
            int len = snprintf(line, sizeof line, "%s %s %s %s\n", date, hms, errlevel[lvl], msg);
            // snprintf returns the length it needed, not what it stored, so this keeps fwrite
            // inside the buffer.
            if (len >= (int)sizeof line) len = (int)sizeof line - 1;
            fwrite(line, 1, (size_t)len, pfile);
            fflush(pfile);
            written = 1;
        }
    }
    pthread_mutex_unlock(&g_logLock);
    return written;
}

int SetLogLevel(severity_e severity)
{
    _severity = severity;
    return 0;
}

severity_e GetLogLevel(void) { return _severity; }

// Gives 0 both for an empty file and for one that cannot be opened.
long Get_File_Size(const char *filename)
{
    FILE *f = fopen(filename, "r");
    if (f == nullptr) return 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size;
}

int ReadFileLineNum(const char *filename, uint16_t *line_num)
{
    FILE *f = fopen(filename, "r");
    if (f == nullptr) return 1;
    // Holds the longest line Write_Log makes, 4095 characters of message plus date, time and
    // level, so fgets counts each such line once.
    char buf[4224];
    uint16_t n = 0;
    while (fgets(buf, sizeof buf, f) != nullptr) ++n;
    fclose(f);
    if (line_num != nullptr) *line_num = n;
    return 0;
}

// Makes the next Write_Log initialise again, which also picks up a changed ROBOT_ROOT.
void BridgeLogReset(void)
{
    pthread_mutex_lock(&g_logLock);
    if (pfile != nullptr) fclose(pfile);
    pfile = nullptr;
    g_logReady = false;
    _severity = LOG_DEBUG;
    pthread_mutex_unlock(&g_logLock);
}
