#ifndef BASETOOLS_TOOLS_LOG_TESTHOOKS_H
#define BASETOOLS_TOOLS_LOG_TESTHOOKS_H

// Hooks of tools_log for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "tools_log.h"

// For tests only: the number of lines waiting in the ring.
int LogQueuedLinesForTest(void);

#endif
