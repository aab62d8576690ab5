#include "basetools/tools_log.h"

#include <stdarg.h>
#include <stdio.h>

// Minimal writer until the rolling log lands: lines go to standard error.
int Write_Log(uint32_t severity, const char *fmt, ...)
{
    if (severity < LOG_INFO) {
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    return 1;
}
