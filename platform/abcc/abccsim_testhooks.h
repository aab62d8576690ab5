#ifndef PLATFORM_ABCC_ABCCSIM_TESTHOOKS_H
#define PLATFORM_ABCC_ABCCSIM_TESTHOOKS_H

// Hooks of abccsim for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "abccsim.h"

extern "C" {

// Back to a healthy PROFINET module: present, ready after 2 readiness
// queries, no faults, zero images and counts, empty trace.
void abccSimReset(void);

// The next ABCC_RunDriver carries the network's reset request to the
// application object.
void abccSimRequestReset(void);

}

#endif
