#ifndef MOTIONCTL_IOFAULT_JMCMOTIONSTATE_TESTHOOKS_H
#define MOTIONCTL_IOFAULT_JMCMOTIONSTATE_TESTHOOKS_H

// Hooks of jmcmotionstate for tests: production code calls
// jmcMotionDoneState, which is the one half after the other.

#include <stdint.h>

#include "jmcmotionstate.h"

// One reading of the motion-done answer, not yet given to the edge detector.
struct MOTION_DONE_READING {
    uint64_t begun, ended;  // stamps of one counter taken around the reading
    int answer;
    uint8_t jogging;
};

// The reading a caller of jmcMotionDoneState takes first ...
MOTION_DONE_READING motionDoneRead(void);
// ... and then gives to the shared edge detector, which passes over a
// reading that began before the last one it took had ended and reports its
// own answer and count instead. A test lets other callers pass in between,
// as they do while a client thread is preempted there.
int motionDoneApply(const MOTION_DONE_READING &r, uint8_t *motionDone, uint32_t *count);

#endif
