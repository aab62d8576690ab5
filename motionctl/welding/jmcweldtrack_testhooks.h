#ifndef MOTIONCTL_WELDING_JMCWELDTRACK_TESTHOOKS_H
#define MOTIONCTL_WELDING_JMCWELDTRACK_TESTHOOKS_H

// Hooks of jmcweldtrack for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "jmcweldtrack.h"

// The speed estimate as at start-up: the next call only stores its position.
void weldTrackSpeedReset(void);

#endif
