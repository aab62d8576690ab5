#ifndef MOTIONCTL_IOFAULT_JMCSAFETYSIGNAL_TESTHOOKS_H
#define MOTIONCTL_IOFAULT_JMCSAFETYSIGNAL_TESTHOOKS_H

// Hooks of jmcsafetysignal for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcsafetysignal.h"

// Back to a fresh process: every handler takes its next reading as its
// first, the safety-stop inputs as low.
void safetySignalStateReset(void);

#endif
