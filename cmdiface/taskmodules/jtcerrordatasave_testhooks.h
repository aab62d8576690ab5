#ifndef CMDIFACE_TASKMODULES_JTCERRORDATASAVE_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCERRORDATASAVE_TESTHOOKS_H

// Hooks of jtcerrordatasave for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jtcerrordatasave.h"

// Test seams: a shorter ring and post-trigger block (1..QUEUE_SIZE), and the
// checker handing recordings to jtcErrorDataWriterStep instead of a thread.
void jtcErrorDataSetQueueSizeForTest(int size);
void jtcErrorDataSetSteppedWriterForTest(int stepped);
// Back to the state at load: threads stopped (a recording under way by its
// own thread is finished first), recorder on, no last error.
void jtcErrorDataResetForTest(void);

#endif
