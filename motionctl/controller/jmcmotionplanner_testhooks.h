#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_TESTHOOKS_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_TESTHOOKS_H

// Hooks of jmcmotionplanner for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jmcmotionplanner.h"

// Empties the delay line: the next call fills it, as the first of a process.
void jointCmdDelayReset(void);

// Drops a goal update asked for and not yet carried out (a fresh start).
int goalUpdateRequestReset(void);

#endif
