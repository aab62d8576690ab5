#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONCYCLEINTERNAL_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONCYCLEINTERNAL_H

// Shared between the files of the motion cycle.

#include <time.h>

// The Cartesian-path motion types, on which the wrist singularity is an error.
int jmcIsCartesianPathMode(int interMode);

// Hands the head of the motion queue to the planner: marks a motion pending,
// then moves the request into mpb.nextMotionRequest. 0 when a request was
// taken, -1 when the queue is empty. The cycle plans the request next.
int jmcHandOverNextMotion(void);

// The tool-end board carries the extended IO word (company 0x30 device 0,
// or company 0x50 devices 0 to 2).
int jmcHasAxleExtIO(void);

// Next wake-up on the absolute grid: adds one period to *next; 1 when that
// time is already past at now (the cycle then starts at once), else 0. A
// wake-up late by no more than one period is made up, as the bus thread
// makes up its own; later than that the missed cycles are dropped: the grid
// restarts at now and *dropped (else 0) counts them. Made up back to back,
// they would all reach the drives in one bus frame, a set-point step.
int jmcAdvanceWakeUp(struct timespec *next, const struct timespec *now, unsigned long *dropped);

#endif
