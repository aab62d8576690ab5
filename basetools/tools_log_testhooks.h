#ifndef BASETOOLS_TOOLS_LOG_TESTHOOKS_H
#define BASETOOLS_TOOLS_LOG_TESTHOOKS_H

// Hooks of tools_log for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "tools_log.h"

// For tests only: the number of lines waiting in the ring.
int LogQueuedLinesForTest(void);

// For tests only: where the ring's line slots lie and their size in bytes.
void LogRingExtentForTest(const void **start, size_t *bytes);

// For tests only: stops the module's threads, closes the file and puts every
// setting and counter back to its start value, so that the next Write_Log
// initialises again under the root directory then in force. With
// startThreads 0 the next initialisation starts no threads and the test
// drives LogWriterCycle and LogAgeDeletionPass itself.
void LogModuleResetForTest(int startThreads);

#endif
