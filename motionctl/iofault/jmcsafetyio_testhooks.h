#ifndef MOTIONCTL_IOFAULT_JMCSAFETYIO_TESTHOOKS_H
#define MOTIONCTL_IOFAULT_JMCSAFETYIO_TESTHOOKS_H

// Hooks of jmcsafetyio for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcsafetyio.h"

// The stop button as before the first call: a fresh process's state.
void emergencyStopStateReset(void);

#endif
