#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_TESTHOOKS_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_TESTHOOKS_H

// Hooks of jmcmotionplanner for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "jmcmotionplanner.h"

// Empties the delay line: the next call fills it, as the first of a process.
void jointCmdDelayReset(void);

// Drops a goal update asked for and not yet carried out (a fresh start).
int goalUpdateRequestReset(void);

// fn runs in every record ring's peek and take between the copy of a slot and
// the check that the head has not moved since (nullptr, the default, runs
// nothing).
typedef void (*RingSeamFn)(void);
void jmcSetRingSeamForTest(RingSeamFn fn);

#endif
