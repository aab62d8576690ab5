#ifndef BASETOOLS_TOOLS_LOG_H
#define BASETOOLS_TOOLS_LOG_H

#include <stdint.h>

typedef enum {
    LOG_UNKNOWN = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERR = 4,
    LOG_FATAL = 5,
} severity_e;

// Writes one time-stamped line into the rolling log; 1 when accepted, 0 when dropped.
int Write_Log(uint32_t severity, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
