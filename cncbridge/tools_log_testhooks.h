#ifndef CNCBRIDGE_TOOLS_LOG_TESTHOOKS_H
#define CNCBRIDGE_TOOLS_LOG_TESTHOOKS_H

// Hooks of tools_log for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "tools_log.h"

// Closes the log and forgets the initialisation (tests start afresh).
void BridgeLogReset(void);

#endif
