#ifndef BASETOOLS_ORDERLYSTOP_H
#define BASETOOLS_ORDERLYSTOP_H

// The controller's own orderly stop, asked from inside: the termination
// signal that the main thread waits for (SIGTERM, blocked in every thread)
// is sent to the process delayMs from now, so that the call asking for it
// can still answer its client. 0, or -1 when the timer could not be set.
int OrderlyStopAfter(int delayMs);

#endif
