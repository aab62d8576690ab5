// Event log of the framework: the failures of the time services, the thread
// wrappers and the signal recovery.

#include "plcsrv/framework/kelm.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int KELM_cn_print_log = 1;

namespace {

// Last path component: trailing "/" removed, then the text after the last
// "/" when there is one and it is not empty, else the whole path; at most
// out_size - 1 characters.
void last_component(const char *path, char *out, size_t out_size)
{
    // Works on a copy, since the trailing slashes are cut in place. "/a/b/" gives "b", "name"
    // gives "name", and "/" or null gives an empty text.
    char buf[4096];
    snprintf(buf, sizeof buf, "%s", path != nullptr ? path : "");
    size_t len = strlen(buf);
    while (len > 0 && buf[len - 1] == '/') buf[--len] = '\0';
    const char *slash = strrchr(buf, '/');
    const char *name = (slash != nullptr && slash[1] != '\0') ? slash + 1 : buf;
    snprintf(out, out_size, "%s", name);
}

void program_name(char *out, size_t out_size)
{
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/%d/exe", (int)getpid());
    // readlink does not terminate its result, so one byte is held back for the terminator set
    // below.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) {
        snprintf(out, out_size, "%s", "Unknown");
        return;
    }
    target[n] = '\0';
    last_component(target, out, out_size);
}

// "GF-0701 " for letters in the top two bytes, "XX-XXXX " otherwise.
void code_text(int code, char *out, size_t out_size)
{
    if (code == 0) {
        snprintf(out, out_size, "OK");
        return;
    }
    // Unsigned, so that shifting a code with the top bit set brings in no sign bits. For
    // 0x47460700 the top bytes 0x47 and 0x46 are 'G' and 'F', which gives "GF-0700 ".
    const unsigned int u = (unsigned int)code;
    const int hi = (int)(u >> 24), lo = (int)((u >> 16) & 0xFF);
    if (hi >= 'A' && hi <= 'Z' && lo >= 'A' && lo <= 'Z')
        snprintf(out, out_size, "%c%c-%04x ", hi, lo, u & 0xFFFF);
    else
        snprintf(out, out_size, "XX-XXXX ");
}

// Appends line to the record while the record with its closing line stays
// below 1023 characters.
void append_line(char *record, size_t &len, const char *line)
{
    const size_t add = strlen(line);
    // The 71 characters are the closing line, 70 dashes and a newline, which KELM_logging adds
    // without a check of its own. A line that does not fit is left out whole, and a later, shorter
    // one may still go in.
    if (71 + len + add < 1023) {
        memcpy(record + len, line, add + 1);
        len += add;
    }
}

}  // namespace

int KELM_open_file(const char *path, int accessFlags, int create, long limit)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO put at the path, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    int flags = accessFlags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = open(path, flags, 0644);
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor, not on the path, so the file tested is the one that gets
    // used.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // A file of exactly limit bytes is kept. Emptying needs write access, so a caller that passes
    // a limit must ask for it in accessFlags.
    if (limit >= 0 && st.st_size > limit && ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void KELM_write_text(int fd, const char *text, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        // A write interrupted before any byte went out is repeated; any other failure drops the
        // rest without a report.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= (size_t)n;
    }
}

void KELM_logging(int code, const char *path, int line, const char *format, ...)
{
    if (KELM_cn_print_log == 0) return;
    // Opened before the record is built, so a missing folder costs no formatting.
    int fd = KELM_open_file(KELM_EVENT_LOG_FILE, O_WRONLY | O_APPEND, 1, KELM_EVENT_LOG_LIMIT);
    if (fd < 0) return;

    gf4a_log_record rec;
    memset(&rec, 0, sizeof rec);
    rec.exception_code = code;
    rec.line_number = line;
    last_component(path, rec.file_name, sizeof rec.file_name);
    program_name(rec.task_name, sizeof rec.task_name);

    char message[1024] = "";
    if (format != nullptr) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(message, sizeof message, format, ap);
        va_end(ap);
    }
    // Cuts the message to 255 characters, which is what rec.text holds with its terminator. That
    // terminator comes from the memset above, as the copy loop writes none. Newlines are left out
    // so that the detail stays on one line.
    message[255] = '\0';
    size_t t = 0;
    for (const char *p = message; *p != '\0'; p++)
        if (*p != '\n') rec.text[t++] = *p;

    time_t now = time(nullptr);
    struct tm tmv;
    memset(&tmv, 0, sizeof tmv);
    localtime_r(&now, &tmv);
    char codeText[16];
    code_text(code, codeText, sizeof codeText);

    char record[1024] = "";
    size_t len = 0;
    char buf[600];
    snprintf(buf, sizeof buf, "TIME                        : %02d/%02d/%04d  %02d:%02d:%02d \n",
             tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    append_line(record, len, buf);
    snprintf(buf, sizeof buf, "MACHINE                     : %d    Rel : %s \n", 2010, "1.0.0");
    append_line(record, len, buf);
    snprintf(buf, sizeof buf, "PROCESS                     : %s(%d) --> %s : %d \n", rec.task_name,
             (int)getpid(), rec.file_name, rec.line_number);
    append_line(record, len, buf);
    snprintf(buf, sizeof buf, code != 0 ? "SYSTEM_ERROR                : %s\n"
                                        : "SYSTEM_EVENT                : %s\n",
             codeText);
    append_line(record, len, buf);
    snprintf(buf, sizeof buf, "DETAIL                      : %s\n", rec.text);
    append_line(record, len, buf);
    // Cannot overrun the record, because append_line kept these 71 bytes free.
    memset(record + len, '-', 70);
    record[len + 70] = '\n';
    len += 71;

    // O_APPEND together with a single write of the whole record keeps it in one piece beside the
    // records of other writers.
    KELM_write_text(fd, record, len);
    close(fd);
}

void KELM_debug(const char *format, ...) { (void)format; }

void sysError(const char *text) { (void)text; }
