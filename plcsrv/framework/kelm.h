#ifndef PLCSRV_FRAMEWORK_KELM_H
#define PLCSRV_FRAMEWORK_KELM_H

// The framework's event log: one multi-line record per call appended to
// "Log/EH/logging.dat" under the working directory (the folder is not made;
// without it nothing is written). Also the safe opening of the framework's
// files, shared by the exception reports and the component trace.

#include <stddef.h>

#define KELM_EVENT_LOG_FILE "Log/EH/logging.dat"
#define KELM_EVENT_LOG_LIMIT 20971520L  // bytes; a larger file is emptied first

// Switch of the event log: 1 at start; 0 writes nothing.
extern int KELM_cn_print_log;

struct gf4a_log_record {
    int exception_code;   // 0 for an event
    int line_number;
    char task_name[128];  // file name of the running program
    char file_name[128];  // last component of the reporting source path
    char text[256];
};
typedef gf4a_log_record GF4A_LOG_RECORD_STRUCT;

// Appends one record; every failure is silent.
void KELM_logging(int code, const char *path, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Reporting entry points that do nothing.
void KELM_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void sysError(const char *text);

// Opens one of the framework's files under the working directory: never
// through a symbolic link (that counts as a file that cannot be opened) and
// only a regular file; created 0644 under the process's mask when create is
// set. A file larger than limit bytes (limit >= 0) is emptied through the
// same descriptor. Returns the descriptor, or -1.
int KELM_open_file(const char *path, int accessFlags, int create, long limit);

// Writes a whole text through one write call (the rest again after a short
// write), so that the records of two threads never interleave.
void KELM_write_text(int fd, const char *text, size_t length);

#endif
