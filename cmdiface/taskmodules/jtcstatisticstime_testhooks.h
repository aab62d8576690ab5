#ifndef CMDIFACE_TASKMODULES_JTCSTATISTICSTIME_TESTHOOKS_H
#define CMDIFACE_TASKMODULES_JTCSTATISTICSTIME_TESTHOOKS_H

// Hooks of jtcstatisticstime for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jtcstatisticstime.h"

// Stops the writer thread after its current pass and clears the totals and
// slice counters, so a test can start the module again.
void jtcStatisticsTimeResetForTest(void);

#endif
