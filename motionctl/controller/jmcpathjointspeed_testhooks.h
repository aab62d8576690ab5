#ifndef MOTIONCTL_CONTROLLER_JMCPATHJOINTSPEED_TESTHOOKS_H
#define MOTIONCTL_CONTROLLER_JMCPATHJOINTSPEED_TESTHOOKS_H

// Hooks of the planning-time joint check for tests: production code does
// not call them.

// The joints of the samples the last check of a path longer than it
// samples every cycle walked one stride apart (sample 0 the path's start),
// and their number after sample 0; valid until the next check.
long pathJointLoadStrideSamplesForTest(const double (**joints)[6]);

#endif
