#ifndef BASETOOLS_TOOLS_LOG_H
#define BASETOOLS_TOOLS_LOG_H

// Rolling log files under /usr/local/etc/controller/rblog/. Callers only
// format a line and put it into an in-memory ring; a writer thread moves the
// lines into the current file. In direct mode (type 1) ordinary callers
// write the file themselves; a real-time caller's line still goes through
// the ring, and an ordinary caller writes the ring's lines logged before its
// own first, so that the file keeps the order of logging. Settings come from
// section RBLOG_PARAM of
// /usr/local/etc/controller/ex_device.config.

#include <stddef.h>
#include <stdint.h>
#include <time.h>

typedef enum {
    LOG_UNKNOWN = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERR = 4,
    LOG_FATAL = 5,
} severity_e;

// Writes one time-stamped line. 1 when accepted (or discarded because the
// type setting is neither 0 nor 1); 0 when dropped: severity below the level,
// module not initialised, no file in direct mode, or a real-time caller that
// found the ring full (such lines are counted and the count logged later).
// An uninitialised module is set up by the first ordinary caller, never by a
// real-time one; after a failed set-up the next attempt comes no sooner than
// a second later, and the failure is printed once until a set-up succeeds.
int Write_Log(uint32_t severity, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Reads the settings, makes the directory, opens the first file and starts
// the writer and age-deletion threads. Called by the first Write_Log; a
// direct call always tries, whatever the time of the last attempt.
// 0, 1 (directory or first file failed), -1 (a thread could not be started).
int LogModuleInit(void);

int SetLogLevel(severity_e severity);
int GetLogLevel(void);

// Corrects each value into its range, applies all five and saves them into
// ex_device.config. file_size in KiB. Returns 0.
int SetLogParam(uint8_t level, uint8_t type, uint32_t file_size, uint8_t save_num,
                uint8_t save_time);
int GetLogParam(uint8_t *level, uint8_t *type, uint32_t *file_size, uint8_t *save_num,
                uint8_t *save_time);

// One pass of the writer thread: writes every queued line, then flushes.
// Returns the number of lines written, or -1 when no file could be opened
// (the queued lines are then given up so that callers are never held up).
int LogWriterCycle(void);

// One pass of the age-deletion thread: removes every entry of the log folder
// older than the age limit. 0, or -1 when the folder cannot be opened.
int LogAgeDeletionPass(void);

// Composes one log line as the files hold it: date, time with milliseconds
// (no leading zeros), severity name and message, with a line feed.
// Returns the line's length.
int LogFormatLine(char *line, size_t size, const struct tm *local, int millis, uint32_t severity,
                  const char *message);

// File name stamp "YYYY-MM-DD-hh:mm:ss.mmm" of a log file opened at that time.
void LogFileStamp(char *stamp, size_t size, const struct tm *local, int millis);

#endif
