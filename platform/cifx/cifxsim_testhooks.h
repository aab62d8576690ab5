#ifndef PLATFORM_CIFX_CIFXSIM_TESTHOOKS_H
#define PLATFORM_CIFX_CIFXSIM_TESTHOOKS_H

// Hooks of cifxsim for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "cifxsim.h"

extern "C" {

// Back to a healthy card: present, channel 0, no faults, zero images, zero
// counts, bus off.
void cifxSimReset(void);

}

#endif
